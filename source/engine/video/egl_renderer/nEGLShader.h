#pragma once
// A program of the OpenGL back end: the linked program object and the
// operations that feed its inputs.

#include <GL/gl.h>
#include <GL/glext.h>

#include "video/gpu_base/nGPUShader.h"

class nEGLRenderer;

class nEGLShader : public nGPUShader
{
public:
    nEGLShader(nEGLRenderer* renderer, const char* name);
    ~nEGLShader() override;

    void Commit() override {}
    bool ResolveInputLocation(const char* name, nGPUShaderInputLocation& location, int32_t kind) override;
    void SetAttributePointer(const nGPUShaderInputLocation& location, uint32_t components, nGPUComponentType type,
                             bool normalized, uint32_t stride, const void* data) override;
    void SetUniformInt(const nGPUShaderInputLocation& location, const int32_t* values, uint32_t count) override;
    void SetUniformFloat(const nGPUShaderInputLocation& location, const float* values, uint32_t components) override;
    void SetUniformMatrix4(const nGPUShaderInputLocation& location, const float* values, uint32_t count) override;
    void SetUniformMatrix3(const nGPUShaderInputLocation& location, const float* values, uint32_t count) override;
    // Units beyond the device's texture units are refused with a log line.
    void BindTexture(const nGPUShaderInputLocation& location, nRenderTexture* texture, int32_t unit) override;
    void Free() override;

    GLhandleARB GetProgram() const { return program; }
    void SetProgram(GLhandleARB handle) { program = handle; }
    // Detaches the stages and deletes the program object, keeping the stages.
    void DeleteProgram();
    // After a context change: the handle belonged to the dead context.
    void ForgetProgram() { program = 0; }

    // The device value of a component type (BYTE ... FLOAT).
    static GLenum ComponentType(nGPUComponentType type);

private:
    GLhandleARB program = 0;
};
