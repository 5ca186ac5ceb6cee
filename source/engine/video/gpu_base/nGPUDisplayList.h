#pragma once
// One triangle list ready for drawing: u16 indices and packed vertices in
// buffer objects, the attribute offsets within a vertex, the list's bone
// palette and its material.

#include <algorithm>
#include <cstdint>

#include "core/nArray.h"
#include "core/nAutoPtr.h"
#include "core/nSharedPtr.h"
#include "core/nVector.h"

class nGPURenderer;
class nGPUVBO;
class nRenderMaterial;
struct nTrilist;

// Where each attribute sits within a packed vertex; -1 when absent.
enum nGPUVertexAttribute : uint32_t
{
    VertexPosition = 0,
    VertexNormal = 1,
    VertexColor = 2,
    VertexUV0 = 3,
    VertexUV1 = 4,
    VertexUV2 = 5,
    VertexTangentFrame = 6,
    VertexSkin = 7,
    VertexAttributeCount = 8,
};

class nGPUDisplayList
{
public:
    // Indices are u16: a list may address at most this many vertices.
    static constexpr uint32_t kMaxVertices = 65536;

    explicit nGPUDisplayList(nGPURenderer* renderer);
    virtual ~nGPUDisplayList();
    nGPUDisplayList(const nGPUDisplayList&) = delete;
    nGPUDisplayList& operator=(const nGPUDisplayList&) = delete;

    // Packs list into the buffers and holds material. False, with a log line
    // for an oversized list, when anything cannot be built.
    virtual bool Build(const nTrilist& list, nRenderMaterial* material);
    // Draws count indices from firstIndex as triangles from the bound
    // buffers; the part of the range past the list's indices is not drawn.
    virtual void Draw(uint32_t firstIndex, uint32_t count) = 0;
    // How many of count indices from firstIndex the list holds.
    uint32_t GetDrawableCount(uint32_t firstIndex, uint32_t count) const
    {
        return firstIndex >= indexCount ? 0 : std::min(count, indexCount - firstIndex);
    }

    // Packs list's vertices as Build would (offsets and stride set here).
    // False when the list has no vertices or too many.
    bool PackVertices(const nTrilist& list, nArray<uint8_t>& out);

    nRenderMaterial* GetMaterial() const { return material; }
    uint32_t GetIndexCount() const { return indexCount; }
    uint32_t GetStride() const { return stride; }
    int32_t GetOffset(uint32_t attribute) const { return attribute < VertexAttributeCount ? offsets[attribute] : -1; }
    const nArray<uint16_t>& GetBones() const { return bones; }
    nGPUVBO* GetIndexBuffer() const { return indexBuffer.Get(); }
    nGPUVBO* GetVertexBuffer() const { return vertexBuffer.Get(); }

    // Borrowed: the renderer that made the list outlives it.
    nGPURenderer* renderer;
    // Made on the first build.
    nAutoPtr<nGPUVBO> indexBuffer;
    nAutoPtr<nGPUVBO> vertexBuffer;
    uint32_t stride = 0;
    nVector boundsMin{0.0f, 0.0f, 0.0f, 1.0f};
    nVector boundsMax{0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t indexCount = 0;
    int32_t offsets[VertexAttributeCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    nArray<uint16_t> bones;
    nSharedPtr<nRenderMaterial> material;
};
