#pragma once

#include <cstdint>

#include "platform/input/nKeyboardInput.h"

class nInputSource;

// The keyboard read from SDL scancodes, mapped onto the engine's key codes.
class nKeyboardInputLinux : public nKeyboardInput
{
public:
    // One row of the key map: this scancode held sets this key code. A code
    // may have several rows (the digits read both the main row and the
    // keypad).
    struct KeyMapping
    {
        int32_t key;
        int32_t scancode;
    };

    explicit nKeyboardInputLinux(nInputSource* source);

    void Update() override;
    // The input system calls this when it goes away before the device does.
    void Detach() { m_source = nullptr; }

private:
    nInputSource* m_source; // borrowed: the input system's, null once detached
};
