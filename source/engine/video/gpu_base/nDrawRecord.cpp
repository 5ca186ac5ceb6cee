/*
 * Handles the record kinds' payloads: sizing each one, value-constructing it in the frame arena,
 * appending records to a fixed-capacity list and copying a record with its payload. GetPayloadSize
 * and NewPayload map kinds to payload types through the same branches, so the two must change
 * together. The render-state helpers decide which fixed state a record promises and whether
 * another state keeps it.
 */
#include "video/gpu_base/nDrawRecord.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "core/nFrameArena.h"

// Append(from) copies payloads byte for byte, and nothing in this code runs a destructor on them,
// so every type must stay trivially copyable and destructible.
static_assert(std::is_trivially_copyable_v<nDrawRecord> && std::is_trivially_destructible_v<nDrawRecord>);
static_assert(std::is_trivially_copyable_v<nDrawItemPayload> && std::is_trivially_destructible_v<nDrawItemPayload>);
static_assert(std::is_trivially_copyable_v<nDrawScreenPayload> &&
              std::is_trivially_destructible_v<nDrawScreenPayload>);
static_assert(std::is_trivially_copyable_v<nDrawPassBegin> && std::is_trivially_destructible_v<nDrawPassBegin>);
static_assert(std::is_trivially_copyable_v<nDrawMarkerPayload> &&
              std::is_trivially_destructible_v<nDrawMarkerPayload>);
static_assert(std::is_trivially_copyable_v<nDrawViewPayload> && std::is_trivially_destructible_v<nDrawViewPayload>);
static_assert(std::is_trivially_copyable_v<nDrawTrianglesPayload> &&
              std::is_trivially_destructible_v<nDrawTrianglesPayload>);
static_assert(std::is_trivially_copyable_v<nDrawStreamPayload> &&
              std::is_trivially_destructible_v<nDrawStreamPayload>);
// Item() reads a stream payload's first member.
static_assert(std::is_standard_layout_v<nDrawStreamPayload> && offsetof(nDrawStreamPayload, item) == 0);

// Compares only the parts this state declares, ignoring other's declared bits. A state that
// declares just DeclaresBlend with blend on is met by any state with blend on, whatever its depth
// or culling.
bool nGPURenderState::IsMetBy(const nGPURenderState& other) const
{
    if ((declared & DeclaresBlend) && blend != other.blend)
        return false;
    if ((declared & DeclaresBlendFunc) && (source != other.source || destination != other.destination))
        return false;
    if ((declared & DeclaresDepthMask) && depthMask != other.depthMask)
        return false;
    if ((declared & DeclaresDepthFunc) && depthFunc != other.depthFunc)
        return false;
    if ((declared & DeclaresDepthTest) && depthTest != other.depthTest)
        return false;
    if ((declared & DeclaresCullFace) && cullFace != other.cullFace)
        return false;
    return true;
}

nGPURenderState nDrawRecord::GetDrawState() const
{
    nGPURenderState drawn = state;
    if (kind != nDrawRecordKind::Screen && kind != nDrawRecordKind::ScreenQuad && kind != nDrawRecordKind::Sky)
        return drawn;
    const bool sky = kind == nDrawRecordKind::Sky;
    // Only undeclared parts are filled. A Screen record that declares nothing draws with depthFunc
    // Always and no depth writes, and a Sky record with Equal and writes on. A declared depth
    // function is kept.
    if (!(drawn.declared & nGPURenderState::DeclaresDepthFunc))
        drawn.depthFunc = sky ? nGPUDepthFunc::Equal : nGPUDepthFunc::Always;
    if (!(drawn.declared & nGPURenderState::DeclaresDepthMask))
        drawn.depthMask = sky;
    drawn.declared |= nGPURenderState::DeclaresDepthFunc | nGPURenderState::DeclaresDepthMask;
    return drawn;
}

size_t nDrawRecord::GetPayloadSize(nDrawRecordKind kind)
{
    if (kind == nDrawRecordKind::Geometry)
        return sizeof(nDrawItemPayload);
    // Relies on the enum order: Particles and Terrain are the kinds up to Terrain that are not
    // Geometry. Any kind not named here (Screen through Sky) takes the screen payload, as it does
    // in NewPayload.
    if (kind <= nDrawRecordKind::Terrain)
        return sizeof(nDrawStreamPayload);
    if (kind == nDrawRecordKind::PassBegin)
        return sizeof(nDrawPassBegin);
    if (kind == nDrawRecordKind::Marker)
        return sizeof(nDrawMarkerPayload);
    if (kind == nDrawRecordKind::View)
        return sizeof(nDrawViewPayload);
    if (kind == nDrawRecordKind::Triangles)
        return sizeof(nDrawTrianglesPayload);
    return sizeof(nDrawScreenPayload);
}

nDrawRecordList::nDrawRecordList(nFrameArena& arena, uint32_t capacity)
{
    // Records are filled as they are appended: the storage needs no clearing.
    void* storage = capacity ? arena.Allocate(sizeof(nDrawRecord) * size_t(capacity), alignof(nDrawRecord)) : nullptr;
    // With zero capacity or no memory the list stays empty with capacity 0. Append then fails at
    // its full check and never reads the null m_arena.
    if (!storage)
        return;
    m_arena = &arena;
    m_records = static_cast<nDrawRecord*>(storage);
    m_capacity = capacity;
}

namespace {

template <class Payload>
void* NewRecordPayload(nFrameArena& arena)
{
    void* bytes = arena.Allocate(sizeof(Payload), alignof(Payload));
    // Value-initialised, so a new payload holds its struct's member defaults (a screen payload's
    // width share is 1.0), not zero bytes.
    return bytes ? new (bytes) Payload() : nullptr;
}

} // namespace

void* nDrawRecordList::NewPayload(nDrawRecordKind kind)
{
    if (kind == nDrawRecordKind::Geometry)
        return NewRecordPayload<nDrawItemPayload>(*m_arena);
    if (kind <= nDrawRecordKind::Terrain)
        return NewRecordPayload<nDrawStreamPayload>(*m_arena);
    if (kind == nDrawRecordKind::PassBegin)
        return NewRecordPayload<nDrawPassBegin>(*m_arena);
    if (kind == nDrawRecordKind::Marker)
        return NewRecordPayload<nDrawMarkerPayload>(*m_arena);
    if (kind == nDrawRecordKind::View)
        return NewRecordPayload<nDrawViewPayload>(*m_arena);
    if (kind == nDrawRecordKind::Triangles)
        return NewRecordPayload<nDrawTrianglesPayload>(*m_arena);
    return NewRecordPayload<nDrawScreenPayload>(*m_arena);
}

nDrawRecord* nDrawRecordList::Append(nDrawRecordKind kind)
{
    if (m_count == m_capacity)
        return nullptr;
    void* payload = NewPayload(kind);
    if (!payload)
        return nullptr;
    nDrawRecord* record = new (m_records + m_count++) nDrawRecord();
    record->kind = kind;
    record->payload = payload;
    return record;
}

nDrawRecord* nDrawRecordList::Append(const nDrawRecord& from)
{
    if (m_count == m_capacity)
        return nullptr;
    // The payload types are trivially copyable: a byte copy is the copy.
    const size_t bytes = nDrawRecord::GetPayloadSize(from.kind);
    // The kind is known only at run time, so the strictest fundamental alignment is requested.
    void* payload = m_arena->Allocate(bytes, alignof(std::max_align_t));
    if (!payload)
        return nullptr;
    // A source without a payload gets zero bytes here, unlike Append(kind), which gives the type's
    // defaults.
    if (from.payload)
        std::memcpy(payload, from.payload, bytes);
    else
        std::memset(payload, 0, bytes);
    nDrawRecord* record = new (m_records + m_count++) nDrawRecord(from);
    // The copied header keeps the program, pass, state and kind. Only the payload pointer is
    // swapped for the fresh copy.
    record->payload = payload;
    return record;
}
