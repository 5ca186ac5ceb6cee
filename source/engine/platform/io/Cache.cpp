#include "platform/io/Cache.h"

#include <algorithm>
#include <cstring>

namespace Bv {
namespace IO {

Cache::Cache(Base* wrapped) : m_wrapped(wrapped)
{
}

CacheHandle::~CacheHandle()
{
    // The wrapped handle is ours whether or not the cache still exists; it
    // watches its own driver.
    if (nWeakUse<Base> driver = UseDriver())
        driver->Close(this);
}

bool CacheHandle::PlaceWrapped(int32_t offset)
{
    if (m_wrappedPosition != offset)
        m_wrappedPosition = m_wrapped->Seek(offset, SeekSet) == -1 ? -1 : offset;
    return m_wrappedPosition == offset;
}

void CacheHandle::Advanced(int32_t offset, int32_t count)
{
    // Nothing moved (an end clamped short of offset, a failure): ask afresh
    // next time.
    m_wrappedPosition = count > 0 ? int64_t(offset) + count : -1;
}

int32_t Cache::GetCapabilities()
{
    return m_wrapped ? m_wrapped->GetCapabilities() : 0;
}

bool Cache::Delete(const char* path)
{
    return m_wrapped ? m_wrapped->Delete(path) : false;
}

Handle* Cache::Open(const char* path, OpenMode mode)
{
    if (!m_wrapped)
        return nullptr;
    Handle* wrapped = m_wrapped->Open(path, mode);
    if (!wrapped)
        return nullptr;
    CacheHandle* handle = new CacheHandle(this, wrapped);
    if (!handle->m_buffer.Resize(uint32_t(m_bufferSize)))
    {
        delete handle; // deletes the wrapped handle too
        return nullptr;
    }
    handle->m_size = wrapped->GetSize();
    if (handle->m_size < 0)
        handle->m_size = 0;
    return handle;
}

void Cache::Close(Handle* handle)
{
    CacheHandle* cache = static_cast<CacheHandle*>(handle);
    if (!cache)
        return;
    cache->m_wrapped.Reset();
}

int32_t Cache::Tell(Handle* handle)
{
    return handle ? static_cast<CacheHandle*>(handle)->m_position : -1;
}

int32_t Cache::Seek(Handle* handle, int32_t offset, SeekOrigin origin)
{
    CacheHandle* cache = static_cast<CacheHandle*>(handle);
    if (!cache)
        return -1;
    int64_t target;
    switch (origin)
    {
    case SeekSet: target = offset; break;
    case SeekCurrent: target = int64_t(cache->m_position) + offset; break;
    case SeekEnd: target = int64_t(cache->m_size) + offset; break;
    default: return 0;
    }
    cache->m_position = int32_t(std::clamp<int64_t>(target, 0, cache->m_size));
    return 0;
}

int32_t Cache::Read(Handle* handle, void* buffer, int32_t size)
{
    CacheHandle* cache = static_cast<CacheHandle*>(handle);
    if (!cache || !buffer || size <= 0)
        return 0;
    char* out = static_cast<char*>(buffer);
    int32_t copied = 0;
    while (copied < size)
    {
        int64_t offset = int64_t(cache->m_position) + copied;
        int64_t inWindow = offset - cache->m_bufferOffset;
        if (inWindow >= 0 && inWindow < cache->m_valid)
        {
            int32_t count = int32_t(std::min<int64_t>(cache->m_valid - inWindow, size - copied));
            std::memcpy(out + copied, cache->m_buffer.GetData() + inWindow, size_t(count));
            copied += count;
            continue;
        }
        cache->m_bufferOffset = int32_t(offset);
        cache->m_valid = 0;
        if (offset >= cache->m_size || !cache->m_wrapped)
            break;
        // Bytes read from wherever a failed seek left the handle would be
        // served as the wrong part of the file: end the read short instead.
        if (!cache->PlaceWrapped(int32_t(offset)))
            break;
        int32_t got = cache->m_wrapped->Read(cache->m_buffer.GetData(), m_bufferSize);
        cache->Advanced(int32_t(offset), got);
        // Never serve more than the size recorded at open.
        int64_t limit = int64_t(cache->m_size) - offset;
        cache->m_valid = int32_t(std::clamp<int64_t>(got, 0, limit));
        if (cache->m_valid == 0)
            break;
    }
    cache->m_position += copied;
    return copied;
}

int32_t Cache::Write(Handle* handle, const void* data, int32_t size)
{
    CacheHandle* cache = static_cast<CacheHandle*>(handle);
    if (!cache || !cache->m_wrapped)
        return 0;
    // Reads leave the wrapped handle after the last window: put it at this
    // handle's position before writing.
    if (!cache->PlaceWrapped(cache->m_position))
        return 0;
    int32_t written = cache->m_wrapped->Write(data, size);
    cache->Advanced(cache->m_position, written);
    if (written <= 0)
        return written < 0 ? 0 : written;
    cache->m_position += written;
    cache->m_size = std::max(cache->m_size, cache->m_position);
    // The window may hold the bytes just replaced.
    cache->m_valid = 0;
    return written;
}

} // namespace IO
} // namespace Bv
