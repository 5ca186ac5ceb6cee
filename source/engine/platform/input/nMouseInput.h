#pragma once

#include <cstdint>

#include "platform/input/nInputDevice.h"

// The mouse's current and previous states: the cursor as a fraction of the
// window's client area, the wheel in notches, three buttons.
class nMouseInput : public nInputDevice
{
public:
    int32_t GetType() override { return nInputDeviceType_Mouse; }
    const char* GetName() override { return "mouse"; }
    // KeyButton0 the left button, KeyButton1 the right, KeyButton2 the middle.
    bool IsKeyDown(int32_t key) override;
    bool WasKeyDown(int32_t key) override;
    bool GetInputRange(int32_t input, float& minimum, float& maximum) override;
    // X and Y the cursor, RotX the horizontal wheel, RotY the vertical one.
    float GetValue(int32_t input) override;
    float GetLastValue(int32_t input) override;

    // Wheel movement since the last poll, in notches; the next poll takes it.
    void AddWheel(float vertical, float horizontal)
    {
        m_wheelAccumulator += vertical;
        m_horizontalWheelAccumulator += horizontal;
    }

protected:
    struct State
    {
        float x = 0.0f;
        float y = 0.0f;
        float wheel = 0.0f;
        float horizontalWheel = 0.0f;
        uint8_t left = 0;
        uint8_t right = 0;
        uint8_t middle = 0;
    };

    static bool ButtonOf(const State& state, int32_t key);
    static float ValueOf(const State& state, int32_t input);

    State m_state;
    State m_previous;
    float m_wheelAccumulator = 0.0f;
    float m_horizontalWheelAccumulator = 0.0f;
};
