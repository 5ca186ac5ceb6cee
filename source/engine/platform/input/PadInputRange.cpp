/*
 * Gives the fixed value ranges shared by the controller kinds, so every device answers range
 * queries alike.
 */
#include "platform/input/PadInputRange.h"

#include "platform/input/nInputDevice.h"

bool PadInputRange(int32_t input, float& minimum, float& maximum)
{
    switch (input)
    {
    case nInput_X:
    case nInput_Y:
    case nInput_S:
    case nInput_T:
        minimum = -1.0f;
        maximum = 1.0f;
        return true;
    case nInput_Button0:
    case nInput_Button0 + 1:
        minimum = 0.0f;
        maximum = 1.0f;
        return true;
    // Buttons and other axes leave minimum and maximum untouched.
    default:
        return false;
    }
}
