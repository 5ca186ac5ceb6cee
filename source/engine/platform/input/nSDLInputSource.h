#pragma once

#include "platform/input/nInputSource.h"

namespace Bv {
class EventPump;
}

// Keyboard, mouse and focus from SDL: the keyboard state array, the mouse
// state and the focus the event pump has seen.
class nSDLInputSource : public nInputSource
{
public:
    explicit nSDLInputSource(Bv::EventPump* pump);

    bool HasFocus(void* window) override;
    bool IsScancodeDown(int32_t scancode) override;
    uint32_t GetMouseButtons() override;
    bool GetCursor(void* window, int32_t& x, int32_t& y) override;
    bool GetClientSize(void* window, int32_t& width, int32_t& height) override;
    bool WarpCursor(void* window, int32_t x, int32_t y) override;

private:
    Bv::EventPump* m_pump; // borrowed: the input system's pump, which outlives this source
};
