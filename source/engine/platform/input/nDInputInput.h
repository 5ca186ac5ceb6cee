#pragma once

#include <cstdint>

#include "core/nString.h"
#include "platform/input/nInputDevice.h"
#include "platform/input/nPadSource.h"

// A game controller outside the pad slots, found by its product name and
// read raw; opened on its first lookup, polled only once opened.
class nDInputInput : public nInputDevice
{
public:
    enum Flags : uint32_t
    {
        HasForceFeedback = 1,
    };

    nDInputInput(const nPadSource::JoystickInfo& info, nPadSource* source);

    int32_t GetType() override { return nInputDeviceType_Game; }
    const char* GetName() override { return m_name.GetText(); }
    void Update() override;
    // KeyButton0 to KeyButton30 the buttons; KeyCross* the first hat's four
    // straight directions (diagonals give none).
    bool IsKeyDown(int32_t key) override;
    bool WasKeyDown(int32_t key) override;
    bool GetInputRange(int32_t input, float& minimum, float& maximum) override;
    // X, Y, S and T scaled to their [-1, 1] range; Z and the rotations raw.
    float GetValue(int32_t input) override;
    float GetLastValue(int32_t input) override;
    // Constant force, 10000 being full strength either way.
    void SetEffect(float strength) override;

    // Opens the device and its force-feedback effect; false when the device
    // could not be opened (it then stays unopened and unpolled).
    virtual bool OpenDevice();

    bool IsOpened() const { return m_opened; }
    bool HasEffect() const { return m_hasEffect; }
    uint32_t GetFlags() const { return m_flags; }
    const uint8_t* GetGuid() const { return m_guid; }
    int32_t GetId() const { return m_id; }
    // The same device seen again under a new attachment: reads follow it.
    void Rebind(int32_t id);
    void Detach();

private:
    static bool KeyOf(const nJoystickState& state, int32_t key);
    static float ValueOf(const nJoystickState& state, int32_t input);

    bool m_opened = false;
    bool m_hasEffect = false;
    nJoystickState m_state;
    nJoystickState m_previous;
    nString m_name;
    uint32_t m_flags = 0;
    uint8_t m_guid[16] = {};
    int32_t m_id;
    nPadSource* m_source; // borrowed: the input system's, null once detached
};
