#pragma once
// Numbers many tests compare against, in one place so that suites compiled a
// batch of files at a time see a single definition.

#include <limits>

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kHalfPi = 1.57079633f;
