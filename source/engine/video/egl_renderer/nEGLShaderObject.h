#pragma once
// One compiled stage of a program of the OpenGL back end.

#include <GL/gl.h>
#include <GL/glext.h>

#include "video/gpu_base/nGPUShaderObject.h"

class nEGLShaderObject : public nGPUShaderObject
{
public:
    nEGLShaderObject() = default;
    ~nEGLShaderObject() override;

    void Free() override;

    GLhandleARB GetHandle() const { return handle; }
    void SetHandle(GLhandleARB value) { handle = value; }

private:
    GLhandleARB handle = 0;
};
