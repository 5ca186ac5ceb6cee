/*
 * Upload creates and fills a buffer in one step; a null source or zero length copies nothing.
 */
#include "video/gpu_base/nGPUVBO.h"

#include <cstring>

bool nGPUVBO::Upload(const void* source, uint32_t length, nGPUBufferKind kind, nGPUBufferUsage usage)
{
    if (!Create(length, kind, usage))
        return false;
    void* target = Map();
    if (!target)
        return false;
    if (source && length)
        std::memcpy(target, source, length);
    Unmap();
    return true;
}
