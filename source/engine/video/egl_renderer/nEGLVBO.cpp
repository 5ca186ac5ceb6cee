/*
 * Wraps one OpenGL buffer object: Create makes the name, picks target and usage and allocates
 * uninitialized storage, and Update, Map and Upload then fill it. Map, Unmap and Update do nothing
 * while no name exists. Target and usage outlive Free, so a later Create with an unknown kind or
 * usage reuses them.
 */
#include "video/egl_renderer/nEGLVBO.h"

#include <GL/glext.h>

#include "video/egl_renderer/GLCheck.h"
#include "video/egl_renderer/GLEntryPoints.h"

nEGLVBO::~nEGLVBO()
{
    Free();
}

bool nEGLVBO::Create(uint32_t newSize, nGPUBufferKind kind, nGPUBufferUsage newUsage)
{
    Free();
    GLEntryPoints.GenBuffers(1, &glName);
    if (glName == 0)
        return false;
    // Index gets the element target; Vertex, or any kind when no target is set yet, the array
    // target; otherwise the old target stays.
    if (kind == nGPUBufferKind::Index)
        target = GL_ELEMENT_ARRAY_BUFFER_ARB;
    else if (kind == nGPUBufferKind::Vertex || target == 0)
        target = GL_ARRAY_BUFFER_ARB;
    if (newUsage == nGPUBufferUsage::Static)
        usage = GL_STATIC_DRAW_ARB;
    else if (newUsage == nGPUBufferUsage::Stream || usage == 0)
        usage = GL_STREAM_DRAW_ARB;
    size = newSize;
    GLEntryPoints.BindBuffer(target, glName);
    GLEntryPoints.BufferData(target, GLsizeiptrARB(size), nullptr, usage);
    ZZ_GL_CHECK("Create buffer");
    return true;
}

void* nEGLVBO::Map()
{
    if (glName == 0)
        return nullptr;
    GLEntryPoints.BindBuffer(target, glName);
    void* mapped = GLEntryPoints.MapBuffer(target, GL_WRITE_ONLY_ARB);
    ZZ_GL_CHECK("Map buffer");
    return mapped;
}

void nEGLVBO::Unmap()
{
    if (glName == 0)
        return;
    GLEntryPoints.BindBuffer(target, glName);
    GLEntryPoints.UnmapBuffer(target);
    ZZ_GL_CHECK("Unmap buffer");
}

bool nEGLVBO::Update(const void* data, uint32_t offset, uint32_t length)
{
    if (glName == 0)
        return false;
    // Only partial ranges are checked, in 64 bits so the sum cannot wrap: size 100, offset 90,
    // length 20 gives 110 and is refused. Length 0 or the full size rewrites the whole buffer from
    // data, whatever the offset.
    if (length != 0 && length != size && uint64_t(offset) + length > size)
    {
        Bv::Log::Error(GLLog()) << "Buffer update of " << length << " bytes at " << offset << " leaves the " << size
                                << "-byte buffer.\n";
        return false;
    }
    GLEntryPoints.BindBuffer(target, glName);
    if (length == 0 || length == size)
        GLEntryPoints.BufferData(target, GLsizeiptrARB(size), data, usage);
    else
        GLEntryPoints.BufferSubData(target, GLintptrARB(offset), GLsizeiptrARB(length), data);
    GLEntryPoints.BindBuffer(target, 0);
    ZZ_GL_CHECK("Update buffer");
    return true;
}

bool nEGLVBO::Upload(const void* source, uint32_t length, nGPUBufferKind kind, nGPUBufferUsage newUsage)
{
    if (glName != 0 && length == size)
        return Update(source, 0, length);
    return nGPUVBO::Upload(source, length, kind, newUsage);
}

void nEGLVBO::Free()
{
    if (glName != 0)
    {
        GLEntryPoints.DeleteBuffers(1, &glName);
        ZZ_GL_CHECK("Free buffer");
    }
    glName = 0;
    size = 0;
}
