#pragma once

// A pair of values: texture coordinates (u, v), 2D positions and sizes.
template <typename T>
struct tVector2
{
    T u;
    T v;

    constexpr tVector2() : u(T()), v(T()) {}
    constexpr tVector2(T a, T b) : u(a), v(b) {}

    bool operator==(const tVector2& o) const { return u == o.u && v == o.v; }
    bool operator!=(const tVector2& o) const { return !(*this == o); }
};
