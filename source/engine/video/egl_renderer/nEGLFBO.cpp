/*
 * Gives the back end's render targets an OpenGL frame-buffer name, created on demand and deleted
 * with the object, and copies or reads pixels from them through the owning nEGLRenderer. Blit and
 * ReadPixels bind through the renderer, then restore the binding remembered in its render-target
 * cache, on the device and in the cache. Making or freeing a name clears the issued attachment
 * record.
 */
#include "video/egl_renderer/nEGLFBO.h"

#include <GL/glext.h>

#include "video/egl_renderer/GLCheck.h"
#include "video/egl_renderer/GLEntryPoints.h"
#include "video/egl_renderer/nEGLRenderer.h"

nEGLFBO::nEGLFBO(nEGLRenderer* renderer) : nGPUFBO(renderer) {}

nEGLFBO::~nEGLFBO()
{
    Free();
}

nEGLRenderer* nEGLFBO::GetEGLRenderer() const
{
    // Only the OpenGL renderer makes these objects.
    return static_cast<nEGLRenderer*>(renderer);
}

// An invalid record on either side never matches, not even itself, so a record cleared by Create,
// Free or ForgetGLName never compares equal to anything.
bool nEGLFBO::Attachments::operator==(const Attachments& other) const
{
    if (!valid || !other.valid || colorCount != other.colorCount || deletions != other.deletions)
        return false;
    for (uint32_t i = 0; i < kPoints; ++i)
        if (names[i] != other.names[i] || renderBuffers[i] != other.renderBuffers[i])
            return false;
    return true;
}

bool nEGLFBO::Create()
{
    // Repeated calls keep the existing name; a fresh name clears the issued record because nothing
    // is attached to it yet.
    if (glName == 0)
    {
        GLEntryPoints.GenFramebuffers(1, &glName);
        issued.valid = false;
    }
    return glName != 0;
}

void nEGLFBO::Free()
{
    if (glName == 0)
        return;
    nEGLRenderer* owner = GetEGLRenderer();
    // A deleted object that is still bound falls back to the window.
    if (owner && owner->GetRenderTargetCache() == glName)
        owner->SetRenderTargetCache(0);
    GLEntryPoints.DeleteFramebuffers(1, &glName);
    glName = 0;
    issued.valid = false;
    ZZ_GL_CHECK("Free frame buffer");
}

void nEGLFBO::Blit(nGPUFBO* target, const nGPURect& source, const nGPURect& destination, bool color, bool depth)
{
    if (!target)
        return;
    nEGLRenderer* owner = GetEGLRenderer();
    if (!GLEntryPoints.BlitFramebuffer)
    {
        owner->ReportMissingBlit();
        return;
    }
    // Binding through the renderer lets it issue attachments for both objects before the two are
    // bound directly for reading and drawing. Afterwards the remembered binding is restored on the
    // device and in the cache, so the two agree.
    const GLuint remembered = owner->GetRenderTargetCache();
    owner->BindRenderTarget(this);
    owner->BindRenderTarget(target);
    GLEntryPoints.BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, glName);
    GLEntryPoints.BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, static_cast<nEGLFBO*>(target)->glName);
    // When neither flag is set the mask is 0; the rectangles are passed as given and copied with
    // GL_NEAREST.
    GLbitfield mask = (color ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0);
    GLEntryPoints.BlitFramebuffer(source.x0, source.y0, source.x1, source.y1, destination.x0, destination.y0,
                                  destination.x1, destination.y1, mask, GL_NEAREST);
    GLEntryPoints.BindFramebuffer(GL_FRAMEBUFFER_EXT, remembered);
    owner->SetRenderTargetCache(remembered);
    ZZ_GL_CHECK("Blit");
}

void nEGLFBO::ReadPixels(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!buffer || width <= 0 || height <= 0)
        return;
    nEGLRenderer* owner = GetEGLRenderer();
    const GLuint remembered = owner->GetRenderTargetCache();
    owner->BindRenderTarget(this);
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // Reads colour attachment 0 as 4 bytes per pixel, so buffer must hold width * height * 4
    // bytes: 16 by 8 needs 512.
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    GLEntryPoints.BindFramebuffer(GL_FRAMEBUFFER_EXT, remembered);
    owner->SetRenderTargetCache(remembered);
    ZZ_GL_CHECK("ReadPixels");
}
