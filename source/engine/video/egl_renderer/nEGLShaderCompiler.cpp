/*
 * Compiles stage source text into stage objects and links an nEGLShader's two stages into a
 * program through the ARB shader-object entry points. Compile replaces any earlier handle of the
 * stage object and frees the new one again on failure, so a nonzero handle marks a stage that
 * compiled. Link relies on this to refuse a program with a missing stage. After a successful link
 * both stages are detached and freed, so relinking needs both stages compiled again. ReadInfoLog
 * supplies the driver's messages on both paths.
 */
#include "video/egl_renderer/nEGLShaderCompiler.h"

#include <vector>

#include "video/egl_renderer/GLCheck.h"
#include "video/egl_renderer/GLEntryPoints.h"
#include "video/egl_renderer/nEGLShader.h"
#include "video/egl_renderer/nEGLShaderObject.h"

// The buffer gets one extra zero byte so the text always ends, even if the driver fills all length
// bytes. For example, a written "err\n\n" of 5 bytes comes back as "err".
nString nEGLShaderCompiler::ReadInfoLog(GLhandleARB object, bool program)
{
    GLint length = 0;
    if (program)
        GLEntryPoints.GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        GLEntryPoints.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return nString();
    std::vector<char> text(size_t(length) + 1, '\0');
    GLsizei written = 0;
    if (program)
        GLEntryPoints.GetProgramInfoLog(object, length, &written, text.data());
    else
        GLEntryPoints.GetInfoLog(object, length, &written, text.data());
    // A written count outside 1..length is treated as 0 and yields an empty text.
    size_t end = size_t(written > 0 && written <= length ? written : 0);
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == '\0'))
        --end;
    text[end] = '\0';
    return nString(text.data());
}

// The shader name argument is unused. errors receives the log only when compilation fails.
bool nEGLShaderCompiler::Compile(const char* text, nGPUShaderObject& object, nGPUShaderStage stage, const char*,
                                 nString* errors)
{
    auto& stageObject = static_cast<nEGLShaderObject&>(object);
    stageObject.Free();
    const bool vertex = stage == nGPUShaderStage::Vertex;
    GLhandleARB handle = GLEntryPoints.CreateShaderObject(vertex ? GL_VERTEX_SHADER_ARB : GL_FRAGMENT_SHADER_ARB);
    // When creation fails, the method returns false without a log line and leaves errors
    // unchanged.
    if (handle == 0)
        return false;
    stageObject.SetHandle(handle);
    // A null text is compiled as an empty source.
    const GLcharARB* source = text ? text : "";
    GLEntryPoints.ShaderSource(handle, 1, &source, nullptr);
    GLEntryPoints.CompileShader(handle);
    GLint status = 0;
    GLEntryPoints.GetShaderiv(handle, GL_COMPILE_STATUS, &status);
    if (status == 0)
    {
        nString log = ReadInfoLog(handle, false);
        Bv::Log::Error(GLLog()) << "Shader object compilation error (" << (vertex ? "Vertex" : "Fragment") << ").\n";
        Bv::Log::Error(GLLog()) << log << "\n";
        if (errors)
            *errors = log;
        // Freeing leaves handle 0, which Link takes to mean the stage did not compile.
        stageObject.Free();
    }
    ZZ_GL_CHECK("Compile");
    return status == GL_TRUE;
}

bool nEGLShaderCompiler::Link(const nShader&, nGPUShader& program)
{
    auto& shader = static_cast<nEGLShader&>(program);
    // The old program is deleted first, so every failure below leaves the shader with program 0.
    shader.DeleteProgram();
    auto* vertex = static_cast<nEGLShaderObject*>(shader.vertexObject.Get());
    auto* fragment = static_cast<nEGLShaderObject*>(shader.fragmentObject.Get());
    if (!vertex || !fragment || vertex->GetHandle() == 0 || fragment->GetHandle() == 0)
    {
        Bv::Log::Error(GLLog()) << "EGL shader link error.\n";
        GLLog() << "A stage did not compile.\n";
        return false;
    }
    GLhandleARB handle = GLEntryPoints.CreateProgramObject();
    if (handle == 0)
        return false;
    GLEntryPoints.AttachObject(handle, vertex->GetHandle());
    GLEntryPoints.AttachObject(handle, fragment->GetHandle());
    GLEntryPoints.LinkProgram(handle);
    GLint status = 0;
    GLEntryPoints.GetProgramiv(handle, GL_LINK_STATUS, &status);
    if (status != 0)
    {
        shader.SetProgram(handle);
        // A linked program no longer needs its stages, and the driver keeps
        // each stage's compiled form while the object lives (some 80 KB a
        // program on Mesa): a rebuild compiles new ones anyway.
        GLEntryPoints.DetachObject(handle, vertex->GetHandle());
        GLEntryPoints.DetachObject(handle, fragment->GetHandle());
        vertex->Free();
        fragment->Free();
        GLLog() << "[V] EGL shader linked successfully at id " << handle << ".\n";
        ZZ_GL_CHECK("Link");
        return true;
    }
    // The failed program object is deleted. The stage objects stay compiled and attached to the
    // shader, ready for another link.
    nString log = ReadInfoLog(handle, true);
    Bv::Log::Error(GLLog()) << "EGL shader link error.\n";
    GLLog() << log << "\n";
    GLEntryPoints.DeleteProgramObject(handle);
    ZZ_GL_CHECK("Link");
    return false;
}
