#include "core/nColor.h"

namespace {

uint32_t ToByte(float c)
{
    // Clamped first: converting an out-of-range float to an integer is
    // undefined, and HDR colours routinely exceed 1.
    if (!(c > 0.0f))
        return 0;
    if (c >= 1.0f)
        return 255;
    return uint32_t(255.0f * c);
}

} // namespace

uint32_t nColor::ToRGBA8() const
{
    return ToByte(r) | (ToByte(g) << 8) | (ToByte(b) << 16) | (ToByte(a) << 24);
}
