#pragma once

#include "platform/input/nMouseInput.h"

class nInputSource;

// The mouse read through an input source; the input system tells it the
// bound window and whether that window has the focus.
class nMouseInputLinux : public nMouseInput
{
public:
    explicit nMouseInputLinux(nInputSource* source);

    void Update() override;
    // Moves the cursor: X or Y as a fraction of the client area. False
    // without a bound window; true without moving it while unfocused.
    bool SetValue(int32_t input, float value) override;

    void SetWindow(void* window) { m_window = window; }
    void SetFocus(bool focus) { m_focus = focus; }
    void Detach()
    {
        m_source = nullptr;
        m_window = nullptr;
        m_focus = false;
    }

private:
    void ReadCursor();

    nInputSource* m_source;   // borrowed: the input system's, null once detached
    void* m_window = nullptr; // borrowed: the window the input system bound
    bool m_focus = false;
};
