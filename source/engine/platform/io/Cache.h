#pragma once

#include <cstdint>

#include "core/nArray.h"
#include "core/nAutoPtr.h"
#include "core/nSharedPtr.h"
#include "platform/io/Base.h"
#include "platform/io/Handle.h"

namespace Bv {
namespace IO {

// Wraps another driver and serves reads from one buffer window per open
// file: over the network driver every wrapped read is a round trip.
class Cache : public Base
{
public:
    static constexpr int32_t kBufferSize = 16384;

    // Retains the wrapped driver for the cache's lifetime.
    explicit Cache(Base* wrapped);
    ~Cache() override = default;

    int32_t GetBufferSize() const { return m_bufferSize; }
    Base* GetWrapped() const { return m_wrapped.Get(); }

    int32_t GetCapabilities() override;
    Handle* Open(const char* path, OpenMode mode) override;
    void Close(Handle* handle) override;
    bool Delete(const char* path) override;
    int32_t Tell(Handle* handle) override;
    int32_t Seek(Handle* handle, int32_t offset, SeekOrigin origin) override;
    int32_t Read(Handle* handle, void* buffer, int32_t size) override;
    int32_t Write(Handle* handle, const void* data, int32_t size) override;

private:
    nSharedPtr<Base> m_wrapped;
    int32_t m_bufferSize = kBufferSize;
};

// An open file of the cache: the wrapped handle and the current window.
class CacheHandle : public Handle
{
public:
    CacheHandle(Cache* driver, Handle* wrapped) : Handle(driver), m_wrapped(wrapped) {}
    ~CacheHandle() override;

    // The size recorded at open (grown by writes through this handle); 0
    // once the cache is gone, like every inert handle.
    int32_t GetSize() override { return IsDriverAlive() ? m_size : 0; }
    Handle* GetWrapped() const { return m_wrapped; }

private:
    friend class Cache;

    // The wrapped driver's handle, ours whether or not the cache still exists.
    nAutoPtr<Handle> m_wrapped;
    int32_t m_size = 0;
    int32_t m_position = 0;
    nArray<char> m_buffer;
    int32_t m_bufferOffset = 0;
    int32_t m_valid = 0;
    // Where the wrapped handle stands, or -1 when unknown. A fresh handle
    // stands at 0, and its size question puts it back there.
    int64_t m_wrappedPosition = 0;

    // Moves the wrapped handle to offset unless it is there already: over
    // the network every seek is a round trip. False when the seek failed.
    bool PlaceWrapped(int32_t offset);
    // Records where a wrapped read or write of count bytes from offset left
    // the handle.
    void Advanced(int32_t offset, int32_t count);
};

} // namespace IO
} // namespace Bv
