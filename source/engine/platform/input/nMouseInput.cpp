/*
 * Answers mouse queries from two State snapshots that subclasses fill on each poll. The current
 * and previous answers go through the same lookup, so both sides always use one mapping of codes.
 */
#include "platform/input/nMouseInput.h"

bool nMouseInput::ButtonOf(const State& state, int32_t key)
{
    switch (key)
    {
    case nKey_Button0:
        return state.left != 0;
    case nKey_Button1:
        return state.right != 0;
    case nKey_Button2:
        return state.middle != 0;
    default:
        // Every other code, including any button from 3 up and all keyboard codes, reads as up.
        return false;
    }
}

float nMouseInput::ValueOf(const State& state, int32_t input)
{
    switch (input)
    {
    case nInput_X:
        return state.x;
    case nInput_Y:
        return state.y;
    case nInput_RotX:
        return state.horizontalWheel;
    case nInput_RotY:
        return state.wheel;
    default:
        // Z, the other rotations and the button inputs all read as 0.
        return 0.0f;
    }
}

bool nMouseInput::IsKeyDown(int32_t key)
{
    return ButtonOf(m_state, key);
}

bool nMouseInput::WasKeyDown(int32_t key)
{
    return ButtonOf(m_previous, key);
}

bool nMouseInput::GetInputRange(int32_t input, float& minimum, float& maximum)
{
    switch (input)
    {
    case nInput_X:
    case nInput_Y:
        minimum = 0.0f;
        maximum = 1.0f;
        return true;
    case nInput_RotX:
    case nInput_RotY:
        minimum = 0.0f;
        maximum = 1024.0f;
        return true;
    default:
        return false;
    }
}

float nMouseInput::GetValue(int32_t input)
{
    return ValueOf(m_state, input);
}

float nMouseInput::GetLastValue(int32_t input)
{
    return ValueOf(m_previous, input);
}
