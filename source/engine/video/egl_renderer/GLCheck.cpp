#include "video/egl_renderer/GLCheck.h"

#include <GL/gl.h>

#include "core/nString.h"

namespace {

// A context holds one error flag per kind, fewer than eight in practice;
// anything beyond that is a context that stopped answering.
constexpr uint32_t kMaxErrorReads = 16;

} // namespace

uint32_t DrainGLErrors()
{
    uint32_t count = 0;
    while (count < kMaxErrorReads && glGetError() != GL_NO_ERROR)
        ++count;
    return count;
}

bool CheckGLErrors(const char* operation)
{
    bool clean = true;
    for (uint32_t i = 0; i < kMaxErrorReads; ++i)
    {
        GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        clean = false;
        Bv::Log::Error(GLLog()) << nString::Format("GL error 0x%04X in %s.\n", unsigned(error), operation);
    }
    return clean;
}
