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
    terrainCache.DrawPage(pass, terrain, item);
}

void nGPURenderer::SetGeneratedWorld(const nMatrix4& world, const nMatrix4* inverse, const nMatrix4& previous)
{
    SetWorldMatrix(world, inverse);
    previousWorldMatrix = previous;
    bindingCache.item = nullptr;
}
