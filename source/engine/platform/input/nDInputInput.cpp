/*
 * Wraps one raw controller reached through a pad source under the id it was attached with.
 * OpenDevice asks the source to open that id and takes force feedback from the construction flag
 * alone. Update keeps the last two polled states, so the IsKeyDown/WasKeyDown and
 * GetValue/GetLastValue pairs read snapshots one Update apart. Rebind and Detach move or drop the
 * binding while keeping the device's identity.
 */
#include "platform/input/nDInputInput.h"

#include <cmath>
#include <cstring>

#include "core/Log.h"
#include "platform/input/PadInputRange.h"

namespace {

// Divides by 32767 and clamps only below: -32768 (about -1.00003) comes out as -1, 32767 as 1.
float Normalised(int32_t raw)
{
    const float value = static_cast<float>(raw) / 32767.0f;
    return value < -1.0f ? -1.0f : value;
}

} // namespace

nDInputInput::nDInputInput(const nPadSource::JoystickInfo& info, nPadSource* source)
    : m_name(info.name), m_flags(info.forceFeedback ? uint32_t(HasForceFeedback) : 0u), m_id(info.id), m_source(source)
{
    std::memcpy(m_guid, info.guid, sizeof(m_guid));
}

bool nDInputInput::OpenDevice()
{
    if (m_opened)
        return true;
    if (!m_source || !m_source->OpenJoystick(m_id))
    {
        Bv::Log::Error() << "Failed to create device.\n";
        return false;
    }
    m_opened = true;
    // A device without the flag still opens; only SetEffect then does nothing.
    m_hasEffect = (m_flags & HasForceFeedback) != 0;
    if (!m_hasEffect)
        Bv::Log::Warning() << "Failed to create device force feedback effect.\n";
    return true;
}

void nDInputInput::Rebind(int32_t id)
{
    if (id == m_id)
        return;
    // Reads resume under the new id only when the old one had been opened.
    const bool wasOpened = m_opened;
    if (m_opened && m_source)
        m_source->CloseJoystick(m_id);
    m_opened = false;
    m_hasEffect = false;
    m_id = id;
    if (wasOpened)
        OpenDevice();
}

void nDInputInput::Detach()
{
    // Does not close the id; afterwards Update yields default states and SetEffect does nothing.
    m_source = nullptr;
    m_opened = false;
    m_hasEffect = false;
}

void nDInputInput::Update()
{
    // The shift comes first, so an unopened device reports default states in both.
    m_previous = m_state;
    m_state = nJoystickState();
    if (m_opened && m_source)
        m_source->ReadJoystick(m_id, m_state);
}

void nDInputInput::SetEffect(float strength)
{
    if (!m_hasEffect || !m_source)
        return;
    // Scripts pass any number: bound it before converting.
    float magnitude = std::isfinite(strength) ? std::trunc(strength) : 0.0f;
    // Sign is dropped, so -2500.7 truncates to 2500, giving level 2500*65535/10000 = 16383; the
    // cap keeps the product within 32 bits.
    magnitude = std::fabs(magnitude);
    if (magnitude > 10000.0f)
        magnitude = 10000.0f;
    // Rumble has no direction: the force's size sets the motor level.
    const uint32_t level = static_cast<uint32_t>(magnitude) * 65535u / 10000u;
    m_source->SetRumble(m_id, static_cast<uint16_t>(level));
}

bool nDInputInput::KeyOf(const nJoystickState& state, int32_t key)
{
    if (key >= nKey_Button0 && key <= nKey_Button30)
        return state.buttons[key - nKey_Button0] != 0;
    switch (key)
    {
    case nKey_CrossUp:
        // Only these four exact hat values count; any other, diagonals included, presses no cross
        // key.
        return state.hats[0] == 0;
    case nKey_CrossDown:
        return state.hats[0] == 18000;
    case nKey_CrossLeft:
        return state.hats[0] == 27000;
    case nKey_CrossRight:
        return state.hats[0] == 9000;
    default:
        return false;
    }
}

float nDInputInput::ValueOf(const nJoystickState& state, int32_t input)
{
    switch (input)
    {
    case nInput_X:
        return Normalised(state.x);
    case nInput_Y:
        return Normalised(state.y);
    case nInput_Z:
        // Returned unscaled, and PadInputRange gives no range for Z or the rotations.
        return static_cast<float>(state.z);
    case nInput_S:
        return Normalised(state.sliders[0]);
    case nInput_T:
        return Normalised(state.sliders[1]);
    case nInput_RotX:
        return static_cast<float>(state.rotX);
    case nInput_RotY:
        return static_cast<float>(state.rotY);
    case nInput_RotZ:
        return static_cast<float>(state.rotZ);
    default:
        return 0.0f;
    }
}

bool nDInputInput::IsKeyDown(int32_t key)
{
    return KeyOf(m_state, key);
}

bool nDInputInput::WasKeyDown(int32_t key)
{
    return KeyOf(m_previous, key);
}

bool nDInputInput::GetInputRange(int32_t input, float& minimum, float& maximum)
{
    return PadInputRange(input, minimum, maximum);
}

float nDInputInput::GetValue(int32_t input)
{
    return ValueOf(m_state, input);
}

float nDInputInput::GetLastValue(int32_t input)
{
    return ValueOf(m_previous, input);
}
