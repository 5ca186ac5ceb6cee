// The OpenGL renderer's output: windows and contexts, the display, frame
// presentation and read-back, viewport and clipping, and the reload after a
// context change.

#include <SDL.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/nMath.h"
#include "resources/nPicture.h"
#include "resources/nPictureFormat.h"
#include "video/egl_renderer/GLCheck.h"
#include "video/egl_renderer/GLEntryPoints.h"
#include "video/egl_renderer/nEGLFBO.h"
#include "video/egl_renderer/nEGLRenderWindow.h"
#include "video/egl_renderer/nEGLRenderer.h"
#include "video/egl_renderer/nEGLShader.h"
#include "video/egl_renderer/nEGLShaderObject.h"
#include "video/egl_renderer/nEGLTexture.h"
#include "video/egl_renderer/nEGLVBO.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUGeometry.h"
#include "video/gpu_base/nGPUShaderObject.h"
#include "video/nRenderResourceFactory.h"

namespace {

constexpr uint32_t kDefaultWindowWidth = 1280;
constexpr uint32_t kDefaultWindowHeight = 720;

// A rectangle's side in whole pixels: truncated toward zero, never negative.
// Scripts can place corners anywhere a float reaches: saturate, since the
// device reports a side of garbage as an error every frame.
GLsizei Side(float start, float end)
{
    return std::max(nMath::SaturatingTruncate<GLsizei>(end - start), GLsizei(0));
}

GLint DeviceCorner(float position)
{
    return nMath::SaturatingTruncate<GLint>(position);
}

void ForgetBuffer(nGPUVBO* buffer)
{
    if (buffer)
        static_cast<nEGLVBO*>(buffer)->ForgetGLName();
}

void ForgetTarget(nGPUFBO* target)
{
    if (target)
        static_cast<nEGLFBO*>(target)->ForgetGLName();
}

} // namespace

bool nEGLRenderer::Open(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool fullscreen, void* nativeWindow)
{
    if (!nGPURenderer::Open(width, height, bitsPerPixel, fullscreen, nativeWindow))
        return false;
    uint32_t drawableWidth = 0;
    uint32_t drawableHeight = 0;
    if (currentWindow)
        currentWindow->GetSize(drawableWidth, drawableHeight);
    if (drawableWidth > 0 && drawableHeight > 0 && (drawableWidth != width || drawableHeight != height))
    {
        outputWidth = drawableWidth;
        outputHeight = drawableHeight;
        SetViewport(nRectF(0.0f, 0.0f, float(drawableWidth), float(drawableHeight)));
    }
    return true;
}

bool nEGLRenderer::CreateDisplay(uint32_t width, uint32_t height, uint32_t, bool fullscreen, void* nativeWindow)
{
    nRenderWindow* window = nullptr;
    if (nativeWindow)
        window = NewOutputWindow(nativeWindow);
    else
    {
        nOutputWindowMode mode = fullscreen     ? nOutputWindowMode::Fullscreen
                                 : hiddenOutput ? nOutputWindowMode::Hidden
                                                : nOutputWindowMode::Windowed;
        SDL_Window* native = nEGLRenderWindow::CreateOutputWindow(width, height, mode);
        if (!native)
            return false;
        GLLog() << "[V] EGL new output window to handle: " << static_cast<unsigned long long>(uintptr_t(native))
                << ".\n";
        window = AdoptOutputWindow(native, true);
    }
    if (!window)
        return false;
    defaultWindow = window;
    currentWindow = window;
    if (!AsWindow(window)->MakeCurrent())
    {
        Bv::Log::Error(GLLog()) << "Could not make the rendering context current: " << SDL_GetError() << "\n";
        return false;
    }
    if (statistics.adapter.IsTextEmpty())
    {
        const char* adapter = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
        statistics.adapter = adapter ? adapter : "";
        statistics.vendor = vendor ? vendor : "";
    }
    renderTargetCache = 0;
    return true;
}

uintptr_t nEGLRenderer::GetOutputWindowHandle()
{
    return currentWindow ? reinterpret_cast<uintptr_t>(currentWindow->GetHandle()) : 0;
}

nRenderWindow* nEGLRenderer::NewOutputWindow(void* nativeWindow)
{
    GLLog() << "[V] EGL new output window to handle: " << static_cast<unsigned long long>(uintptr_t(nativeWindow))
            << ".\n";
    if (nativeWindow)
        return AdoptOutputWindow(static_cast<SDL_Window*>(nativeWindow), false);
    SDL_Window* native = nEGLRenderWindow::CreateOutputWindow(
        kDefaultWindowWidth, kDefaultWindowHeight, hiddenOutput ? nOutputWindowMode::Hidden : nOutputWindowMode::Windowed);
    return native ? AdoptOutputWindow(native, true) : nullptr;
}

nRenderWindow* nEGLRenderer::AdoptOutputWindow(SDL_Window* native, bool madeHere)
{
    auto* window = new nEGLRenderWindow(native, madeHere);
    if (!window->CreateContext(AsWindow(defaultWindow)))
    {
        // A caller's window stays theirs.
        if (!madeHere)
            window->ReleaseWindow();
        delete window;
        return nullptr;
    }
    // Pack and unpack alignment are set by the context; the rest of the
    // default state is the renderer's.
    ApplyDefaultState();
    glFrontFace(GL_CCW);
    windows.InsertAfter(window, nullptr);
    return window;
}

void nEGLRenderer::SetOutputWindow(nRenderWindow* window)
{
    currentWindow = window ? window : defaultWindow;
    if (currentWindow)
        AsWindow(currentWindow)->MakeCurrent();
}

void nEGLRenderer::DeleteOutputWindow(nRenderWindow* window)
{
    if (!window)
        return;
    if (window == defaultWindow)
        defaultWindow = nullptr;
    if (window == currentWindow)
        currentWindow = defaultWindow;
    windows.Remove(window);
    delete window;
    // The window frame buffer binding belonged to the deleted context.
    renderTargetCache = 0;
    if (currentWindow)
        AsWindow(currentWindow)->MakeCurrent();
}

void nEGLRenderer::CloseOutputWindows()
{
    std::vector<nRenderWindow*> all;
    for (auto* node = windows.GetHead(); node; node = node->GetNext())
        all.push_back(node->GetValue());
    for (nRenderWindow* window : all)
        DeleteOutputWindow(window);
}

void nEGLRenderer::ShowFrame()
{
    if (currentWindow)
        AsWindow(currentWindow)->SwapBuffers();
}

void nEGLRenderer::ClearFrame(float red, float green, float blue, float alpha, float, uint32_t flags)
{
    GLbitfield mask = 0;
    if (flags & 1)
    {
        glClearColor(red, green, blue, alpha);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & 2)
        mask |= GL_DEPTH_BUFFER_BIT;
    glClear(mask);
    ZZ_GL_CHECK("ClearFrame");
}

void nEGLRenderer::SetClipping(const nRectF* rectangle)
{
    if (!rectangle || rectangle->sx == -1.0f)
    {
        clipping = nRectF(-1.0f, -1.0f, -1.0f, -1.0f);
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    clipping = *rectangle;
    glEnable(GL_SCISSOR_TEST);
    glScissor(DeviceCorner(clipping.sx), DeviceCorner(clipping.sy), Side(clipping.sx, clipping.ex),
              Side(clipping.sy, clipping.ey));
    ZZ_GL_CHECK("SetClipping");
}

void nEGLRenderer::SetViewport(const nRectF& rectangle)
{
    viewport = rectangle;
    glViewport(DeviceCorner(rectangle.sx), DeviceCorner(rectangle.sy), Side(rectangle.sx, rectangle.ex),
               Side(rectangle.sy, rectangle.ey));
    ZZ_GL_CHECK("SetViewport");
}

nRectF* nEGLRenderer::GetViewport(nRectF* out)
{
    if (out)
        *out = viewport;
    return out;
}

void nEGLRenderer::GrabDisplayToPicture(nPicture& picture)
{
    if (!picture.Alloc(outputWidth, outputHeight, nPictureFormat::RGBA8))
        return;
    // The window's back buffer, whatever render target is bound.
    GLEntryPoints.BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, GLsizei(outputWidth), GLsizei(outputHeight), GL_RGBA, GL_UNSIGNED_BYTE, picture.GetBuffer());
    GLEntryPoints.BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, renderTargetCache);
    // The device's rows run bottom up; a picture's top down.
    picture.Flip(true, false);
    ZZ_GL_CHECK("GrabDisplayToPicture");
}

void nEGLRenderer::GrabDisplayToTexture(nRenderTexture* texture)
{
    if (!texture)
        return;
    if (!GLEntryPoints.BlitFramebuffer)
    {
        ReportMissingBlit();
        return;
    }
    if (!texture->renderTarget &&
        !texture->Upload(nullptr, texture->GetWidth(), texture->GetHeight(), 0, texture->multisample, 3))
        return;
    if (!grabTarget)
    {
        grabTarget = new nEGLFBO(this);
        if (!grabTarget->Create())
            return;
    }
    grabTarget->SetColorAttachment(texture);
    nGPUFBO* source = GetCurrentRenderTarget();
    const GLuint remembered = renderTargetCache;
    BindRenderTarget(grabTarget);
    if (source)
        BindRenderTarget(source);
    const GLint width = GLint(texture->GetWidth());
    const GLint height = GLint(texture->GetHeight());
    GLEntryPoints.BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, source ? static_cast<nEGLFBO*>(source)->GetGLName() : 0);
    GLEntryPoints.BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, grabTarget->GetGLName());
    GLEntryPoints.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    GLEntryPoints.BindFramebuffer(GL_FRAMEBUFFER_EXT, remembered);
    renderTargetCache = remembered;
    ZZ_GL_CHECK("GrabDisplayToTexture");
}

void nEGLRenderer::ForgetDeviceNames()
{
    for (auto* node = textures.GetHead(); node; node = node->GetNext())
        static_cast<nEGLTexture*>(node->GetValue())->ForgetGLName();
    for (auto* node = shaders.GetHead(); node; node = node->GetNext())
    {
        auto* shader = static_cast<nEGLShader*>(node->GetValue());
        shader->ForgetProgram();
        // Stage objects too, without deleting their handles in the new context.
        for (nAutoPtr<nGPUShaderObject>* object : {&shader->vertexObject, &shader->fragmentObject})
        {
            if (*object)
                static_cast<nEGLShaderObject*>(object->Get())->SetHandle(0);
            object->Reset();
        }
    }
    for (const nWeakPtr<nRenderGeometry>& entry : geometries)
    {
        auto* geometry = static_cast<nGPUGeometry*>(entry.Get());
        if (!geometry)
            continue;
        for (uint32_t i = 0; i < geometry->GetBufferCount(); ++i)
            ForgetBuffer(*geometry->GetBuffer(i));
        for (uint32_t i = 0; i < geometry->GetDisplayListCount(); ++i)
        {
            if (nGPUDisplayList* list = geometry->GetDisplayList(i))
            {
                ForgetBuffer(list->indexBuffer);
                ForgetBuffer(list->vertexBuffer);
            }
        }
    }
    for (nGPUVBO* buffer : {quadIndices.Get(), quadVertices.Get(), quadIndices2.Get(), dynamicVertices.Get(),
                            cubeIndices.Get(), dynamicBuffer0.Get(), dynamicBuffer1.Get()})
        ForgetBuffer(buffer);
    for (nGPUFBO* target : {composeTarget.Get(), antialiasTarget.Get(), postProcessTarget.Get(), shadowTarget.Get()})
        ForgetTarget(target);
    ForgetTarget(grabTarget);
    renderTargetCache = 0;
    boundIndexBuffer = 0;
    boundProgram = 0;
}

void nEGLRenderer::ReloadResources(nRenderResourceFactory* factory)
{
    Bv::Log::Headline(GLLog()) << "EGL context changed, reloading resources...\n";
    ForgetDeviceNames();
    if (factory)
    {
        for (auto* node = textures.GetHead(); node; node = node->GetNext())
        {
            nRenderTexture* texture = node->GetValue();
            // Render targets have no file: they get new storage of their size.
            if (texture->renderTarget || texture->multisample != 0)
                texture->Upload(nullptr, texture->GetWidth(), texture->GetHeight(), texture->format,
                                texture->multisample, texture->renderTarget ? uint32_t(nRenderTexture::UploadRenderTarget) : 0u);
            else
                factory->LoadTexture(texture->GetName().GetText(), true, texture);
        }
    }
    Setup(true);
    // Setup made new frame buffers; the technique's targets go on them again.
    SetRenderTechnique(TechniqueNone, true);
    ApplyDefaultState();
    // Material programs and display lists are rebuilt from their sources.
    shaderLibrary.RebuildMaterialShaders();
    if (factory)
    {
        for (const nWeakPtr<nRenderGeometry>& entry : geometries)
            if (nRenderGeometry* geometry = entry.Get())
                factory->LoadGeometry(geometry->GetName().GetText(), true, geometry);
    }
    GLLog() << "Done reloading resources.\n";
}
