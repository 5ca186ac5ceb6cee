/*
 * Hands out primitives from fixed 1024-entry chunks, so pointers stay valid until Clear, which
 * reuses the chunks.
 */
#include "video/gpu_base/nGPUPrimitiveSet.h"

#include <new>

nGPURenderPrimitive* nGPUPrimitiveSet::NewPrimitive()
{
    // For example, the 1025th primitive (m_used 1024) takes slot 0 of chunk 1.
    const uint32_t chunk = m_used / kChunk;
    if (chunk == m_chunks.size())
    {
        std::unique_ptr<nGPURenderPrimitive[]> block(new (std::nothrow) nGPURenderPrimitive[kChunk]);
        if (!block)
            return nullptr;
        m_chunks.push_back(std::move(block));
    }
    nGPURenderPrimitive* primitive = &m_chunks[chunk][m_used % kChunk];
    ++m_used;
    *primitive = nGPURenderPrimitive();
    return primitive;
}

void nGPUPrimitiveSet::Clear()
{
    collected.Clear(false);
    for (auto& bucket : buckets)
        bucket.Clear(false);
    m_used = 0;
}
