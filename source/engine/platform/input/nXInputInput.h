#pragma once

#include <cstdint>

#include "core/nString.h"
#include "platform/input/nInputDevice.h"
#include "platform/input/nPadSource.h"

// One of the four pad slots, "XInput0" to "XInput3". An empty slot reads as
// released and centred.
class nXInputInput : public nInputDevice
{
public:
    // The result of a read from a slot with no controller.
    static constexpr int32_t kNotConnected = 1167;
    static constexpr int32_t kLeftThumbDeadZone = 7849;
    static constexpr int32_t kRightThumbDeadZone = 8689;
    static constexpr int32_t kTriggerThreshold = 30;

    nXInputInput(int32_t index, nPadSource* source);

    int32_t GetType() override { return nInputDeviceType_Game; }
    const char* GetName() override { return m_name.GetText(); }
    void Update() override;
    // The arrows read the directional pad; KeyCross* stay up.
    bool IsKeyDown(int32_t key) override;
    bool WasKeyDown(int32_t key) override;
    bool GetInputRange(int32_t input, float& minimum, float& maximum) override;
    // X, Y the left thumb, S, T the right one, Button0 and Button1 the triggers.
    float GetValue(int32_t input) override;
    float GetLastValue(int32_t input) override;

    int32_t GetIndex() const { return m_index; }
    int32_t GetLastResult() const { return m_lastResult; }
    void Detach() { m_source = nullptr; }

    // A thumb component past its dead zone, scaled to [-1, 1].
    static float ThumbValue(int16_t value, int32_t deadZone);
    // A trigger byte past its threshold, scaled to [0, 1].
    static float TriggerValue(uint8_t value);

private:
    static bool KeyOf(const nXInputState& state, int32_t key);
    static float ValueOf(const nXInputState& state, int32_t input);

    nString m_name;
    int32_t m_lastResult = kNotConnected;
    int32_t m_index;
    nXInputState m_state;
    nXInputState m_previous;
    nPadSource* m_source; // borrowed: the input system's, null once detached
};
