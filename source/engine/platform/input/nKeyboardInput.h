#pragma once

#include <cstdint>

#include "platform/input/nInputDevice.h"

// The keyboard's current and previous states, one byte per key code.
class nKeyboardInput : public nInputDevice
{
public:
    nKeyboardInput();

    int32_t GetType() override { return nInputDeviceType_Keyboard; }
    // Looked up as "keyboard", but calls itself "Keyboard".
    const char* GetName() override { return "Keyboard"; }
    bool IsKeyDown(int32_t key) override;
    bool WasKeyDown(int32_t key) override;

protected:
    uint8_t m_keys[nKey_Count];
    uint8_t m_previousKeys[nKey_Count];
};
