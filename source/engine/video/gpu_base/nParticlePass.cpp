/*
 * Turns a particle source into camera-facing quads in frame-arena memory and fills a draw payload
 * that points at one shared display list. The list is made on first use: a static index buffer
 * covering kBatch quads and a stream vertex buffer of one batch. Record packs every particle in
 * one go and records kBatch and the quad size in the payload beside the packed bytes. Free drops
 * the list, and the next Record makes it again.
 */
#include "video/gpu_base/nParticlePass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/nFrameArena.h"
#include "core/nMatrix4.h"
#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/nIParticleSource.h"
#include "video/nIRenderItem.h"
#include "video/nRenderData.h"

namespace {

// Vertex layout: 3 position floats at byte 0, 4 color bytes at 12, 2 UV floats at 16, so
// kVertexSize must be at least 24.
constexpr uint32_t kColorOffset = 12;
constexpr uint32_t kUVOffset = 16;
constexpr uint32_t kBatchVertexBytes = nParticlePass::kBatch * 4 * nParticlePass::kVertexSize;
// Six indices per quad: two triangles.
constexpr uint32_t kBatchIndexCount = nParticlePass::kBatch * 6;

uint8_t ColorByte(float value)
{
    // NaN packs as 0, like any value below the range.
    if (!(value > 0.0f))
        return 0;
    // Values are truncated, e.g. 0.5 gives 127 (from 127.5); 1 and above give 255.
    return value >= 1.0f ? 255 : uint8_t(value * 255.0f);
}

// The unit axis, or fallback when the camera matrix has none.
nVector UnitAxis(const nVector& axis, const nVector& fallback)
{
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // A zero, infinite or NaN length, e.g. a camera column scaled to zero, gives the fallback.
    if (!(length > 0.0f) || !std::isfinite(length))
        return fallback;
    return nVector(axis.x / length, axis.y / length, axis.z / length, 0.0f);
}

} // namespace

// Each corner is turned by the particle's angle, scaled by its size and laid along the camera's
// right and up axes. With angle 0 and size 2, corner (1, 1) lands at position + 2·right + 2·up, so
// the quad is 4 units on a side.
void nParticlePass::PackQuad(const nParticle& particle, const nVector& right, const nVector& up, uint8_t* vertices)
{
    // Corners counter-clockwise from the lower left, seen by the camera;
    // v runs down the quad as it runs down a picture.
    static const float kCorners[4][4] = {
        {-1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, -1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f, 0.0f}};
    // Sine and cosine are taken once per particle, not once per corner.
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
        uint8_t* vertex = vertices + k * kVertexSize;
        std::memcpy(vertex, position, sizeof(position));
        std::memcpy(vertex + kColorOffset, color, sizeof(color));
        std::memcpy(vertex + kUVOffset, &kCorners[k][2], 2 * sizeof(float));
    }
}

// Out of line, like the destructor: the stream list's class is complete here.
nParticlePass::nParticlePass(nGPUDevice& device, nGPUFrame& frame) : m_device(device), m_frame(frame) {}

nParticlePass::~nParticlePass()
{
    Free();
}

void nParticlePass::Free()
{
    m_list.reset();
}

nGPUDisplayList* nParticlePass::MakeList()
{
    if (m_list)
        return m_list.get();
    m_list.reset(m_device.NewDisplayList());
    if (!m_list)
        return nullptr;
    nGPUDisplayList& list = *m_list;
    std::vector<uint16_t> indices(kBatchIndexCount);
    for (uint32_t q = 0; q < kBatch; ++q)
    {
        // Quad 1 has v = 4 and gives 4, 5, 6, 4, 6, 7. The indices are 16-bit, so kBatch * 4 must
        // stay within 65536.
        const uint16_t v = uint16_t(q * 4);
        const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)};
        std::copy(quad, quad + 6, &indices[q * 6]);
    }
    // A failed buffer still leaves the list stored; Record checks both buffers and the vertex size
    // on each call and refuses to draw.
    list.indexBuffer = m_device.NewVBO();
    if (list.indexBuffer &&
        list.indexBuffer->Create(kBatchIndexCount * 2, nGPUBufferKind::Index, nGPUBufferUsage::Static))
        list.indexBuffer->Update(indices.data(), 0, kBatchIndexCount * 2);
    list.vertexBuffer = m_device.NewVBO();
    if (list.vertexBuffer)
        list.vertexBuffer->Create(kBatchVertexBytes, nGPUBufferKind::Vertex, nGPUBufferUsage::Stream);
    // These offsets must match the layout PackQuad writes.
    list.stride = kVertexSize;
    list.offsets[VertexPosition] = 0;
    list.offsets[VertexColor] = int32_t(kColorOffset);
    list.offsets[VertexUV0] = int32_t(kUVOffset);
    return m_list.get();
}

bool nParticlePass::Record(nDrawStreamPayload& payload, nIParticleSource* particles, nFrameArena& arena)
{
    nRenderMaterial* material = particles ? particles->GetParticleMaterial() : nullptr;
    if (!material)
        return false;
    const nMatrix4& camera = m_frame.cameraMatrix;
    // Sorting comes before the count is read.
    particles->SortParticles(camera);
    const uint32_t count = particles->GetParticleCount();
    if (count == 0 || !MakeList())
        return false;
    nGPUDisplayList& list = *m_list;
    // The vertex buffer must hold at least one full batch.
    if (!list.indexBuffer || !list.vertexBuffer || list.vertexBuffer->GetSize() < kBatchVertexBytes)
        return false;
    constexpr uint32_t kQuadBytes = 4 * kVertexSize;
    // One allocation holds every quad back to back.
    auto* vertices = static_cast<uint8_t*>(arena.Allocate(size_t(count) * kQuadBytes, alignof(float)));
    if (!vertices)
        return false;
    const nVector right = UnitAxis(camera.GetColumn(0), nVector(1.0f, 0.0f, 0.0f, 0.0f));
    const nVector up = UnitAxis(camera.GetColumn(1), nVector(0.0f, 1.0f, 0.0f, 0.0f));
    uint32_t packed = 0;
    // Null sorted particles are skipped without gaps: if 1 of 4 is null, three quads are packed
    // and vertexBytes covers only those.
    for (uint32_t i = 0; i < count; ++i)
        if (const nParticle* particle = particles->GetSortedParticle(i))
            PackQuad(*particle, right, up, vertices + size_t(packed++) * kQuadBytes);
    if (packed == 0)
        return false;
    // The shared list takes the material of whichever source was recorded last.
    list.material = material;
    nDrawItemPayload& drawn = payload.item;
    drawn.displayList = &list;
    // Positions are packed as final coordinates, so every item matrix is identity, including the
    // previous-frame one.
    drawn.world = nMatrix4::IdentityMatrix;
    drawn.inverseWorld = nMatrix4::IdentityMatrix;
    drawn.previousWorld = nMatrix4::IdentityMatrix;
    payload.vertices = vertices;
    payload.vertexBytes = packed * kQuadBytes;
    payload.quadBytes = kQuadBytes;
    payload.batchQuads = kBatch;
    // A quad turned by its angle may show either face: none is culled. A
    // double-sided material has culling off already and keeps it so.
    payload.uncull = !(material->renderFlags & nRenderFlagDoubleSided);
    return true;
}
