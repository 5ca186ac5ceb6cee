/*
 * Presents one pad slot of an nPadSource as an input device. Update, called once per frame, keeps
 * the previous record and reads a new one, so IsKeyDown/WasKeyDown and GetValue/GetLastValue
 * compare two frames. A failed read, or a source set to null by Detach, leaves a zeroed record and
 * kNotConnected. Button keys map to bits of the record, thumb axes are scaled past a dead zone,
 * and triggers past a threshold.
 */
#include "platform/input/nXInputInput.h"

#include "platform/input/PadInputRange.h"

nXInputInput::nXInputInput(int32_t index, nPadSource* source)
    : m_name(nString::Format("XInput%d", index)), m_index(index), m_source(source)
{
}

void nXInputInput::Update()
{
    m_previous = m_state;
    // Reset here as well as in ReadPad, so a null source also yields a released, centred record.
    m_state = nXInputState();
    m_lastResult = (m_source && m_source->ReadPad(m_index, m_state)) ? 0 : kNotConnected;
}

// Values within [-deadZone, deadZone] read 0, and the rest is rescaled so motion starts at 0 just
// past the zone. With the left dead zone 7849, the range is 24918: 20308 gives 12459 / 24918 =
// 0.5, and 32767 gives 1.
float nXInputInput::ThumbValue(int16_t value, int32_t deadZone)
{
    const float range = static_cast<float>(32767 - deadZone);
    float result = 0.0f;
    if (value < -deadZone)
        result = static_cast<float>(value + deadZone) / range;
    else if (value > deadZone)
        result = static_cast<float>(value - deadZone) / range;
    // -32768 lies one step beyond the range's end.
    if (result < -1.0f)
        result = -1.0f;
    else if (result > 1.0f)
        result = 1.0f;
    return result;
}

// With the threshold at 30, the divisor is 225: 30 reads 0, and 255 reads 225 / 225 = 1.
float nXInputInput::TriggerValue(uint8_t value)
{
    if (value < kTriggerThreshold)
        return 0.0f;
    // What is left past the threshold spans the whole range, so a full press is 1.
    const float result = static_cast<float>(value - kTriggerThreshold) / static_cast<float>(255 - kTriggerThreshold);
    return result > 1.0f ? 1.0f : result;
}

// Keys with no mapping, the default case, always read as up.
bool nXInputInput::KeyOf(const nXInputState& state, int32_t key)
{
    uint16_t bit = 0;
    switch (key)
    {
    case nKey_UpArrow:
        bit = nXInputState::DPadUp;
        break;
    case nKey_DownArrow:
        bit = nXInputState::DPadDown;
        break;
    case nKey_LeftArrow:
        bit = nXInputState::DPadLeft;
        break;
    case nKey_RightArrow:
        bit = nXInputState::DPadRight;
        break;
    case nKey_Start:
        bit = nXInputState::Start;
        break;
    case nKey_Back:
        bit = nXInputState::Back;
        break;
    case nKey_L3:
        bit = nXInputState::LeftThumb;
        break;
    case nKey_R3:
        bit = nXInputState::RightThumb;
        break;
    case nKey_L1:
        bit = nXInputState::LeftShoulder;
        break;
    case nKey_R1:
        bit = nXInputState::RightShoulder;
        break;
    case nKey_Button0:
        bit = nXInputState::A;
        break;
    case nKey_Button1:
        bit = nXInputState::B;
        break;
    case nKey_Button2:
        bit = nXInputState::X;
        break;
    case nKey_Button3:
        bit = nXInputState::Y;
        break;
    default:
        return false;
    }
    return (state.buttons & bit) != 0;
}

float nXInputInput::ValueOf(const nXInputState& state, int32_t input)
{
    switch (input)
    {
    case nInput_X:
        return ThumbValue(state.thumbLX, kLeftThumbDeadZone);
    case nInput_Y:
        return ThumbValue(state.thumbLY, kLeftThumbDeadZone);
    case nInput_S:
        return ThumbValue(state.thumbRX, kRightThumbDeadZone);
    case nInput_T:
        return ThumbValue(state.thumbRY, kRightThumbDeadZone);
    case nInput_Button0:
        return TriggerValue(state.leftTrigger);
    // The input after Button0 is the right trigger.
    case nInput_Button0 + 1:
        return TriggerValue(state.rightTrigger);
    default:
        return 0.0f;
    }
}

bool nXInputInput::IsKeyDown(int32_t key)
{
    return KeyOf(m_state, key);
}

bool nXInputInput::WasKeyDown(int32_t key)
{
    return KeyOf(m_previous, key);
}

bool nXInputInput::GetInputRange(int32_t input, float& minimum, float& maximum)
{
    return PadInputRange(input, minimum, maximum);
}

float nXInputInput::GetValue(int32_t input)
{
    return ValueOf(m_state, input);
}

float nXInputInput::GetLastValue(int32_t input)
{
    return ValueOf(m_previous, input);
}
