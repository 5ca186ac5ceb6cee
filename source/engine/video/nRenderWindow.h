#pragma once
// An output window of a renderer: the native window it draws into and the
// size of its drawable area. Renderers create and delete them
// (nRenderer::NewOutputWindow, nRenderer::DeleteOutputWindow).

#include <cstdint>

class nRenderWindow
{
public:
    virtual ~nRenderWindow() = default;

    // The native window, as the viewer's focus and input code compare it.
    virtual void* GetHandle() const = 0;
    // The drawable size in pixels, which on a high-density display differs
    // from the window's size in screen units.
    virtual void GetSize(uint32_t& width, uint32_t& height) const = 0;
};
