#pragma once
// Compiles stage objects and links programs through the ARB shader-object
// entry points, logging the driver's whole info log on failure.

#include <GL/gl.h>
#include <GL/glext.h>

#include "video/gpu_base/nIGPUShaderCompiler.h"

class nEGLShaderCompiler : public nIGPUShaderCompiler
{
public:
    explicit nEGLShaderCompiler(nGPURenderer* renderer) : nIGPUShaderCompiler(renderer) {}

    // Both stage objects of program must be compiled; the previous program
    // is deleted first.
    bool Link(const nShader& source, nGPUShader& program) override;
    bool Compile(const char* text, nGPUShaderObject& object, nGPUShaderStage stage, const char* shaderName,
                 nString* errors) override;

    // The whole info log of a shader object or a program, trailing line
    // feeds removed.
    static nString ReadInfoLog(GLhandleARB object, bool program);
};
