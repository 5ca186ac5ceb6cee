#pragma once
// Plain draw records: what one draw of a pass is made of (the pass words,
// the fixed state it is drawn under, the program, the bindings and the
// range), appended by the renderer's algorithms into frame-arena lists and
// replayed by the device. A record holds no resource: every pointer is
// borrowed from the frame that made it, so a list is only valid until its
// arena is rewound or reset.

#include <cstdint>

#include "video/gpu_base/nGPURenderPass.h"
#include "video/gpu_base/nGPUState.h"

class nFrameArena;
class nGPUDisplayList;
class nGPUMaterial;
class nGPUShader;
class nGPUVBO;
class nMatrix4;
class nIParticleSource;
class nIRenderItem;
class nRenderTerrainData;
class nRenderTexture;

// The fixed state a record says it is drawn under. Only the declared parts
// are promised: a pass that writes depth alone leaves blending to whatever
// came before it, and a caller-state pass (G-buffer) declares nothing.
struct nGPURenderState
{
    enum : uint32_t
    {
        DeclaresBlend = 1,
        DeclaresBlendFunc = 2,
        DeclaresDepthMask = 4,
        DeclaresDepthFunc = 8,
        DeclaresDepthTest = 16,
        DeclaresCullFace = 32,
    };
    uint32_t declared = 0;
    bool blend = false;
    nGPUBlendFactor source = nGPUBlendFactor::SourceAlpha;
    nGPUBlendFactor destination = nGPUBlendFactor::OneMinusSourceAlpha;
    bool depthMask = true;
    nGPUDepthFunc depthFunc = nGPUDepthFunc::Less;
    bool depthTest = true;
    nGPUCullFace cullFace = nGPUCullFace::Front;

    // Whether other's fixed state keeps every promise of this one.
    bool IsMetBy(const nGPURenderState& other) const;
};

enum class nDrawRecordKind : uint32_t
{
    // A display list of an item's geometry.
    Geometry = 0,
    // An emitter's particles, drawn in batches.
    Particles = 1,
    // A terrain page.
    Terrain = 2,
    // A full-screen rectangle of a program (ambient, fog, a parallel light).
    // This kind and those after it draw outside the binding cache.
    Screen = 3,
    // A light's volume (or a screen quad) over the G-buffer.
    LightVolume = 4,
    // A screen quad of a program reading a texture (a post-processing pass,
    // the copy to the window), its corners in the record.
    ScreenQuad = 5,
    // The environment's sky behind the opaque bucket, over the fixed quad.
    Sky = 6,
};

struct nDrawRecord
{
    nDrawRecordKind kind = nDrawRecordKind::Geometry;
    nGPURenderPass pass;
    nGPURenderState state;
    // Null when the material has no program for the pass's variant (the
    // record then draws nothing).
    nGPUShader* program = nullptr;
    // Bindings.
    nIRenderItem* item = nullptr;
    nGPUDisplayList* displayList = nullptr;
    nGPUMaterial* material = nullptr;
    nRenderTerrainData* terrain = nullptr;
    nIParticleSource* particles = nullptr;
    float opacity = 1.0f;
    // Screen quads read textures[0] through their program's first texture
    // input; the sky reads its two layers.
    nRenderTexture* textures[2] = {};
    // Range: the indices of the display list drawn; for a screen record the
    // share of the output's width and height it covers.
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    float screenWidth = 1.0f;
    float screenHeight = 1.0f;
    // Light volumes: the vertices (frame arena) written into the vertex
    // buffer before the draw, their stride, and the index buffer; both
    // buffers borrowed from the renderer. Screen quads: their four corners
    // (x, y, z, u, v each) in vertices, drawn through the screen buffers.
    nGPUVBO* vertexBuffer = nullptr;
    nGPUVBO* indexBuffer = nullptr;
    const float* vertices = nullptr;
    uint32_t vertexBytes = 0;
    uint32_t stride = 0;
    // The volume's world matrix (borrowed); without viewSpace the corners
    // are in clip space and every matrix is the identity.
    const nMatrix4* world = nullptr;
    bool viewSpace = false;
};

// Records in a frame arena, up to a capacity given when the list is made.
class nDrawRecordList
{
public:
    nDrawRecordList() = default;
    // Room for capacity records from arena; an empty list when memory runs
    // out (appending then fails).
    nDrawRecordList(nFrameArena& arena, uint32_t capacity);

    // A cleared record at the end, or null when the list is full.
    nDrawRecord* Append();
    // A copy of from at the end, or null when the list is full.
    nDrawRecord* Append(const nDrawRecord& from);
    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }
    const nDrawRecord& operator[](uint32_t index) const { return m_records[index]; }
    const nDrawRecord* begin() const { return m_records; }
    const nDrawRecord* end() const { return m_records + m_count; }

private:
    // Borrowed from the arena.
    nDrawRecord* m_records = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};
