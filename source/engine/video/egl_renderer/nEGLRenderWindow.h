#pragma once
// An output window of the OpenGL back end: an SDL window with its OpenGL
// context. Contexts of later windows share objects with the default
// window's. The window listens to the platform's event pump and reports a
// user's close request to the platform handler, once.

#include <cstdint>
#include <memory>

#include "platform/linux/EventPump.h"
#include "video/nRenderWindow.h"

struct SDL_Window;

enum class nOutputWindowMode : int32_t
{
    Windowed = 0,
    Fullscreen = 1,
    Hidden = 2,
    // Accepted by the display set-up only: no window at all.
    None = 3,
};

class nEGLRenderWindow : public nRenderWindow, public Bv::EventPump::Subscriber
{
public:
    static constexpr const char* kTitle = "Zedeziv";

    // A new native window at (32, 32) whose drawable is width x height
    // (fullscreen: the desktop's size, the display mode untouched); starts
    // SDL's video as needed. Null, with a log line, when there is none.
    // The caller owns it until a render window takes it.
    static SDL_Window* CreateOutputWindow(uint32_t width, uint32_t height, nOutputWindowMode mode);
    // Destroys a window made by CreateOutputWindow that no render window took.
    static void DestroyOutputWindow(SDL_Window* window);

    // Takes the native window: the destructor destroys it. madeHere says it
    // came from CreateOutputWindow, whose hold on SDL's video goes with it.
    // Subscribes to the event pump.
    nEGLRenderWindow(SDL_Window* window, bool madeHere);
    // Releases the context, then destroys the native window.
    ~nEGLRenderWindow() override;
    nEGLRenderWindow(const nEGLRenderWindow&) = delete;
    nEGLRenderWindow& operator=(const nEGLRenderWindow&) = delete;

    void* GetHandle() const override { return window.get(); }
    void GetSize(uint32_t& width, uint32_t& height) const override;

    // Gives the window an OpenGL context sharing objects with share's (or
    // none) and leaves it current; false with a log line.
    bool CreateContext(const nEGLRenderWindow* share);
    void DestroyContext();
    bool MakeCurrent() const;
    void SwapBuffers() const;
    bool HasContext() const { return context != nullptr; }
    void* GetContext() const { return context.get(); }

    // Hands the native window back instead of destroying it (with its hold
    // on SDL's video when it was made here).
    SDL_Window* ReleaseWindow();

    void OnEvent(const SDL_Event& event) override;

private:
    struct WindowDestroyer
    {
        void operator()(SDL_Window* native) const;
    };
    struct ContextDeleter
    {
        void operator()(void* glContext) const;
    };

    // Destroyed with this window unless released.
    std::unique_ptr<SDL_Window, WindowDestroyer> window;
    // The GL context; declared after the window so that it goes first.
    std::unique_ptr<void, ContextDeleter> context;
    // Made by CreateOutputWindow: destroying it also lets SDL's video go.
    bool madeHere;
    bool hidesCursor = false;
    bool closeReported = false;
};
