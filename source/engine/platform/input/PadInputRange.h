#pragma once

#include <cstdint>

// The ranges both game controller kinds report: the four stick axes (X, Y,
// S, T) span [-1, 1], the two triggers (Button0, Button0 + 1) [0, 1]; false
// for any other input.
bool PadInputRange(int32_t input, float& minimum, float& maximum);
