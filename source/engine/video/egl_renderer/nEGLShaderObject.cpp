/*
 * Deletes a compiled stage's handle only when it is nonzero and DeleteShaderObject is loaded, then
 * zeroes it.
 */
#include "video/egl_renderer/nEGLShaderObject.h"

#include "video/egl_renderer/GLEntryPoints.h"

nEGLShaderObject::~nEGLShaderObject()
{
    Free();
}

void nEGLShaderObject::Free()
{
    if (handle != 0 && GLEntryPoints.DeleteShaderObject)
        GLEntryPoints.DeleteShaderObject(handle);
    handle = 0;
}
