/*
 * Out-of-line scalar helpers: a remap between ranges that is clamped to the output range, and the
 * pairing of rotation orders that undo one another.
 */
#include "core/nMath.h"

float nMath::Remap(float x, float inMin, float inMax, float outMin, float outMax)
{
    const float span = inMax - inMin;
    if (span == 0.0f)
        return outMin;
    // Example: x = 5 in [0, 10] onto [100, 0] gives 0.5 * -100 + 100 = 50.
    const float r = (x - inMin) / span * (outMax - outMin) + outMin;
    // A reversed output range still limits to the interval between its ends.
    const float lo = outMin < outMax ? outMin : outMax;
    const float hi = outMin < outMax ? outMax : outMin;
    return Clamp(r, lo, hi);
}

int ReverseRotationOrder(int order)
{
    switch (order)
    {
    case 0: return 5;
    case 5: return 0;
    case 1: return 3;
    case 3: return 1;
    case 2: return 4;
    case 4: return 2;
    default: return 4;
    }
}
