#include <algorithm>

#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUMaterial.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/nIParticleSource.h"
#include "video/nIRenderItem.h"
#include "video/nRenderData.h"

// Terrain pages and particles as records: the collaborators make the page or
// the quads when the record is made; replay writes the vertices and draws.

void nGPURenderer::FillStreamRecord(nDrawRecord& record, nRenderTerrainData* terrain, nIParticleSource* particles,
                                    nIRenderItem& item, const nGPURenderPass& pass, nFrameArena* arena)
{
    nDrawStreamPayload& stream = record.Stream();
    nDrawItemPayload& payload = stream.item;
    record.pass = pass;
    payload.item = &item;
    nRenderMaterial* material = nullptr;
    bool drawn = false;
    if (terrain)
    {
        material = terrain->material;
        drawn = terrainCache.RecordPage(stream, terrain, item, arena);
    }
    else if (particles)
    {
        material = particles->GetParticleMaterial();
        drawn = arena && particlePass.Record(stream, particles, *arena);
    }
    // Every material a GPU renderer makes is an nGPUMaterial.
    payload.material = static_cast<nGPUMaterial*>(material);
    payload.opacity = item.GetOpacity();
    record.state = GetRecordState(pass, payload.material, payload.opacity);
    nGPUMaterialShader* materialShader = payload.material ? payload.material->GetMaterialShader() : nullptr;
    // Every program a GPU renderer makes is an nGPUShader.
    record.program = drawn && materialShader && pass.variant >= 0
                         ? static_cast<nGPUShader*>(materialShader->GetVariant(uint32_t(pass.variant)))
                         : nullptr;
}

void nGPURenderer::DrawStreamRecord(const nDrawRecord& record)
{
    const nDrawStreamPayload& stream = record.Stream();
    nGPUDisplayList* list = stream.item.displayList;
    // A node without heights or an emitter without particles: nothing set.
    if (!list)
        return;
    worldMatrix = stream.item.world;
    inverseWorldMatrix = stream.item.inverseWorld;
    previousWorldMatrix = stream.item.previousWorld;
    // The matrices are the record's making, not its item's: sent again.
    bindingCache.item = nullptr;
    nGPUVBO* buffer = list->GetVertexBuffer();
    const uint32_t batchBytes = stream.quadBytes * stream.batchQuads;
    if (!batchBytes)
    {
        if (stream.vertices && buffer)
            buffer->Update(stream.vertices, 0, stream.vertexBytes);
        DrawRecord(record);
        return;
    }
    if (stream.uncull)
        EnableCulling(false);
    for (uint32_t offset = 0; offset < stream.vertexBytes; offset += batchBytes)
    {
        const uint32_t bytes = std::min(batchBytes, stream.vertexBytes - offset);
        if (buffer)
            buffer->Update(stream.vertices + offset, 0, bytes);
        // The list's count follows the batch, as the last one leaves it.
        list->indexCount = bytes / stream.quadBytes * 6;
        nDrawStreamPayload batch = stream;
        batch.item.indexCount = list->indexCount;
        nDrawRecord drawn = record;
        drawn.payload = &batch;
        DrawRecord(drawn);
    }
    if (stream.uncull)
        EnableCulling(true);
}
