#include "video/gpu_base/nDrawRecord.h"

#include <new>

#include "core/nFrameArena.h"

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

nDrawRecordList::nDrawRecordList(nFrameArena& arena, uint32_t capacity)
{
    // Records are filled as they are appended: the storage needs no clearing.
    void* storage = capacity ? arena.Allocate(sizeof(nDrawRecord) * size_t(capacity), alignof(nDrawRecord)) : nullptr;
    if (!storage)
        return;
    m_records = static_cast<nDrawRecord*>(storage);
    m_capacity = capacity;
}

nDrawRecord* nDrawRecordList::Append()
{
    if (m_count == m_capacity)
        return nullptr;
    return new (m_records + m_count++) nDrawRecord();
}

nDrawRecord* nDrawRecordList::Append(const nDrawRecord& from)
{
    if (m_count == m_capacity)
        return nullptr;
    return new (m_records + m_count++) nDrawRecord(from);
}
