/*
 * Default answers for a device that reads nothing: every key is up, every value and range is
 * absent or zero, and writes and effects are refused or ignored.
 */
#include "platform/input/nInputDevice.h"

bool nInputDevice::IsKeyDown(int32_t)
{
    return false;
}

bool nInputDevice::WasKeyDown(int32_t)
{
    return false;
}

bool nInputDevice::GetInputRange(int32_t, float&, float&)
{
    return false;
}

float nInputDevice::GetValue(int32_t)
{
    return 0.0f;
}

float nInputDevice::GetLastValue(int32_t)
{
    return 0.0f;
}

bool nInputDevice::SetValue(int32_t, float)
{
    return false;
}

void nInputDevice::SetEffect(float)
{
}
