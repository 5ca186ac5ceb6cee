#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/nIParticleSource.h"
#include "video/nIRenderItem.h"
#include "video/nRenderData.h"

// Particles: each live particle of an emitter becomes a quad facing the
// camera, sized, turned and tinted by its record, written in world space
// farthest first so blended materials compose back to front. Quads are
// packed into one stream list shared by every emitter and drawn in batches
// of at most kParticleBatch (u16 indices address 65536 vertices).

namespace {

constexpr uint32_t kColorOffset = 12;
constexpr uint32_t kUVOffset = 16;
constexpr uint32_t kBatchVertexBytes = nGPURenderer::kParticleBatch * 4 * nGPURenderer::kParticleVertexSize;
constexpr uint32_t kBatchIndexCount = nGPURenderer::kParticleBatch * 6;

uint8_t ColorByte(float value)
{
    // NaN packs as 0, like any value below the range.
    if (!(value > 0.0f))
        return 0;
    return value >= 1.0f ? 255 : uint8_t(value * 255.0f);
}

// The unit axis, or fallback when the camera matrix has none.
nVector UnitAxis(const nVector& axis, const nVector& fallback)
{
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (!(length > 0.0f) || !std::isfinite(length))
        return fallback;
    return nVector(axis.x / length, axis.y / length, axis.z / length, 0.0f);
}

} // namespace

void nGPURenderer::PackParticleQuad(const nParticle& particle, const nVector& right, const nVector& up,
                                    uint8_t* vertices)
{
    // Corners counter-clockwise from the lower left, seen by the camera;
    // v runs down the quad as it runs down a picture.
    static const float kCorners[4][4] = {
        {-1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, -1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f, 0.0f}};
    const float c = std::cos(particle.angle);
    const float s = std::sin(particle.angle);
    // The size reaches from the centre to each side, as the emitter's
    // bounds count it.
    const float h = particle.size;
    const uint8_t color[4] = {ColorByte(particle.red), ColorByte(particle.green), ColorByte(particle.blue),
                              ColorByte(particle.opacity)};
    for (int k = 0; k < 4; ++k)
    {
        const float x = (kCorners[k][0] * c - kCorners[k][1] * s) * h;
        const float y = (kCorners[k][0] * s + kCorners[k][1] * c) * h;
        const float position[3] = {particle.position.x + x * right.x + y * up.x,
                                   particle.position.y + x * right.y + y * up.y,
                                   particle.position.z + x * right.z + y * up.z};
        uint8_t* vertex = vertices + k * kParticleVertexSize;
        std::memcpy(vertex, position, sizeof(position));
        std::memcpy(vertex + kColorOffset, color, sizeof(color));
        std::memcpy(vertex + kUVOffset, &kCorners[k][2], 2 * sizeof(float));
    }
}

void nGPURenderer::DrawParticles(const nGPURenderPass& pass, nIParticleSource* particles, nIRenderItem* item)
{
    nRenderMaterial* material = particles ? particles->GetParticleMaterial() : nullptr;
    if (!material || !item)
        return;
    particles->SortParticles(cameraMatrix);
    const uint32_t count = particles->GetParticleCount();
    if (count == 0)
        return;
    if (!particleList)
    {
        particleList = NewDisplayList();
        if (!particleList)
            return;
        nGPUDisplayList& list = *particleList;
        std::vector<uint16_t> indices(kBatchIndexCount);
        for (uint32_t q = 0; q < kParticleBatch; ++q)
        {
            const uint16_t v = uint16_t(q * 4);
            const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)};
            std::copy(quad, quad + 6, &indices[q * 6]);
        }
        list.indexBuffer = NewVBO();
        if (list.indexBuffer &&
            list.indexBuffer->Create(kBatchIndexCount * 2, nGPUBufferKind::Index, nGPUBufferUsage::Static))
            list.indexBuffer->Update(indices.data(), 0, kBatchIndexCount * 2);
        list.vertexBuffer = NewVBO();
        if (list.vertexBuffer)
            list.vertexBuffer->Create(kBatchVertexBytes, nGPUBufferKind::Vertex, nGPUBufferUsage::Stream);
        list.stride = kParticleVertexSize;
        list.offsets[VertexPosition] = 0;
        list.offsets[VertexColor] = int32_t(kColorOffset);
        list.offsets[VertexUV0] = int32_t(kUVOffset);
    }
    nGPUDisplayList& list = *particleList;
    if (!list.indexBuffer || !list.vertexBuffer || list.vertexBuffer->GetSize() < kBatchVertexBytes)
        return;
    if (list.material != material)
    {
        material->AddRef();
        nSharedObject::Release(list.material);
        list.material = material;
    }
    if (particleStaging.size() != kBatchVertexBytes)
        particleStaging.assign(kBatchVertexBytes, 0);

    // Quads are already in world space; the item's matrices must be set
    // again for whatever follows.
    SetWorldMatrix(nMatrix4::IdentityMatrix, &nMatrix4::IdentityMatrix);
    previousWorldMatrix = nMatrix4::IdentityMatrix;
    bindingCache.item = nullptr;
    const nVector right = UnitAxis(cameraMatrix.GetColumn(0), nVector(1.0f, 0.0f, 0.0f, 0.0f));
    const nVector up = UnitAxis(cameraMatrix.GetColumn(1), nVector(0.0f, 1.0f, 0.0f, 0.0f));
    // A quad turned by its angle may show either face: none is culled. A
    // double-sided material has culling off already and keeps it so.
    const bool culling = !(material->renderFlags & nRenderFlagDoubleSided);
    if (culling)
        EnableCulling(false);
    for (uint32_t first = 0; first < count; first += kParticleBatch)
    {
        const uint32_t n = std::min(kParticleBatch, count - first);
        uint32_t packed = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (const nParticle* particle = particles->GetSortedParticle(first + i))
                PackParticleQuad(*particle, right, up, &particleStaging[size_t(packed++) * 4 * kParticleVertexSize]);
        if (packed == 0)
            continue;
        list.vertexBuffer->Update(particleStaging.data(), 0, packed * 4 * kParticleVertexSize);
        list.indexCount = packed * 6;
        DrawPrimitive(&list, item, pass);
    }
    if (culling)
        EnableCulling(true);
}
