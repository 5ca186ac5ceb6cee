#pragma once

#include <cstdint>
#include <vector>

#include "core/nString.h"

// A pad's state as the engine's scripts know it: buttons as one bit each,
// triggers as bytes, thumbs as signed 16-bit numbers with y pointing up.
struct nXInputState
{
    enum Buttons : uint16_t
    {
        DPadUp = 0x0001,
        DPadDown = 0x0002,
        DPadLeft = 0x0004,
        DPadRight = 0x0008,
        Start = 0x0010,
        Back = 0x0020,
        LeftThumb = 0x0040,
        RightThumb = 0x0080,
        LeftShoulder = 0x0100,
        RightShoulder = 0x0200,
        A = 0x1000,
        B = 0x2000,
        X = 0x4000,
        Y = 0x8000,
    };

    uint32_t packetNumber = 0;
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;
};

// A generic joystick's state: raw axes, hats in hundredths of a degree
// clockwise from up (centred: 0xFFFFFFFF), one byte per button (0x80 held).
struct nJoystickState
{
    static constexpr uint32_t kHatCentred = 0xFFFFFFFFu;

    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t rotX = 0;
    int32_t rotY = 0;
    int32_t rotZ = 0;
    int32_t sliders[2] = {0, 0};
    uint32_t hats[4] = {kHatCentred, kHatCentred, kHatCentred, kHatCentred};
    uint8_t buttons[32] = {};
};

// Where the game controllers are read. The SDL source reads SDL's game
// controllers and joysticks; tests put in their own.
class nPadSource
{
public:
    // One attached joystick that is not in a pad slot.
    struct JoystickInfo
    {
        nString name;
        // The device's GUID; identical devices share it.
        uint8_t guid[16] = {};
        // Tells this attachment apart from every other, for the life of the process.
        int32_t id = -1;
        bool forceFeedback = false;
    };

    virtual ~nPadSource() = default;

    // Starts the controller subsystem on first use; false when it cannot run.
    virtual bool Start() = 0;
    // Brings every device's state up to date, once per poll.
    virtual void Refresh() = 0;
    // The pad in slot 0 to 3 (the first four game controllers, in the
    // system's order). False, with the state left cleared, when the slot is empty.
    virtual bool ReadPad(int32_t slot, nXInputState& state) = 0;
    // The attached joysticks outside the pad slots, in the system's order.
    virtual void ListJoysticks(std::vector<JoystickInfo>& out) = 0;
    virtual bool OpenJoystick(int32_t id) = 0;
    virtual void CloseJoystick(int32_t id) = 0;
    // False, with the state left cleared, when the joystick is gone.
    virtual bool ReadJoystick(int32_t id, nJoystickState& state) = 0;
    // Starts or changes the force-feedback effect; level 0 to 65535.
    virtual bool SetRumble(int32_t id, uint16_t level) = 0;
};
