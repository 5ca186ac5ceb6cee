/*
 * Manages the SDL windows of the OpenGL back end and the OpenGL context each one carries.
 * CreateOutputWindow starts SDL's video and makes a native window. A render window then takes it,
 * and madeHere records whether destroying it must also release that video hold. CreateContext
 * resets SDL's attributes and makes the share window's context current, so the new context shares
 * objects with it, then leaves the new context current. Teardown runs in a fixed order:
 * unsubscribe from the event pump, drop the context, restore the cursor, then destroy the window.
 */
#include "video/egl_renderer/nEGLRenderWindow.h"

#include <SDL.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "platform/Platform.h"
#include "video/egl_renderer/GLCheck.h"

namespace {

// Screen position given to SDL_CreateWindow for every output window.
constexpr int kWindowX = 32;
constexpr int kWindowY = 32;

// The context's version; contexts older than 3.0 do not answer the version
// queries, so their version text is read instead.
void ReadContextVersion(GLint& major, GLint& minor)
{
    major = 0;
    minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // A context older than 3.0 raises GL_INVALID_ENUM for the two queries above; draining it keeps
    // later error checks from reporting it.
    DrainGLErrors();
    if (major > 0)
        return;
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Text such as "2.1 ..." yields 2 and 1; text that does not start with two dotted numbers
    // leaves the version at 0.0.
    if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2)
    {
        major = 0;
        minor = 0;
    }
}

} // namespace

SDL_Window* nEGLRenderWindow::CreateOutputWindow(uint32_t width, uint32_t height, nOutputWindowMode mode)
{
    // None asks for no window, so null here is expected and nothing is logged.
    if (mode == nOutputWindowMode::None)
        return nullptr;
    // SDL counts subsystem starts, so each successful start is paired with exactly one
    // SDL_QuitSubSystem: below on failure, or in DestroyOutputWindow.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        Bv::Log::Error(GLLog()) << "Could not start the video system: " << SDL_GetError() << "\n";
        return nullptr;
    }
    // With ALLOW_HIGHDPI the drawable can be larger than width x height, which is why GetSize asks
    // for the drawable size.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (mode == nOutputWindowMode::Fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else if (mode == nOutputWindowMode::Hidden)
        flags |= SDL_WINDOW_HIDDEN;
    else
        flags |= SDL_WINDOW_SHOWN;
    SDL_Window* window = SDL_CreateWindow(kTitle, kWindowX, kWindowY, int(width), int(height), flags);
    if (!window)
    {
        Bv::Log::Error(GLLog()) << "Could not create output window: " << SDL_GetError() << "\n";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return window;
}

void nEGLRenderWindow::DestroyOutputWindow(SDL_Window* window)
{
    if (!window)
        return;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void nEGLRenderWindow::WindowDestroyer::operator()(SDL_Window* native) const
{
    SDL_DestroyWindow(native);
}

void nEGLRenderWindow::ContextDeleter::operator()(void* glContext) const
{
    SDL_GL_DeleteContext(glContext);
}

nEGLRenderWindow::nEGLRenderWindow(SDL_Window* window, bool madeHere) : window(window), madeHere(madeHere)
{
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the plain fullscreen bit, so the whole mask is
    // compared; an exclusive-fullscreen window does not hide the cursor.
    if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP)
    {
        SDL_ShowCursor(SDL_DISABLE);
        hidesCursor = true;
    }
    Bv::EventPump::Get().Subscribe(this);
}

nEGLRenderWindow::~nEGLRenderWindow()
{
    // Unsubscribing first means no event reaches OnEvent while the rest of the window is torn
    // down.
    Bv::EventPump::Get().Unsubscribe(this);
    // The context must go while its window still exists, because DestroyContext passes the window
    // to SDL to unbind it.
    DestroyContext();
    if (hidesCursor)
        SDL_ShowCursor(SDL_ENABLE);
    // The window goes now, after the cursor is back, not with the members.
    if (window && madeHere)
        DestroyOutputWindow(window.release());
    else
        window.reset();
}

SDL_Window* nEGLRenderWindow::ReleaseWindow()
{
    // After this, window is null: GetSize reports 0 x 0, MakeCurrent and SwapBuffers do nothing,
    // and the destructor leaves the native window alone.
    DestroyContext();
    return window.release();
}

void nEGLRenderWindow::GetSize(uint32_t& width, uint32_t& height) const
{
    int w = 0;
    int h = 0;
    if (window)
        SDL_GL_GetDrawableSize(window.get(), &w, &h);
    // A missing window or a non-positive report clamps to 0.
    width = uint32_t(w > 0 ? w : 0);
    height = uint32_t(h > 0 ? h : 0);
}

bool nEGLRenderWindow::CreateContext(const nEGLRenderWindow* share)
{
    // Any earlier context goes first, so a failure below leaves the window with no context at all.
    DestroyContext();
    if (!window)
    {
        Bv::Log::Error(GLLog()) << "Could not create rendering context: no window.\n";
        return false;
    }
    // Attributes set for another window would otherwise carry over into this context.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // The engine's GLSL has no version line: only a compatibility context
    // compiles it.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    // SDL shares with whichever context is current when the new one is created. If share has no
    // context, or its context cannot be made current, the new context shares nothing.
    bool shared = share && share->context && share->MakeCurrent();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shared ? 1 : 0);
    context.reset(SDL_GL_CreateContext(window.get()));
    // Cleared again so a later context does not share by accident.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!context)
    {
        Bv::Log::Error(GLLog()) << "Could not create rendering context: " << SDL_GetError() << "\n";
        return false;
    }
    if (SDL_GL_MakeCurrent(window.get(), context.get()) != 0)
    {
        Bv::Log::Error(GLLog()) << "Could not make the rendering context current: " << SDL_GetError() << "\n";
        DestroyContext();
        return false;
    }
    // Rows of any width keep to themselves in uploads and reads.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Removes the default 4-byte padding: an RGB row 3 pixels wide is 9 bytes, not 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint major = 0;
    GLint minor = 0;
    ReadContextVersion(major, minor);
    GLLog() << "[V] OpenGL context version " << int(major) << "." << int(minor) << ".\n";
    return true;
}

void nEGLRenderWindow::DestroyContext()
{
    if (!context)
        return;
    // Unbinds the context first if it is current, so SDL's record of the current context never
    // names a deleted one.
    if (SDL_GL_GetCurrentContext() == context.get())
        SDL_GL_MakeCurrent(window.get(), nullptr);
    context.reset();
}

bool nEGLRenderWindow::MakeCurrent() const
{
    // SDL returns 0 on success; the result is false without a window or a context.
    return window && context && SDL_GL_MakeCurrent(window.get(), context.get()) == 0;
}

void nEGLRenderWindow::SwapBuffers() const
{
    if (window && context)
        SDL_GL_SwapWindow(window.get());
}

void nEGLRenderWindow::OnEvent(const SDL_Event& event)
{
    // Only a user's request counts: destroying the window ourselves at the
    // end of a session raises no close event, and the handler must not run
    // after the scene and project are gone.
    if (closeReported || !window || event.type != SDL_WINDOWEVENT || event.window.event != SDL_WINDOWEVENT_CLOSE ||
        event.window.windowID != SDL_GetWindowID(window.get()))
        return;
    // Set before the handler runs, so any later close event for this window is ignored.
    closeReported = true;
    Bv::Platform::Get()->GetHandler()->OnOutputClosed();
}
