/*
 * Answers the input source's questions from SDL's global keyboard and mouse state, with focus
 * taken from the event pump by window id. Each call that takes a window fails on a null one.
 */
#include "platform/input/nSDLInputSource.h"

#include <SDL.h>

#include "platform/linux/EventPump.h"

nSDLInputSource::nSDLInputSource(Bv::EventPump* pump) : m_pump(pump)
{
}

bool nSDLInputSource::HasFocus(void* window)
{
    if (!window || !m_pump)
        return false;
    return m_pump->HasFocus(SDL_GetWindowID(static_cast<SDL_Window*>(window)));
}

bool nSDLInputSource::IsScancodeDown(int32_t scancode)
{
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // Scancodes outside SDL's state array read as up.
    if (!state || scancode < 0 || scancode >= count)
        return false;
    return state[scancode] != 0;
}

uint32_t nSDLInputSource::GetMouseButtons()
{
    // Only the button mask is needed, so both position pointers are null.
    return SDL_GetMouseState(nullptr, nullptr);
}

bool nSDLInputSource::GetCursor(void* window, int32_t& x, int32_t& y)
{
    if (!window)
        return false;
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(window);
    int px = 0;
    int py = 0;
    if (SDL_GetMouseFocus() == sdlWindow)
    {
        SDL_GetMouseState(&px, &py);
    }
    else
    {
        // Outside the window SDL's window-relative state stops moving: go
        // through the desktop position so the value keeps its sign.
        int wx = 0;
        int wy = 0;
        SDL_GetGlobalMouseState(&px, &py);
        SDL_GetWindowPosition(sdlWindow, &wx, &wy);
        // Example: the cursor at desktop x 100 with the window at x 250 gives -150, left of the
        // client area.
        px -= wx;
        py -= wy;
    }
    x = px;
    y = py;
    return true;
}

bool nSDLInputSource::GetClientSize(void* window, int32_t& width, int32_t& height)
{
    if (!window)
        return false;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(window), &w, &h);
    width = w;
    height = h;
    return true;
}

bool nSDLInputSource::WarpCursor(void* window, int32_t x, int32_t y)
{
    if (!window)
        return false;
    // SDL_WarpMouseInWindow reports nothing back, so any non-null window gives true.
    SDL_WarpMouseInWindow(static_cast<SDL_Window*>(window), x, y);
    return true;
}
