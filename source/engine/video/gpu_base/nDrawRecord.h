#pragma once
// Plain draw records: what one draw of a pass is made of, appended by the
// renderer's algorithms into frame-arena lists and replayed by the device.
// A record is a small header (kind, pass words, fixed state, program) and
// a payload of its kind in the same arena: the bindings, the range and, for
// geometry, the item's matrices copied when the record is made, so
// replaying never asks an item where it is. A record holds no
// resource: every pointer is borrowed from the frame that made it, so a list
// is only valid until its arena is rewound or reset.

#include <cstddef>
#include <cstdint>

#include "core/nMatrix4.h"
#include "video/gpu_base/nGPURenderPass.h"
#include "video/gpu_base/nGPUState.h"

class nFrameArena;
class nGPUDisplayList;
class nGPUFBO;
class nGPUMaterial;
class nGPUShader;
class nGPUVBO;
class nIRenderItem;
class nIViewItem;
struct nColor;
struct nVector;
template <typename T>
struct tVector2;
class nRenderTexture;

// The fixed state a record says it is drawn under. Only the declared parts
// are promised: a pass that writes depth alone leaves blending to whatever
// came before it, and a caller-state pass (G-buffer) declares nothing.
struct nGPURenderState
{
    enum : uint8_t
    {
        DeclaresBlend = 1,
        DeclaresBlendFunc = 2,
        DeclaresDepthMask = 4,
        DeclaresDepthFunc = 8,
        DeclaresDepthTest = 16,
        DeclaresCullFace = 32,
        DeclaresAll = 63,
    };
    uint8_t declared = 0;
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

enum class nDrawRecordKind : uint8_t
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
    // The start of a pass: the target drawn into, its viewport and what is
    // cleared, set before the records after it. Draws nothing.
    PassBegin = 7,
    // A profiler marker opened or closed between passes. Draws nothing.
    Marker = 8,
    // A change of the view drawn from, its matrices copied when the record
    // was made. Draws nothing.
    View = 9,
    // Triangles in device coordinates (text's glyph quads), drawn through
    // the renderer's immediate triangles under the matrices of the moment.
    Triangles = 10,
};

// Geometry, particles and terrain: what the binding cache compares, and the
// item's matrices as they were when the record was made.
struct nDrawItemPayload
{
    // Compared by the binding cache, which sends the matrices again when it
    // changes; the item is not asked for them: they are the copies below.
    nIRenderItem* item = nullptr;
    nGPUDisplayList* displayList = nullptr;
    nGPUMaterial* material = nullptr;
    float opacity = 1.0f;
    // The indices of the display list drawn.
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    // Geometry only; the previous world matrix is the identity when the
    // frame has no view item (the velocity inputs then see no motion).
    nMatrix4 world;
    nMatrix4 inverseWorld;
    nMatrix4 previousWorld;
    // A skinned item's palettes for the program's bone inputs, copied into
    // the frame arena when the record is made (see CopyBonePalettes); null
    // when the item has no skin or the program reads none.
    const nMatrix4* bones = nullptr;
};

// A named input a screen quad sets on its program before it draws: one or
// two floats, or a texture when texture is set. A missing input is skipped.
struct nDrawProgramInput
{
    // Borrowed, usually a literal: it must outlive the record.
    const char* name = nullptr;
    float values[2] = {0.0f, 0.0f};
    uint32_t components = 1;
    nRenderTexture* texture = nullptr;
};

// Particles and terrain: an item payload drawing a stream of the pass's
// making. The vertices (frame arena) are written into the display list's
// vertex buffer right before the draw, so records sharing one buffer (every
// emitter's stream list, a page refilled twice in a list) each draw their
// own. The matrices are the generated ones (world-space quads, the page in
// its item), sent again whatever item came before.
struct nDrawStreamPayload
{
    // First, so the record's Item() reads it.
    nDrawItemPayload item;
    // Null when the buffer holds them already (a page the cache kept).
    const uint8_t* vertices = nullptr;
    uint32_t vertexBytes = 0;
    // Quads of quadBytes each, drawn batchQuads at a time with six indices
    // per quad; without quads the vertices go in whole and the record's
    // range is drawn once.
    uint32_t quadBytes = 0;
    uint32_t batchQuads = 0;
    // Culling off around the draws (quads showing either face).
    bool uncull = false;
};

// Screen, light-volume, screen-quad and sky records.
struct nDrawScreenPayload
{
    // Screen quads read textures[0] through their program's first texture
    // input; the sky reads its two layers.
    nRenderTexture* textures[2] = {};
    // The share of the output's width and height a screen record covers.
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
    uint32_t indexCount = 0;
    // The volume's world matrix, copied; without viewSpace the corners are
    // in clip space and every matrix is the identity.
    bool viewSpace = false;
    nMatrix4 world;
    // Screen quads: the inputs (frame arena) set on the bound program, in
    // order, before the texture the quad reads is bound.
    const nDrawProgramInput* inputs = nullptr;
    uint32_t inputCount = 0;
};

// Pass-begin records. To start a pass, append one before its draws:
//   nDrawRecord* begin = records.Append(nDrawRecordKind::PassBegin);
//   nDrawPassBegin& pass = begin->PassBegin();
//   pass.sets = nDrawPassBegin::SetsTarget | nDrawPassBegin::SetsClear;
//   pass.target = target;                       // null: the window
//   pass.clearFlags = nRenderer::ClearDepth;
// Only what sets names is done, in the order attachments, target, viewport,
// clipping, clear, buffers, alpha test.
struct nDrawPassBegin
{
    enum : uint8_t
    {
        SetsTarget = 1,
        SetsViewport = 2,
        SetsClear = 4,
        // The target's colour and depth attachments, given before it is
        // bound: a list may draw into several textures through one target.
        SetsAttachments = 8,
        SetsClipping = 16,
        // No vertex or index buffer stays bound for what follows.
        UnbindsBuffers = 32,
        // The fixed-function alpha test, which no record state covers.
        SetsAlphaTest = 64,
    };
    uint8_t sets = 0;
    // Clipping off unless clipped.
    bool clipped = false;
    bool alphaTest = false;
    float alphaThreshold = 0.0f;
    nGPUFBO* target = nullptr;
    nRenderTexture* colorAttachment = nullptr;
    nRenderTexture* depthAttachment = nullptr;
    // As nRenderer::SetViewport takes it.
    float viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // As nRenderer::SetClipping takes it.
    float clipping[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // nRenderer::ClearColor and ClearDepth.
    uint32_t clearFlags = 0;
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float clearDepth = 1.0f;
};

// Marker records: a step's profiler marker opened (with its label and
// colour) or closed.
struct nDrawMarkerPayload
{
    // Borrowed, usually a literal: it must outlive the record.
    const char* label = nullptr;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool closes = false;
};

// View records: the view item drawn from and the matrices applying it gave
// when the record was made, so a view changed again before the replay (a
// shadow camera reused by the next light) draws as it was.
struct nDrawViewPayload
{
    // Borrowed; null draws without a view item.
    nIViewItem* view = nullptr;
    nMatrix4 camera;
    nMatrix4 inverseCamera;
    nMatrix4 projection;
};

// Triangles records: the arrays the renderer's immediate triangles take,
// borrowed from the pass that made the record. A triangles record is
// replayed when it is submitted, after what waits in the frame's list: the
// arrays are refilled for the next record, and the triangles draw under the
// matrices their maker set.
struct nDrawTrianglesPayload
{
    nRenderTexture* texture = nullptr;
    const nVector* positions = nullptr;
    const nColor* colors = nullptr;
    const tVector2<float>* uvs = nullptr;
    const uint16_t* indices = nullptr;
    uint32_t triangleCount = 0;
    int32_t blendMode = 0;
    uint32_t flags = 0;
};

// The header of a record; its payload lies in the arena of the list that
// made it and goes with it when the header is copied.
struct nDrawRecord
{
    // Null when the material has no program for the pass's variant (the
    // record then draws nothing).
    nGPUShader* program = nullptr;
    // Of the payload type the kind names; never null in a list's record.
    void* payload = nullptr;
    nGPURenderPass pass;
    nGPURenderState state;
    nDrawRecordKind kind = nDrawRecordKind::Geometry;

    bool HasItemPayload() const { return kind <= nDrawRecordKind::Terrain; }
    bool HasScreenPayload() const { return kind >= nDrawRecordKind::Screen && kind <= nDrawRecordKind::Sky; }
    nDrawItemPayload& Item() { return *static_cast<nDrawItemPayload*>(payload); }
    const nDrawItemPayload& Item() const { return *static_cast<const nDrawItemPayload*>(payload); }
    nDrawScreenPayload& Screen() { return *static_cast<nDrawScreenPayload*>(payload); }
    const nDrawScreenPayload& Screen() const { return *static_cast<const nDrawScreenPayload*>(payload); }
    nDrawPassBegin& PassBegin() { return *static_cast<nDrawPassBegin*>(payload); }
    const nDrawPassBegin& PassBegin() const { return *static_cast<const nDrawPassBegin*>(payload); }
    nDrawMarkerPayload& Marker() { return *static_cast<nDrawMarkerPayload*>(payload); }
    const nDrawMarkerPayload& Marker() const { return *static_cast<const nDrawMarkerPayload*>(payload); }
    nDrawViewPayload& View() { return *static_cast<nDrawViewPayload*>(payload); }
    const nDrawViewPayload& View() const { return *static_cast<const nDrawViewPayload*>(payload); }
    nDrawTrianglesPayload& Triangles() { return *static_cast<nDrawTrianglesPayload*>(payload); }
    const nDrawTrianglesPayload& Triangles() const { return *static_cast<const nDrawTrianglesPayload*>(payload); }
    // The fixed state the record is drawn under: what it declares, and for
    // the screen kinds the depth their quads need when they declare none (a
    // screen quad is drawn whatever the depth and writes none; the sky only
    // where the depth kept its clear).
    nGPURenderState GetDrawState() const;
    // Particles and terrain records.
    bool HasStreamPayload() const { return kind == nDrawRecordKind::Particles || kind == nDrawRecordKind::Terrain; }
    nDrawStreamPayload& Stream() { return *static_cast<nDrawStreamPayload*>(payload); }
    const nDrawStreamPayload& Stream() const { return *static_cast<const nDrawStreamPayload*>(payload); }
    // The material of an item record, or null.
    nGPUMaterial* GetMaterial() const { return HasItemPayload() && payload ? Item().material : nullptr; }
    // The payload's size for a kind.
    static size_t GetPayloadSize(nDrawRecordKind kind);
};
static_assert(sizeof(nDrawRecord) <= 64, "a record header fits a cache line");

// Records in a frame arena, up to a capacity given when the list is made.
class nDrawRecordList
{
public:
    nDrawRecordList() = default;
    // Room for capacity records from arena; an empty list when memory runs
    // out (appending then fails). The payloads come from the same arena.
    nDrawRecordList(nFrameArena& arena, uint32_t capacity);
    // The count records (with their payloads) the caller keeps, as a full
    // list: a pass drawing the same kind of record again and again keeps
    // one and submits it each time.
    nDrawRecordList(nDrawRecord* records, uint32_t count) : m_records(records), m_count(count), m_capacity(count) {}

    // A record of kind with a cleared payload at the end, or null when the
    // list is full or memory runs out.
    nDrawRecord* Append(nDrawRecordKind kind = nDrawRecordKind::Geometry);
    // A copy of from, payload included, at the end, or null.
    nDrawRecord* Append(const nDrawRecord& from);
    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }
    const nDrawRecord& operator[](uint32_t index) const { return m_records[index]; }
    nDrawRecord& operator[](uint32_t index) { return m_records[index]; }
    const nDrawRecord* begin() const { return m_records; }
    const nDrawRecord* end() const { return m_records + m_count; }
    // The arena the records and their payloads come from (null for a list
    // made without memory): scratch a record points at goes there too.
    nFrameArena* GetArena() const { return m_arena; }

private:
    void* NewPayload(nDrawRecordKind kind);

    // Borrowed.
    nFrameArena* m_arena = nullptr;
    nDrawRecord* m_records = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};
