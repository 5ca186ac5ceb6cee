/*
 * Implements the OpenGL program wrapper: it resolves uniform and attribute locations on the linked
 * program, sets vertex attribute pointers and uniform values through the GLEntryPoints table,
 * binds textures to units, and deletes the program object. None of the setters makes the program
 * current, and Commit does nothing, so callers must have the program in use before they set
 * uniforms. A location is a plain int, and -1 means not found; a uniform call with -1 is ignored
 * by GL. Free deletes the program and then drops both stage objects.
 */
#include "video/egl_renderer/nEGLShader.h"

#include <cstring>

#include "video/egl_renderer/GLCheck.h"
#include "video/egl_renderer/GLEntryPoints.h"
#include "video/egl_renderer/nEGLRenderer.h"
#include "video/egl_renderer/nEGLShaderObject.h"
#include "video/egl_renderer/nEGLTexture.h"

namespace {

// The kind values ResolveInputLocation accepts; any other kind leaves the location at -1.
enum : int32_t
{
    KindUniform = 1,
    KindAttribute = 2,
};

void LogUnsupportedCount(uint32_t count)
{
    Bv::Log::Warning(GLLog()) << "Unsupported element count '" << count << "'.\n";
}

GLhandleARB HandleOf(nGPUShaderObject* object)
{
    return object ? static_cast<nEGLShaderObject*>(object)->GetHandle() : 0;
}

} // namespace

// Looks the type up by its numeric value, and a value past the table falls back to GL_FLOAT. For
// example, 3 gives GL_UNSIGNED_SHORT and 9 gives GL_FLOAT; the last two entries both map to
// GL_FLOAT.
GLenum nEGLShader::ComponentType(nGPUComponentType type)
{
    static const GLenum kTypes[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_FLOAT, GL_FLOAT};
    const uint32_t index = uint32_t(type);
    return index < sizeof(kTypes) / sizeof(kTypes[0]) ? kTypes[index] : GL_FLOAT;
}

nEGLShader::nEGLShader(nEGLRenderer* renderer, const char* name) : nGPUShader(renderer, name) {}

nEGLShader::~nEGLShader()
{
    Free();
}

// Returns false when there is no linked program, the name is null, the kind is unknown, or GL
// reports -1 because the name is absent or unused.
bool nEGLShader::ResolveInputLocation(const char* name, nGPUShaderInputLocation& location, int32_t kind)
{
    location.value = -1;
    if (program != 0 && name)
    {
        if (kind == KindUniform)
            location.value = GLEntryPoints.GetUniformLocation(program, name);
        else if (kind == KindAttribute)
            location.value = GLEntryPoints.GetAttribLocation(program, name);
    }
    return location.value != -1;
}

// A negative location is ignored. A count of 0 components disables the attribute array; this
// method never enables it.
void nEGLShader::SetAttributePointer(const nGPUShaderInputLocation& location, uint32_t components,
                                     nGPUComponentType type, bool normalized, uint32_t stride, const void* data)
{
    if (location.value < 0)
        return;
    if (components == 0)
        GLEntryPoints.DisableVertexAttribArray(GLuint(location.value));
    else
        GLEntryPoints.VertexAttribPointer(GLuint(location.value), GLint(components), ComponentType(type),
                                          normalized ? GL_TRUE : GL_FALSE, GLsizei(stride), data);
    ZZ_GL_CHECK("SetAttributePointer");
}

// Only counts 1 and 2 are sent, each as one ivec; any other count is logged and nothing is sent.
void nEGLShader::SetUniformInt(const nGPUShaderInputLocation& location, const int32_t* values, uint32_t count)
{
    if (count == 1)
        GLEntryPoints.Uniform1iv(location.value, 1, values);
    else if (count == 2)
        GLEntryPoints.Uniform2iv(location.value, 1, values);
    else
        LogUnsupportedCount(count);
    ZZ_GL_CHECK("SetUniformInt");
}

// Sends one float vector of 1 to 4 components; any other width is logged and dropped.
void nEGLShader::SetUniformFloat(const nGPUShaderInputLocation& location, const float* values, uint32_t components)
{
    switch (components)
    {
    case 1:
        GLEntryPoints.Uniform1fv(location.value, 1, values);
        break;
    case 2:
        GLEntryPoints.Uniform2fv(location.value, 1, values);
        break;
    case 3:
        GLEntryPoints.Uniform3fv(location.value, 1, values);
        break;
    case 4:
        GLEntryPoints.Uniform4fv(location.value, 1, values);
        break;
    default:
        LogUnsupportedCount(components);
        break;
    }
    ZZ_GL_CHECK("SetUniformFloat");
}

// Sends count matrices of 16 floats each. GL_TRUE makes GL transpose them on upload.
void nEGLShader::SetUniformMatrix4(const nGPUShaderInputLocation& location, const float* values, uint32_t count)
{
    // The engine's matrices are row-major.
    GLEntryPoints.UniformMatrix4fv(location.value, GLsizei(count), GL_TRUE, values);
    ZZ_GL_CHECK("SetUniformMatrix4");
}

// Works the same way as the 4x4 form, with 9 floats per matrix.
void nEGLShader::SetUniformMatrix3(const nGPUShaderInputLocation& location, const float* values, uint32_t count)
{
    GLEntryPoints.UniformMatrix3fv(location.value, GLsizei(count), GL_TRUE, values);
    ZZ_GL_CHECK("SetUniformMatrix3");
}

// Without an owner renderer the unit count is 0, so every unit is refused. Render-buffer textures
// are refused because they cannot be sampled. The active texture unit stays changed after the call
// returns.
void nEGLShader::BindTexture(const nGPUShaderInputLocation& location, nRenderTexture* texture, int32_t unit)
{
    auto* owner = static_cast<nEGLRenderer*>(renderer);
    const int32_t units = owner ? owner->GetTextureUnitCount() : 0;
    if (unit < 0 || unit >= units)
    {
        Bv::Log::Error(GLLog()) << "Texture unit " << unit << " is beyond the device's " << units << " units.\n";
        return;
    }
    auto* glTexture = static_cast<nEGLTexture*>(texture);
    if (glTexture && glTexture->IsRenderBuffer())
    {
        Bv::Log::Error(GLLog()) << "Multisampled texture '" << glTexture->GetName() << "' cannot be sampled.\n";
        return;
    }
    GLEntryPoints.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    if (glTexture)
    {
        // The LOD bias is applied after binding because ApplyLodBias sets a parameter on the
        // texture bound at its target.
        glBindTexture(glTexture->GetTarget(), glTexture->GetGLName());
        glTexture->ApplyLodBias();
    }
    else
        glBindTexture(GL_TEXTURE_2D, 0);
    GLEntryPoints.Uniform1i(location.value, unit);
    ZZ_GL_CHECK("BindTexture");
}

// Detaches both stages before deleting, so the stage objects stay valid for a relink. Does nothing
// when no program exists.
void nEGLShader::DeleteProgram()
{
    if (program == 0)
        return;
    if (HandleOf(vertexObject))
        GLEntryPoints.DetachObject(program, HandleOf(vertexObject));
    if (HandleOf(fragmentObject))
        GLEntryPoints.DetachObject(program, HandleOf(fragmentObject));
    GLEntryPoints.DeleteProgramObject(program);
    program = 0;
}

void nEGLShader::Free()
{
    DeleteProgram();
    vertexObject.Reset();
    fragmentObject.Reset();
}
