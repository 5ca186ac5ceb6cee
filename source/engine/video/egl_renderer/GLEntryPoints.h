/*
 * Declares the GL function table as one X-macro list that expands twice. Here it becomes the typed
 * nGLEntryPoints members, and in the loader it becomes rows of member offset, names and required
 * flag, so an entry added to the list is both declared and loaded. Besides the table, this
 * declares the resolver type, the functions that set the resolver and load the table, and the
 * debug callback the loader installs. Callers use GLEntryPoints members rather than the names in
 * the list.
 */
#pragma once
// The OpenGL functions newer than 1.1, resolved at run time once per process
// through a resolver that tests can replace. Every entry is declared once, in
// ZZ_GL_ENTRY_POINTS: member, type, first and second candidate name, whether
// the renderer can run without it.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "core/nString.h"

// Each expander receives five arguments in this order and must accept all of them, even those it
// ignores. Four entries are optional (RenderbufferStorageMultisample, BlitFramebuffer,
// DrawElementsInstanced and DebugMessageCallback), so their members can stay null after a
// successful load and callers must test them first, as the frame-buffer blit does. GenerateMipmap
// falls back to its EXT name, GetShaderiv and GetProgramiv both fall back to
// glGetObjectParameterivARB, and DeleteShaderObject and DeleteProgramObject resolve the same
// glDeleteObjectARB.
#define ZZ_GL_ENTRY_POINTS(X)                                                                                    \
    X(ActiveTexture, PFNGLACTIVETEXTUREARBPROC, "glActiveTextureARB", nullptr, true)                             \
    X(GenerateMipmap, PFNGLGENERATEMIPMAPPROC, "glGenerateMipmap", "glGenerateMipmapEXT", true)                  \
    X(GenBuffers, PFNGLGENBUFFERSARBPROC, "glGenBuffersARB", nullptr, true)                                      \
    X(BindBuffer, PFNGLBINDBUFFERARBPROC, "glBindBufferARB", nullptr, true)                                      \
    X(BufferData, PFNGLBUFFERDATAARBPROC, "glBufferDataARB", nullptr, true)                                      \
    X(DeleteBuffers, PFNGLDELETEBUFFERSARBPROC, "glDeleteBuffersARB", nullptr, true)                             \
    X(MapBuffer, PFNGLMAPBUFFERARBPROC, "glMapBufferARB", nullptr, true)                                         \
    X(UnmapBuffer, PFNGLUNMAPBUFFERARBPROC, "glUnmapBufferARB", nullptr, true)                                   \
    X(BufferSubData, PFNGLBUFFERSUBDATAARBPROC, "glBufferSubDataARB", nullptr, true)                             \
    X(GenRenderbuffers, PFNGLGENRENDERBUFFERSEXTPROC, "glGenRenderbuffersEXT", nullptr, true)                    \
    X(BindRenderbuffer, PFNGLBINDRENDERBUFFEREXTPROC, "glBindRenderbufferEXT", nullptr, true)                    \
    X(RenderbufferStorage, PFNGLRENDERBUFFERSTORAGEEXTPROC, "glRenderbufferStorageEXT", nullptr, true)           \
    X(RenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC,                                \
      "glRenderbufferStorageMultisampleEXT", nullptr, false)                                                     \
    X(DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSEXTPROC, "glDeleteRenderbuffersEXT", nullptr, true)           \
    X(CreateShaderObject, PFNGLCREATESHADEROBJECTARBPROC, "glCreateShaderObjectARB", nullptr, true)              \
    X(ShaderSource, PFNGLSHADERSOURCEARBPROC, "glShaderSourceARB", nullptr, true)                                \
    X(CompileShader, PFNGLCOMPILESHADERARBPROC, "glCompileShaderARB", nullptr, true)                             \
    X(GetInfoLog, PFNGLGETINFOLOGARBPROC, "glGetInfoLogARB", nullptr, true)                                      \
    X(GetShaderiv, PFNGLGETSHADERIVPROC, "glGetShaderiv", "glGetObjectParameterivARB", true)                     \
    X(AttachObject, PFNGLATTACHOBJECTARBPROC, "glAttachObjectARB", nullptr, true)                                \
    X(DetachObject, PFNGLDETACHOBJECTARBPROC, "glDetachObjectARB", nullptr, true)                                \
    X(DeleteShaderObject, PFNGLDELETEOBJECTARBPROC, "glDeleteObjectARB", nullptr, true)                          \
    X(CreateProgramObject, PFNGLCREATEPROGRAMOBJECTARBPROC, "glCreateProgramObjectARB", nullptr, true)           \
    X(LinkProgram, PFNGLLINKPROGRAMARBPROC, "glLinkProgramARB", nullptr, true)                                   \
    X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC, "glGetProgramInfoLog", nullptr, true)                       \
    X(GetProgramiv, PFNGLGETPROGRAMIVPROC, "glGetProgramiv", "glGetObjectParameterivARB", true)                  \
    X(UseProgramObject, PFNGLUSEPROGRAMOBJECTARBPROC, "glUseProgramObjectARB", nullptr, true)                    \
    X(DeleteProgramObject, PFNGLDELETEOBJECTARBPROC, "glDeleteObjectARB", nullptr, true)                         \
    X(GetAttribLocation, PFNGLGETATTRIBLOCATIONARBPROC, "glGetAttribLocationARB", nullptr, true)                 \
    X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYARBPROC, "glEnableVertexAttribArrayARB", nullptr,     \
      true)                                                                                                      \
    X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERARBPROC, "glVertexAttribPointerARB", nullptr, true)           \
    X(DisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, "glDisableVertexAttribArrayARB", nullptr,  \
      true)                                                                                                      \
    X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONARBPROC, "glGetUniformLocationARB", nullptr, true)              \
    X(Uniform1i, PFNGLUNIFORM1IARBPROC, "glUniform1iARB", nullptr, true)                                         \
    X(Uniform1iv, PFNGLUNIFORM1IVARBPROC, "glUniform1ivARB", nullptr, true)                                      \
    X(Uniform2i, PFNGLUNIFORM2IARBPROC, "glUniform2iARB", nullptr, true)                                         \
    X(Uniform2iv, PFNGLUNIFORM2IVARBPROC, "glUniform2ivARB", nullptr, true)                                      \
    X(Uniform1f, PFNGLUNIFORM1FARBPROC, "glUniform1fARB", nullptr, true)                                         \
    X(Uniform1fv, PFNGLUNIFORM1FVARBPROC, "glUniform1fvARB", nullptr, true)                                      \
    X(Uniform2f, PFNGLUNIFORM2FARBPROC, "glUniform2fARB", nullptr, true)                                         \
    X(Uniform2fv, PFNGLUNIFORM2FVARBPROC, "glUniform2fvARB", nullptr, true)                                      \
    X(Uniform3f, PFNGLUNIFORM3FARBPROC, "glUniform3fARB", nullptr, true)                                         \
    X(Uniform3fv, PFNGLUNIFORM3FVARBPROC, "glUniform3fvARB", nullptr, true)                                      \
    X(Uniform4f, PFNGLUNIFORM4FARBPROC, "glUniform4fARB", nullptr, true)                                         \
    X(Uniform4fv, PFNGLUNIFORM4FVARBPROC, "glUniform4fvARB", nullptr, true)                                      \
    X(UniformMatrix3fv, PFNGLUNIFORMMATRIX3FVARBPROC, "glUniformMatrix3fvARB", nullptr, true)                    \
    X(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVARBPROC, "glUniformMatrix4fvARB", nullptr, true)                    \
    X(GenFramebuffers, PFNGLGENFRAMEBUFFERSEXTPROC, "glGenFramebuffersEXT", nullptr, true)                       \
    X(BindFramebuffer, PFNGLBINDFRAMEBUFFEREXTPROC, "glBindFramebufferEXT", nullptr, true)                       \
    X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSEXTPROC, "glDeleteFramebuffersEXT", nullptr, true)              \
    X(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, "glFramebufferTexture2DEXT", nullptr, true)        \
    X(FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, "glFramebufferRenderbufferEXT", nullptr,     \
      true)                                                                                                      \
    X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, "glCheckFramebufferStatusEXT", nullptr, true)  \
    X(BlitFramebuffer, PFNGLBLITFRAMEBUFFEREXTPROC, "glBlitFramebufferEXT", nullptr, false)                      \
    X(DrawBuffers, PFNGLDRAWBUFFERSARBPROC, "glDrawBuffersARB", nullptr, true)                                   \
    X(CompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DARBPROC, "glCompressedTexImage2DARB", nullptr, true)        \
    X(DrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDEXTPROC, "glDrawElementsInstancedEXT", nullptr, false)    \
    X(DebugMessageCallback, PFNGLDEBUGMESSAGECALLBACKARBPROC, "glDebugMessageCallbackARB", nullptr, false)

// One pointer per entry, null until resolved.
struct nGLEntryPoints
{
// Each member starts null, so a table that was never loaded, or a name that neither candidate
// found, reads as null rather than garbage. Every list entry yields exactly one member, named by
// its first argument.
#define ZZ_GL_ENTRY_MEMBER(member, type, first, second, required) type member = nullptr;
    // Members appear in list order, but the loader finds them by offsetof, so reordering the list
    // moves nothing it relies on.
    ZZ_GL_ENTRY_POINTS(ZZ_GL_ENTRY_MEMBER)
#undef ZZ_GL_ENTRY_MEMBER
};

// The process-wide table: every renderer of the process shares it.
extern nGLEntryPoints GLEntryPoints;

// Finds one function by name; null when the driver has none.
using nGLProcResolver = void* (*)(const char* name);

// Resolution goes through resolver from now on (null: SDL_GL_GetProcAddress);
// the next load resolves every entry again.
void SetGLProcResolver(nGLProcResolver resolver);

// Resolves every entry unless an earlier load succeeded. On success returns
// true and installs the debug message callback when there is one. Otherwise
// writes the list of missing required names into errorText and returns false;
// the next call tries again and reports the missing names again.
bool LoadGLEntryPoints(nString& errorText);

// The callback installed with glDebugMessageCallbackARB.
void GLAPIENTRY GLDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                               const GLchar* message, const void* user);
