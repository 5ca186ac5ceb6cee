#pragma once
// A buffer object holding indices or vertices on the device.

#include <cstdint>

class nGPURenderer;

enum class nGPUBufferKind : uint32_t
{
    Index = 0,
    Vertex = 1,
    // Keeps the kind the buffer had.
    Keep = 2,
};

enum class nGPUBufferUsage : uint32_t
{
    Static = 0,
    Stream = 1,
    Keep = 2,
};

class nGPUVBO
{
public:
    explicit nGPUVBO(nGPURenderer* renderer) : renderer(renderer) {}
    virtual ~nGPUVBO() = default;
    nGPUVBO(const nGPUVBO&) = delete;
    nGPUVBO& operator=(const nGPUVBO&) = delete;

    virtual uint32_t GetSize() const = 0;
    // Write-only view of the whole buffer, null on failure.
    virtual void* Map() = 0;
    virtual void Unmap() = 0;
    // size 0 or the whole size re-specifies the buffer from data.
    virtual bool Update(const void* data, uint32_t offset, uint32_t size) = 0;
    // Create, Map, copy, Unmap; false when Create or Map fails.
    virtual bool Upload(const void* source, uint32_t length, nGPUBufferKind kind, nGPUBufferUsage usage);
    // Allocates size bytes with no contents, replacing what the buffer held.
    virtual bool Create(uint32_t size, nGPUBufferKind kind, nGPUBufferUsage usage) = 0;
    virtual void Free() = 0;

    nGPURenderer* GetRenderer() const { return renderer; }

protected:
    // Borrowed: the renderer that made the buffer outlives it.
    nGPURenderer* renderer;
};
