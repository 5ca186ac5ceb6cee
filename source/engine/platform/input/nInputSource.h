#pragma once

#include <cstdint>

// Where the keyboard and mouse read the machine. The SDL source reads the
// real thing; tests put in their own, so no display is needed.
class nInputSource
{
public:
    virtual ~nInputSource() = default;

    // Whether the window holds the keyboard focus.
    virtual bool HasFocus(void* window) = 0;
    // Whether the key at this SDL scancode is held.
    virtual bool IsScancodeDown(int32_t scancode) = 0;
    // SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, ... of the held buttons.
    virtual uint32_t GetMouseButtons() = 0;
    // The cursor relative to the window's client area; outside it the
    // position may fall below 0 or beyond the size.
    virtual bool GetCursor(void* window, int32_t& x, int32_t& y) = 0;
    virtual bool GetClientSize(void* window, int32_t& width, int32_t& height) = 0;
    virtual bool WarpCursor(void* window, int32_t x, int32_t y) = 0;
};
