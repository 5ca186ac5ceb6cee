#pragma once
// A buffer object of the OpenGL back end.

#include <GL/gl.h>

#include <cstdint>

#include "video/gpu_base/nGPUVBO.h"

class nEGLVBO : public nGPUVBO
{
public:
    explicit nEGLVBO(nGPURenderer* renderer) : nGPUVBO(renderer) {}
    ~nEGLVBO() override;

    uint32_t GetSize() const override { return size; }
    void* Map() override;
    void Unmap() override;
    // A range that leaves the buffer is refused with a log line.
    bool Update(const void* data, uint32_t offset, uint32_t size) override;
    // Keeps the buffer, its target and usage when the length is unchanged.
    bool Upload(const void* source, uint32_t length, nGPUBufferKind kind, nGPUBufferUsage usage) override;
    bool Create(uint32_t size, nGPUBufferKind kind, nGPUBufferUsage usage) override;
    void Free() override;

    GLuint GetGLName() const { return glName; }
    GLenum GetTarget() const { return target; }
    GLenum GetUsage() const { return usage; }
    // After a context change: the name belonged to the dead context.
    void ForgetGLName()
    {
        glName = 0;
        size = 0;
    }

private:
    GLuint glName = 0;
    GLenum target = 0;
    GLenum usage = 0;
    uint32_t size = 0;
};
