#include "video/gpu_base/nGPURenderer.h"

// The terrain cache's facade entries into nTerrainCache.

bool nGPURenderer::SetupTerrainCache()
{
    return terrainCache.Setup();
}

void nGPURenderer::FreeTerrainCache()
{
    terrainCache.Free();
}

void nGPURenderer::AgeTerrainPages()
{
    terrainCache.AgePages();
}

void nGPURenderer::FillTerrainPage(TerrainPage& page, const nTerrainPageKey& key, const nIRenderTerrainGrid& grid)
{
    terrainCache.FillPage(page, key, grid);
}

void nGPURenderer::DrawTerrainPage(const nGPURenderPass& pass, nRenderTerrainData* terrain, nIRenderItem* item)
{
    if (!item)
        return;
    // The record and the page's vertices live until they are replayed.
    nFrameArena::Scope scratch(frameArena);
    nDrawRecordList records(frameArena, 1);
    // Drawn through the binding cache as it stands, as DrawPrimitive draws:
    // pages drawn one by one share their program's bindings.
    if (nDrawRecord* record = records.Append(nDrawRecordKind::Terrain))
    {
        FillStreamRecord(*record, terrain, nullptr, *item, pass, records.GetArena());
        DrawStreamRecord(*record);
    }
}
