/*
 * Implements every OpenGL call behind the GPU renderer's state and drawing interface. State enums
 * are mapped through small tables indexed by the enum value, and an out-of-range value leaves the
 * GL state untouched. The file creates GL-backed textures, shaders, FBOs, VBOs and display lists.
 * LoadExtensions must run with a context current, because it resolves entry points and then reads
 * the device limits that size attributeMarks. The renderer keeps the bound program, the index
 * buffer, the framebuffer name and each FBO's issued attachments, so redundant binds are skipped.
 * DrawPrimitives refuses to draw without a linked program.
 */
#include "video/egl_renderer/nEGLRenderer.h"

#include <SDL.h>

#include <GL/glext.h>

#include <algorithm>
#include <type_traits>

#include "core/nVariant.h"
#include "video/GLSLSource.h"
#include "video/egl_renderer/GLCheck.h"
#include "video/egl_renderer/GLEntryPoints.h"
#include "video/egl_renderer/nEGLDisplayList.h"
#include "video/egl_renderer/nEGLFBO.h"
#include "video/egl_renderer/nEGLRenderWindow.h"
#include "video/egl_renderer/nEGLShader.h"
#include "video/egl_renderer/nEGLShaderCompiler.h"
#include "video/egl_renderer/nEGLShaderObject.h"
#include "video/egl_renderer/nEGLTexture.h"
#include "video/egl_renderer/nEGLVBO.h"
#include "video/gpu_base/nGPUGeometry.h"
#include "video/nRenderResourceFactory.h"

namespace {

// Indexed by the GPU renderer's state words.
const GLenum kDepthFuncs[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Order follows nGPUBlendFactor; a factor past GL_ONE_MINUS_DST_ALPHA is rejected by Lookup.
const GLenum kBlendFactors[] = {GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                GL_ONE_MINUS_DST_ALPHA};
// Kind 0 draws lines and kind 1 draws triangles; any other kind is not drawn.
const GLenum kPrimitiveKinds[] = {GL_LINES, GL_TRIANGLES};
// BindRenderTarget hands the first count entries to DrawBuffers, so entry i must be attachment i.
const GLenum kDrawBuffers[nEGLRenderer::kMaxBoundColorAttachments] = {
    GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT, GL_COLOR_ATTACHMENT3_EXT};

struct StatusMessage
{
    GLenum status;
    const char* text;
};
// A status with no row here is logged by its number.
const StatusMessage kStatusMessages[] = {
    {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "FBO: Incomplete attachment.\n"},
    {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "FBO: Missing attachment.\n"},
    {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "FBO: Dimensions mismatch.\n"},
    {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "FBO: Incomplete draw buffer.\n"},
    {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "FBO: Incomplete read buffer.\n"},
    {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "FBO: Unsupported combination.\n"},
};

// N comes from the array type. For kDepthFuncs (N = 8), index 7 gives GL_ALWAYS and index 8
// returns false, leaving out unchanged.
template <size_t N>
bool Lookup(const GLenum (&table)[N], uint32_t index, GLenum& out)
{
    if (index >= N)
        return false;
    out = table[index];
    return true;
}

void Enable(GLenum capability, bool enable)
{
    if (enable)
        glEnable(capability);
    else
        glDisable(capability);
}

} // namespace

nEGLRenderer::nEGLRenderer()
{
    SetShaderCompiler(new nEGLShaderCompiler(this));
}

nEGLRenderer::~nEGLRenderer()
{
    // Device objects go while their context still exists.
    if (defaultWindow)
        AsWindow(defaultWindow)->MakeCurrent();
    grabTarget.Reset();
    Close();
}

nEGLRenderWindow* nEGLRenderer::AsWindow(nRenderWindow* window) const
{
    // Every window of this renderer is one of ours.
    return static_cast<nEGLRenderWindow*>(window);
}

int nEGLRenderer::OnRegistryMessage(nRegistryMessage message, nRegistry* sender, void* data)
{
    // Acts only when the VSync key was set and a context is current, since the swap interval
    // applies to the current context. The message is always forwarded to the base class.
    if (message == nRegistryMessageKeySet && data && *static_cast<const nString*>(data) == "VSync:Enable" &&
        SDL_GL_GetCurrentContext())
    {
        const bool vsync = registry.GetBool("VSync:Enable", false);
        if (SDL_GL_SetSwapInterval(vsync ? 1 : 0) != 0)
            Bv::Log::Warning(GLLog()) << "Swap interval " << (vsync ? 1 : 0) << " refused: " << SDL_GetError() << "\n";
    }
    return nGPURenderer::OnRegistryMessage(message, sender, data);
}

nRenderGeometry* nEGLRenderer::NewGeometry(const char* name)
{
    nRenderGeometry* geometry = nGPURenderer::NewGeometry(name);
    if (geometry)
    {
        // Dead entries are pruned on each creation, so the list holds no more than the live
        // geometries plus the new one.
        std::erase_if(geometries, [](const nWeakPtr<nRenderGeometry>& entry) { return !entry.IsAlive(); });
        geometries.emplace_back(geometry);
    }
    return geometry;
}

nRenderTexture* nEGLRenderer::NewTexture(const char* name)
{
    return new nEGLTexture(this, name);
}

nRenderShader* nEGLRenderer::NewShader(const char* name)
{
    return new nEGLShader(this, name);
}

nGPUFBO* nEGLRenderer::NewFBO()
{
    return new nEGLFBO(this);
}

nGPUVBO* nEGLRenderer::NewVBO()
{
    return new nEGLVBO(this);
}

nGPUDisplayList* nEGLRenderer::NewDisplayList()
{
    return new nEGLDisplayList(this);
}

nGPUShaderObject* nEGLRenderer::NewShaderObject()
{
    return new nEGLShaderObject();
}

bool nEGLRenderer::GenerateShaderSource(const nShader& program, nString& vertexText, nString& fragmentText)
{
    return GenerateGLSLSource(program, vertexText, fragmentText);
}

bool nEGLRenderer::LoadExtensions()
{
    if (!SDL_GL_GetCurrentContext())
    {
        errorText = "No OpenGL context is current.\n";
        return false;
    }
    // LoadGLEntryPoints fills errorText with the failure.
    if (!LoadGLEntryPoints(errorText))
        return false;
    errorText = "";
    // The limits use the entry points just loaded, so they are read only after loading succeeds.
    ReadDeviceLimits();
    return true;
}

void nEGLRenderer::ReadDeviceLimits()
{
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS_ARB, &attributes);
    // At least 8 locations: a device reporting 0, or a failed query, still yields 8 marks.
    attributeMarks.assign(size_t(std::max(attributes, 8)), 0);
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB, &units);
    textureUnits = std::max(units, 1);
    maxSampleLevel = ReadMaxSampleLevel();
}

int32_t nEGLRenderer::ReadMaxSampleLevel() const
{
    GLint samples = 0;
    if (GLEntryPoints.RenderbufferStorageMultisample)
        glGetIntegerv(GL_MAX_SAMPLES_EXT, &samples);
    // Without multisample storage, or on an unknown enum, samples stays 0 and the queued error is
    // cleared.
    DrainGLErrors();
    int32_t level = 0;
    // Level n means 2 << (n - 1) samples. With 8 samples: 2 <= 8 gives 1, 4 <= 8 gives 2, 8 <= 8
    // gives 3, and 16 > 8 stops at 3. The result is capped at kMaxMultisampleLevel.
    while (level < int32_t(nEGLTexture::kMaxMultisampleLevel) && (2 << level) <= samples)
        ++level;
    return level;
}

void nEGLRenderer::ReportMissingBlit()
{
    if (blitReported)
        return;
    blitReported = true;
    Bv::Log::Warning(GLLog()) << "Frame buffer copies are off: glBlitFramebufferEXT is missing.\n";
}

bool nEGLRenderer::GetCapability(nGPUCapability query, nVariant& out)
{
    switch (query)
    {
    case nGPUCapability::MultisampleTargets:
        // Multisampled targets need both multisample storage and a blit to resolve them.
        out.SetBool(GLEntryPoints.BlitFramebuffer && GLEntryPoints.RenderbufferStorageMultisample);
        return true;
    case nGPUCapability::MaxAnisotropy: {
        // Stays 1 if the anisotropy enum is unknown, because a failed query writes nothing; the
        // result is also floored at 1.
        GLint value = 1;
        glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        DrainGLErrors();
        out.SetInt(int(std::max(value, 1)));
        return true;
    }
    case nGPUCapability::MaxMultisampleLevel:
        out.SetInt(int(ReadMaxSampleLevel()));
        return true;
    case nGPUCapability::MaxTextureSize: {
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        DrainGLErrors();
        out.SetInt(int(size));
        // out is set even when the size is unknown, but the false return tells the caller not to
        // use it.
        return size > 0;
    }
    default:
        return false;
    }
}

void nEGLRenderer::SetPolygonMode(nGPUPolygonMode mode)
{
    // Any other mode issues no call and keeps the current GL state.
    if (mode == nGPUPolygonMode::Filled)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    else if (mode == nGPUPolygonMode::Wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    ZZ_GL_CHECK("SetPolygonMode");
}

void nEGLRenderer::SetCullFace(nGPUCullFace face)
{
    if (face == nGPUCullFace::Front)
        glCullFace(GL_FRONT);
    else if (face == nGPUCullFace::Back)
        glCullFace(GL_BACK);
    ZZ_GL_CHECK("SetCullFace");
}

void nEGLRenderer::EnableCulling(bool enable)
{
    Enable(GL_CULL_FACE, enable);
}

void nEGLRenderer::SetDepthFunc(nGPUDepthFunc function)
{
    GLenum value = GL_LESS;
    if (Lookup(kDepthFuncs, uint32_t(function), value))
        glDepthFunc(value);
    ZZ_GL_CHECK("SetDepthFunc");
}

void nEGLRenderer::EnableDepthTest(bool enable)
{
    Enable(GL_DEPTH_TEST, enable);
}

void nEGLRenderer::SetDepthMask(bool enable)
{
    glDepthMask(enable ? GL_TRUE : GL_FALSE);
}

void nEGLRenderer::SetBlendFunc(nGPUBlendFactor source, nGPUBlendFactor destination)
{
    GLenum from = GL_ONE;
    GLenum to = GL_ZERO;
    // Both factors must be in range; otherwise the blend function keeps its current values.
    if (Lookup(kBlendFactors, uint32_t(source), from) && Lookup(kBlendFactors, uint32_t(destination), to))
        glBlendFunc(from, to);
    ZZ_GL_CHECK("SetBlendFunc");
}

void nEGLRenderer::EnableBlend(bool enable)
{
    Enable(GL_BLEND, enable);
}

void nEGLRenderer::EnableAlphaToCoverage(bool enable)
{
    Enable(GL_SAMPLE_ALPHA_TO_COVERAGE_ARB, enable);
}

void nEGLRenderer::SetAlphaTest(bool enable, float threshold)
{
    Enable(GL_ALPHA_TEST, enable);
    // Fragments pass only when their alpha is strictly greater than threshold.
    if (enable)
        glAlphaFunc(GL_GREATER, threshold);
}

void nEGLRenderer::BindVertexBuffer(nGPUVBO* buffer, uint32_t)
{
    GLEntryPoints.BindBuffer(GL_ARRAY_BUFFER_ARB, buffer ? static_cast<nEGLVBO*>(buffer)->GetGLName() : 0);
}

void nEGLRenderer::BindIndexBuffer(nGPUVBO* buffer)
{
    // Remembered so DrawPrimitives can refuse an indexed draw that has neither a buffer nor a
    // pointer.
    boundIndexBuffer = buffer ? static_cast<nEGLVBO*>(buffer)->GetGLName() : 0;
    GLEntryPoints.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, boundIndexBuffer);
}

bool nEGLRenderer::BindShader(nGPUShader* program, nGPUShader* previous)
{
    // A program that failed to build yields 0 here.
    boundProgram = program ? static_cast<nEGLShader*>(program)->GetProgram() : 0;
    GLEntryPoints.UseProgramObject(boundProgram);
    enum : uint8_t
    {
        Untouched = 0,
        WasEnabled = 1,
        InUse = 2,
    };
    const int32_t count = int32_t(attributeMarks.size());
    // Example: the previous program uses locations 0 and 1, and the new one uses 1 and 2. The
    // marks become [Was, Was, Untouched], then 1 becomes InUse without a call and 2 is enabled.
    // The final loop disables only 0.
    std::fill(attributeMarks.begin(), attributeMarks.end(), Untouched);
    if (previous)
    {
        for (const nGPUShaderInput& input : previous->GetInputs(InputGroupVertex))
        {
            // Inputs with no location, or a location beyond the device's count, are ignored.
            const int32_t location = input.location ? input.location->value : -1;
            if (location >= 0 && location < count)
                attributeMarks[size_t(location)] = WasEnabled;
        }
    }
    if (program)
    {
        for (const nGPUShaderInput& input : program->GetInputs(InputGroupVertex))
        {
            const int32_t location = input.location ? input.location->value : -1;
            if (location < 0 || location >= count)
                continue;
            if (attributeMarks[size_t(location)] == Untouched)
                GLEntryPoints.EnableVertexAttribArray(GLuint(location));
            attributeMarks[size_t(location)] = InUse;
        }
    }
    for (int32_t location = 0; location < count; ++location)
        if (attributeMarks[size_t(location)] == WasEnabled)
            GLEntryPoints.DisableVertexAttribArray(GLuint(location));
    ZZ_GL_CHECK("BindShader");
    // A program that failed to build binds nothing, and what would be drawn
    // with it is not drawn (see DrawPrimitives): its effect stays inert.
    return !program || boundProgram != 0;
}

void nEGLRenderer::AttachTexture(GLenum attachment, nRenderTexture* texture)
{
    auto* glTexture = static_cast<nEGLTexture*>(texture);
    if (!glTexture)
        GLEntryPoints.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, 0, 0);
    else if (glTexture->IsRenderBuffer())
        GLEntryPoints.FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT,
                                              glTexture->GetGLName());
    else
        GLEntryPoints.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, glTexture->GetGLName(), 0);
}

void nEGLRenderer::BindRenderTarget(nGPUFBO* target)
{
    if (!target)
    {
        // The default framebuffer is rebound only when the cache says another one is bound, so the
        // cache must match the real binding.
        if (renderTargetCache != 0)
        {
            renderTargetCache = 0;
            GLEntryPoints.BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        }
        return;
    }
    auto* frameBuffer = static_cast<nEGLFBO*>(target);
    const GLuint name = frameBuffer->GetGLName();
    if (name != renderTargetCache)
    {
        renderTargetCache = name;
        GLEntryPoints.BindFramebuffer(GL_FRAMEBUFFER_EXT, name);
    }
    uint32_t count = target->GetColorCount();
    if (count > kMaxBoundColorAttachments)
    {
        Bv::Log::Error(GLLog()) << "A render target binds at most " << kMaxBoundColorAttachments
                                << " colour attachments, not " << count << ".\n";
        count = kMaxBoundColorAttachments;
    }
    // Attaching again what is attached still makes the device check the
    // whole frame buffer anew: a frame binds its composition target twice.
    static_assert(nEGLFBO::Attachments::kPoints == kMaxBoundColorAttachments + 1, "colour points and depth");
    // Snapshot of what the binding would issue. Colour slots use points 0..count-1, and the depth
    // attachment always uses point kMaxBoundColorAttachments. With count 2, i = 0 and 1 fill
    // points 0 and 1, and i = 2 fills point 4. The deletion count is included so that a reused
    // texture name still forces a re-attach.
    nEGLFBO::Attachments wanted;
    wanted.colorCount = count;
    wanted.deletions = textureDeletions;
    wanted.valid = name != 0;
    for (uint32_t i = 0; i <= count; ++i)
    {
        nRenderTexture* attached = i < count ? target->GetColorAttachment(i) : target->GetDepthAttachment();
        auto* texture = static_cast<nEGLTexture*>(attached);
        const uint32_t point = i < count ? i : kMaxBoundColorAttachments;
        wanted.names[point] = texture ? texture->GetGLName() : 0;
        wanted.renderBuffers[point] = texture && texture->IsRenderBuffer();
    }
    // An identical snapshot means the framebuffer already holds these attachments, so nothing is
    // issued.
    if (wanted == frameBuffer->issued)
        return;
    frameBuffer->issued = wanted;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (nRenderTexture* texture = target->GetColorAttachment(i))
            AttachTexture(GLenum(GL_COLOR_ATTACHMENT0_EXT + i), texture);
    }
    if (count > 0)
        GLEntryPoints.DrawBuffers(GLsizei(count), kDrawBuffers);
    else
        glDrawBuffer(GL_NONE);
    AttachTexture(GL_DEPTH_ATTACHMENT_EXT, target->GetDepthAttachment());
    ZZ_GL_CHECK("BindRenderTarget");
}

bool nEGLRenderer::CopyTargetToWindow(nGPUFBO* source)
{
    // Only colour attachment 0 is copied.
    auto* image = static_cast<nEGLTexture*>(source ? source->GetColorAttachment(0) : nullptr);
    // A render buffer would be resolved, where the rectangle samples nothing.
    if (!GLEntryPoints.BlitFramebuffer || !image || image->IsRenderBuffer() || image->GetGLName() == 0)
        return false;
    const GLuint name = static_cast<nEGLFBO*>(source)->GetGLName();
    if (name == 0)
        return false;
    // Its attachments as recorded, then the window as the draw target.
    BindRenderTarget(source);
    BindRenderTarget(nullptr);
    const GLint width = GLint(image->GetWidth());
    const GLint height = GLint(image->GetHeight());
    GLEntryPoints.BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, name);
    // The source and window rectangles are the same size, so the copy is one to one with no
    // scaling.
    GLEntryPoints.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Restores the read binding to 0, matching the cache.
    GLEntryPoints.BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, 0);
    ZZ_GL_CHECK("CopyTargetToWindow");
    return true;
}

bool nEGLRenderer::CheckRenderTargetStatus()
{
    // Checks whatever framebuffer is currently bound, so it belongs after BindRenderTarget.
    const GLenum status = GLEntryPoints.CheckFramebufferStatus(GL_FRAMEBUFFER_EXT);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
        return true;
    for (const StatusMessage& row : kStatusMessages)
    {
        if (row.status == status)
        {
            Bv::Log::Error(GLLog()) << row.text;
            return false;
        }
    }
    Bv::Log::Error(GLLog()) << "FBO: Frame buffer status: " << unsigned(status) << ".\n";
    return false;
}

void nEGLRenderer::DrawPrimitives(nGPUPrimitiveKind kind, uint32_t count, nGPUComponentType indexType,
                                  const void* indices)
{
    GLenum mode = GL_TRIANGLES;
    if (!Lookup(kPrimitiveKinds, uint32_t(kind), mode))
        return;
    const bool indexed = indexType != nGPUComponentType::None;
    // With no index buffer bound, indices is read as a client pointer and must not be null.
    if (indexed && !indices && boundIndexBuffer == 0)
    {
        // Offset 0 into no buffer would make the device read address 0.
        Bv::Log::Error(GLLog()) << "Indexed draw of " << count << " vertices without an index buffer.\n";
        return;
    }
    // Without a linked program the fixed pipeline would draw garbage.
    if (boundProgram == 0)
        return;
    if (indexed)
        glDrawElements(mode, GLsizei(count), nEGLShader::ComponentType(indexType), indices);
    else
        glDrawArrays(mode, 0, GLsizei(count));
    ZZ_GL_CHECK("DrawPrimitives");
}
