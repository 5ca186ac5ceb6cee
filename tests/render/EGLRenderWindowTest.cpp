// Output windows on SDL: size, placement, title and visibility of a new
// window, its context (version line, shared objects, pixel alignment), and
// the close request reaching the platform handler once through the event
// pump.

#include <SDL.h>
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>

#include "../support/CapturedLog.h"
#include "EGLTestSupport.h"
#include "platform/Platform.h"
#include "platform/linux/EventPump.h"
#include "video/egl_renderer/nEGLRenderWindow.h"

namespace {

using Window = egltest::VideoTest;

// Returns null when CreateOutputWindow gives no native window, so the callers' ASSERT_TRUE catches
// a failed creation before anything is dereferenced; otherwise the native window is wrapped
// together with the flag true.
std::unique_ptr<nEGLRenderWindow> MakeWindow(uint32_t width, uint32_t height, nOutputWindowMode mode)
{
    SDL_Window* native = nEGLRenderWindow::CreateOutputWindow(width, height, mode);
    if (!native)
        return nullptr;
    return std::make_unique<nEGLRenderWindow>(native, true);
}

// Every mode that makes a window must give exactly the requested client size, the fixed position
// 32,32, the same title and the OpenGL flag; only the shown flag differs by mode.
TEST_F(Window, NewWindowsTakeTheirModeSizeAndTitle)
{
    struct Case
    {
        nOutputWindowMode mode;
        uint32_t width, height;
        bool shown;
    };
    // The odd 97 by 33 case shows that the size is neither rounded nor aligned.
    const Case cases[] = {
        {nOutputWindowMode::Windowed, 1280, 720, true},
        {nOutputWindowMode::Hidden, 100, 60, false},
        {nOutputWindowMode::Windowed, 97, 33, true},
    };
    for (const Case& c : cases)
    {
        auto window = MakeWindow(c.width, c.height, c.mode);
        ASSERT_TRUE(window);
        auto* native = static_cast<SDL_Window*>(window->GetHandle());
        uint32_t width = 0, height = 0;
        window->GetSize(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        int x = 0, y = 0;
        SDL_GetWindowPosition(native, &x, &y);
        EXPECT_EQ(x, 32);
        EXPECT_EQ(y, 32);
        EXPECT_STREQ(SDL_GetWindowTitle(native), "Zedeziv");
        Uint32 flags = SDL_GetWindowFlags(native);
        // The width is streamed with the failure so the failing case can be told apart; Hidden
        // must come out not shown.
        EXPECT_EQ((flags & SDL_WINDOW_SHOWN) != 0, c.shown) << c.width;
        EXPECT_NE(flags & SDL_WINDOW_OPENGL, 0u);
    }
    // The None mode makes no native window at all.
    EXPECT_EQ(nEGLRenderWindow::CreateOutputWindow(64, 64, nOutputWindowMode::None), nullptr);
}

TEST_F(Window, FullscreenTakesTheDesktopWithoutChangingItsMode)
{
    SDL_DisplayMode before{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &before), 0) << SDL_GetError();
    auto window = MakeWindow(320, 200, nOutputWindowMode::Fullscreen);
    ASSERT_TRUE(window);
    auto* native = static_cast<SDL_Window*>(window->GetHandle());
    // The masked flags are compared with the whole constant because SDL_WINDOW_FULLSCREEN_DESKTOP
    // includes the plain fullscreen bit; a bare non-zero test would also pass for an exclusive
    // fullscreen that switches the display mode.
    EXPECT_EQ(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    SDL_DisplayMode during{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &during), 0);
    EXPECT_EQ(during.w, before.w);
    EXPECT_EQ(during.h, before.h);
    // The output is what the window really draws: the desktop's size.
    uint32_t width = 0, height = 0;
    window->GetSize(width, height);
    EXPECT_EQ(int(width), before.w);
    EXPECT_EQ(int(height), before.h);
    // Destroying the window must leave the display in the mode it had before the window was made.
    window.reset();
    SDL_DisplayMode after{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &after), 0);
    EXPECT_EQ(after.w, before.w);
}

TEST_F(Window, ContextsReportTheirVersionAndShareObjects)
{
    auto first = MakeWindow(64, 64, nOutputWindowMode::Hidden);
    auto second = MakeWindow(64, 64, nOutputWindowMode::Hidden);
    ASSERT_TRUE(first && second);
    // The log starts after both windows exist, and its entire content is expected to be the one
    // version line, so creating the context must log nothing else.
    CapturedLog log;
    ASSERT_TRUE(first->CreateContext(nullptr));
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    ASSERT_GT(major, 0);
    EXPECT_EQ(log.All(), "[V] OpenGL context version " + std::to_string(major) + "." + std::to_string(minor) + ".\n");
    // Rows of odd widths must stay apart in uploads and reads.
    GLint pack = 0, unpack = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    EXPECT_EQ(pack, 1);
    EXPECT_EQ(unpack, 1);
    GLuint texture = 0;
    // A generated name only counts as a texture for glIsTexture once it has been bound, so the
    // bind is what makes the sharing check below meaningful.
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);

    ASSERT_TRUE(second->CreateContext(first.get()));
    // Creating a context makes it current, so the following glIsTexture runs in the second
    // context.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), second->GetContext());
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    // An unshared context does not see it.
    auto third = MakeWindow(64, 64, nOutputWindowMode::Hidden);
    ASSERT_TRUE(third && third->CreateContext(nullptr));
    // The third context is now current, and it was created with no context to share with.
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    // The first context is made current again so that the texture is deleted in a context that can
    // see it.
    ASSERT_TRUE(first->MakeCurrent());
    glDeleteTextures(1, &texture);
}

TEST_F(Window, DeletingAWindowReleasesItsCurrentContext)
{
    auto window = MakeWindow(32, 32, nOutputWindowMode::Hidden);
    ASSERT_TRUE(window && window->CreateContext(nullptr));
    EXPECT_EQ(SDL_GL_GetCurrentContext(), window->GetContext());
    window.reset();
    // After the window is gone, SDL must report no current context rather than a dangling one.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
}

class CountingHandler : public Bv::Platform::Handler
{
public:
    explicit CountingHandler(int* count) : count(count) {}
    // Each close notification adds one to the caller's counter, so the int must outlive every
    // dispatch made while this handler is installed.
    void OnOutputClosed() override { ++*count; }
    int* count;
};

SDL_Event CloseEvent(Uint32 windowId)
{
    // Zero-filling the event leaves every field not set here at 0.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = windowId;
    return event;
}

TEST_F(Window, AUserCloseReachesTheHandlerOnce)
{
    int closed = 0;
    Bv::Platform::Get()->SetHandler(new CountingHandler(&closed));
    {
        auto window = MakeWindow(32, 32, nOutputWindowMode::Hidden);
        auto other = MakeWindow(32, 32, nOutputWindowMode::Hidden);
        ASSERT_TRUE(window && other);
        Uint32 id = SDL_GetWindowID(static_cast<SDL_Window*>(window->GetHandle()));
        Uint32 otherId = SDL_GetWindowID(static_cast<SDL_Window*>(other->GetHandle()));
        // The other window is destroyed first, so its close event refers to no live window at all.
        other.reset();
        // Another window's close, and other events of ours, are not ours to report.
        Bv::EventPump::Get().Dispatch(CloseEvent(otherId));
        SDL_Event shown = CloseEvent(id);
        shown.window.event = SDL_WINDOWEVENT_SHOWN;
        Bv::EventPump::Get().Dispatch(shown);
        EXPECT_EQ(closed, 0);
        Bv::EventPump::Get().Dispatch(CloseEvent(id));
        EXPECT_EQ(closed, 1);
        // A second close of the same window must not be reported again.
        Bv::EventPump::Get().Dispatch(CloseEvent(id));
        EXPECT_EQ(closed, 1);
    }
    // Destroying windows at the end of a session is no close request.
    auto window = MakeWindow(32, 32, nOutputWindowMode::Hidden);
    ASSERT_TRUE(window && window->CreateContext(nullptr));
    window.reset();
    // Pumping drains whatever destroying the window and its context queued; none of it may count
    // as a close.
    Bv::EventPump::Get().Pump();
    EXPECT_EQ(closed, 1);
    // The handler is cleared because it points at a local that goes away when the test returns.
    Bv::Platform::Get()->SetHandler(nullptr);
}

} // namespace
