#pragma once

#include <cstdint>

#include "core/nSharedObject.h"

// What GetType returns.
enum nInputDeviceType : int32_t
{
    nInputDeviceType_Keyboard = 1,
    nInputDeviceType_Mouse = 2,
    nInputDeviceType_Game = 3,
};

// Arguments of GetInputRange, GetValue, GetLastValue and SetValue.
enum nInputCode : int32_t
{
    nInput_X = 1,
    nInput_Y = 2,
    nInput_Z = 3,
    nInput_S = 4,
    nInput_T = 5,
    nInput_R = 6,
    nInput_RotX = 7,
    nInput_RotY = 8,
    nInput_RotZ = 9,
    nInput_RotS = 10,
    nInput_RotT = 11,
    nInput_RotR = 12,
    nInput_Button0 = 13,
    nInput_Button15 = 28,
};

// Arguments of IsKeyDown and WasKeyDown; scripts know them by these names
// without the "nKey_" prefix ("KeyLShift", ...). Code 0 is never down.
enum nKeyCode : int32_t
{
    nKey_None = 0,
    nKey_LShift = 1,
    nKey_RShift,
    nKey_LCtrl,
    nKey_RCtrl,
    nKey_LAlt,
    nKey_RAlt,
    nKey_LWin,
    nKey_RWin,
    nKey_Tab = 9,
    nKey_CapsLock,
    nKey_Space,
    nKey_Backspace,
    nKey_Insert = 13,
    nKey_Suppr,
    nKey_Home,
    nKey_End,
    nKey_PageUp,
    nKey_PageDown,
    nKey_UpArrow = 19,
    nKey_DownArrow,
    nKey_LeftArrow,
    nKey_RightArrow,
    nKey_Escape = 23,
    nKey_F1 = 24,
    nKey_F12 = 35,
    nKey_PrintScreen = 36,
    nKey_ScrollLock,
    nKey_Pause,
    nKey_NumLock,
    nKey_Return = 40,
    nKey_Numpad0 = 41,
    nKey_Numpad9 = 50,
    nKey_Add = 51,
    nKey_Sub,
    nKey_Mul,
    nKey_Div,
    nKey_Enter = 55,
    nKey_A = 56,
    nKey_Z = 81,
    nKey_Button0 = 82,
    nKey_Button1,
    nKey_Button2,
    nKey_Button3,
    nKey_Button30 = 112,
    nKey_Back = 113,
    nKey_Start,
    nKey_Select,
    nKey_L1 = 116,
    nKey_L2,
    nKey_L3,
    nKey_R1,
    nKey_R2,
    nKey_R3,
    nKey_CrossUp = 122,
    nKey_CrossDown,
    nKey_CrossLeft,
    nKey_CrossRight,
    nKey_Count = 126,
};

// A polled input device. Each keeps the state of the current poll and of the
// previous one, so "was down" and "last value" need no events. The base
// answers "nothing": up keys, zero values, no ranges.
class nInputDevice : public nSharedObject
{
public:
    ~nInputDevice() override = default;

    virtual int32_t GetType() = 0;
    virtual const char* GetName() = 0;
    // Reads the hardware, keeping the previous state.
    virtual void Update() = 0;
    // Slots kept for callers compiled against them; nothing gives them a meaning.
    virtual bool ReservedFlag() { return true; }
    virtual int32_t ReservedQuery(int32_t) { return 0; }
    virtual bool IsKeyDown(int32_t key);
    virtual bool WasKeyDown(int32_t key);
    virtual bool GetInputRange(int32_t input, float& minimum, float& maximum);
    virtual float GetValue(int32_t input);
    virtual float GetLastValue(int32_t input);
    virtual bool SetValue(int32_t input, float value);
    virtual void SetEffect(float strength);
};
