#pragma once

#include <cstdint>

// Four floats red, green, blue, alpha, nominally 0 to 1 (HDR colours go
// beyond).
struct nColor
{
    float r;
    float g;
    float b;
    float a;

    constexpr nColor() : r(0.0f), g(0.0f), b(0.0f), a(1.0f) {}
    constexpr nColor(float ar, float ag, float ab, float aa = 1.0f) : r(ar), g(ag), b(ab), a(aa) {}

    nColor operator+(const nColor& o) const { return nColor(r + o.r, g + o.g, b + o.b, a + o.a); }
    nColor operator*(float s) const { return nColor(r * s, g * s, b * s, a * s); }
    bool operator==(const nColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const nColor& o) const { return !(*this == o); }

    // Each component clamped to [0, 1] (NaN as 0), then trunc(255 * c);
    // packed r | g << 8 | b << 16 | a << 24, i.e. bytes R, G, B, A in memory.
    uint32_t ToRGBA8() const;
};

static_assert(sizeof(nColor) == 16, "nColor is four packed floats");
