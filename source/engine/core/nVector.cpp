/*
 * Out-of-line vector maths: length and normalising, clamping, rounding, random filling, a spatial
 * hash and turning a direction into Euler angles. Each function reads only the vectors it is
 * given, except Randomize, which advances the engine generator three times per call.
 */
#include "core/nVector.h"

#include <cmath>

#include "core/nMath.h"
#include "core/nRandom.h"

nVector nVector::operator/(float s) const
{
    if (s == 0.0f)
        return nVector(0.0f, 0.0f, 0.0f, 0.0f);
    const float inv = 1.0f / s;
    return nVector(x * inv, y * inv, z * inv);
}

float nVector::Length() const
{
    return std::sqrt(LengthSquared());
}

nVector nVector::Normalize() const
{
    const float len = Length();
    if (len == 0.0f)
        return nVector(0.0f, 0.0f, 0.0f);
    return nVector(x / len, y / len, z / len);
}

void nVector::NormalizeInPlace()
{
    const float len = Length();
    if (len == 0.0f)
        return;
    x /= len;
    y /= len;
    z /= len;
}

nVector nVector::ClampLength(float max) const
{
    const float s = LengthSquared();
    // Comparing squares skips the square root in the common short case; with max 2 and a length of
    // 3, s = 9 > 4, so k = 2/3.
    if (s <= max * max || s < 1e-6f)
        return *this;
    const float k = max / std::sqrt(s);
    return nVector(x * k, y * k, z * k);
}

nVector nVector::Abs() const
{
    return nVector(std::fabs(x), std::fabs(y), std::fabs(z));
}

nVector nVector::Saturate() const
{
    return nVector(nMath::Clamp(x, 0.0f, 1.0f), nMath::Clamp(y, 0.0f, 1.0f), nMath::Clamp(z, 0.0f, 1.0f));
}

nVector nVector::Clamp(float min, float max) const
{
    auto c = [&](float v) { return v < min ? min : (v > max ? max : v); };
    return nVector(c(x), c(y), c(z));
}

nVector nVector::Floor() const
{
    return nVector(std::floor(x), std::floor(y), std::floor(z), std::floor(w));
}

nVector nVector::Ceil() const
{
    return nVector(std::ceil(x), std::ceil(y), std::ceil(z), std::ceil(w));
}

void nVector::Randomize(float min, float max)
{
    const float span = max - min;
    // Rounding can carry min + span * f up to max itself when min is large
    // against the span; the interval stays open at the top.
    const bool open = max > min;
    const float below = open ? std::nextafter(max, min) : max;
    auto draw = [&] {
        // Sixteen bits of the generator give a fraction in steps of 1/65536 up to 65535/65536, so
        // for min 0 and max 1 the largest draw is about 0.99998.
        const float v = min + span * (float(RandomStep() & 0xFFFFu) / 65536.0f);
        return open && v >= max ? below : v;
    };
    z = draw();
    y = draw();
    x = draw();
    w = 1.0f;
}

namespace {

// Float to int32 truncation that stays defined for huge or NaN inputs.
int32_t TruncToInt(float v)
{
    if (!(v == v))
        return 0;
    // The literal rounds to 2^31, so every float from 2^31 up is clamped before the cast, which
    // would be undefined there.
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace

uint32_t nVector::HashPosition() const
{
    // Scaling by 10 and truncating toward zero puts 1.25 in cell 12; since -0.09 and 0.09 both
    // give 0, the cell at zero is twice as wide along each axis.
    const uint32_t X = uint32_t(TruncToInt(x * 10.0f));
    const uint32_t Y = uint32_t(TruncToInt(y * 10.0f));
    const uint32_t Z = uint32_t(TruncToInt(z * 10.0f));
    return Y * 0xD8163841u - Z * 0x34E54CE1u - X * 0x72594CBDu;
}

nVector nVector::Cross(const nVector& a, const nVector& b)
{
    return nVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

nVector nVector::ToAngles(const nVector& direction, const nVector* up)
{
    nVector angles(0.0f, 0.0f, 0.0f);
    const float len = direction.Length();
    if (len == 0.0f)
        return angles;

    angles.x = -nMath::SafeAsin(direction.y / len);
    const float horizontal = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    if (horizontal > 1e-5f)
    {
        float y = nMath::SafeAsin(direction.x / horizontal);
        // asin alone covers only headings within pi/2 of +Z; for z < 0 the angle is mirrored, so
        // (1, 0, -1) gives pi - pi/4 = 3pi/4 and (-1, 0, -1) gives -3pi/4.
        if (direction.z < 0.0f)
            y = y < 0.0f ? -(nMath::Pi + y) : nMath::Pi - y;
        angles.y = y;
    }

    if (up)
    {
        // Up vector of the frame Ry(y) * Rx(x), i.e. its second column.
        const float sx = std::sin(angles.x), cx = std::cos(angles.x);
        const float sy = std::sin(angles.y), cy = std::cos(angles.y);
        const nVector frameUp(sy * sx, cx, cy * sx);
        const nVector wanted = up->Normalize();
        const float d = Dot(wanted, frameUp);
        float roll;
        if (d >= 1.0f)
            roll = 0.0f;
        else if (d <= -1.0f)
            roll = nMath::Pi;
        else
            roll = std::acos(d);
        // The side of direction that the cross product lies on picks the roll's sign; the zero
        // test keeps an aligned frame at 0 instead of 2pi.
        if (Dot(Cross(frameUp, wanted), direction) <= 0.0f && roll != 0.0f)
            roll = nMath::TwoPi - roll;
        angles.z = roll;
    }
    return angles;
}
