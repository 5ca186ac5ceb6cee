#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Scalar helpers shared by the vector, matrix and bounds code. Everything is
// single precision; atan2 goes through double and is rounded back.
namespace nMath {

constexpr float Pi = 3.14159265358979323846f;
constexpr float TwoPi = 6.28318530717958647692f;
constexpr float HalfPi = 1.57079632679489661923f;
constexpr float Epsilon = 1e-6f;

inline bool FloatEquals(float a, float b) { return std::fabs(a - b) < Epsilon; }
inline bool FloatIsZero(float a) { return a >= -Epsilon && a <= Epsilon; }
// False for NaN and for anything beyond the float range.
inline bool IsFinite(float a) { return std::fabs(a) <= 3.4028235e38f; }

// Rounded with floorf/ceilf: integer truncation rounds integral values the
// wrong way and overflows past 2^31.
inline float Floor(float a) { return std::floor(a); }
inline float Ceil(float a) { return std::ceil(a); }
// Fractional part with the sign of a (as modff gives it).
inline float Fraction(float a)
{
    float whole;
    return std::modf(a, &whole);
}

inline float Clamp(float a, float lo, float hi) { return a < lo ? lo : (a > hi ? hi : a); }

// A float read as an integer: truncated toward zero, saturating at the
// type's bounds, NaN giving 0. A plain cast of an out-of-range value is
// undefined behaviour, and device calls turn its garbage into errors.
template <typename T>
T SaturatingTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    // The maximum of a 64-bit type is not exact as a double: compare with
    // the first value past it.
    if (truncated >= std::ldexp(1.0, std::numeric_limits<T>::digits))
        return std::numeric_limits<T>::max();
    return T(truncated);
}

// (x - inMin) / (inMax - inMin) mapped onto [outMin, outMax] and kept inside
// it. An empty input range maps everything to outMin.
float Remap(float x, float inMin, float inMax, float outMin, float outMax);

inline float SafeAsin(float a) { return std::asin(Clamp(a, -1.0f, 1.0f)); }
inline float SafeAcos(float a) { return std::acos(Clamp(a, -1.0f, 1.0f)); }

inline float Sin(float a) { return std::sin(a); }
inline float Cos(float a) { return std::cos(a); }
inline float Tan(float a) { return std::tan(a); }
inline float Asin(float a) { return std::asin(a); }
inline float Acos(float a) { return std::acos(a); }
inline float Atan(float a) { return std::atan(a); }
inline float Atan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
inline float Pow(float a, float b) { return std::pow(a, b); }
inline float Sqrt(float a) { return std::sqrt(a); }

} // namespace nMath

// Rotation orders, named by the matrix product they build for column vectors
// (the last letter's axis is applied first).
enum nRotationOrder : int
{
    nRotationZYX = 0,
    nRotationYZX = 1,
    nRotationZXY = 2,
    nRotationXZY = 3,
    nRotationYXZ = 4, // the engine's default
    nRotationXYZ = 5,
    nRotationXY = 6,  // Rx * Ry, the z angle ignored
};

constexpr int nDefaultRotationOrder = nRotationYXZ;

// The order that undoes a rotation built in the given order: 0<->5, 1<->3,
// 2<->4; anything else gives the default order.
int ReverseRotationOrder(int order);
