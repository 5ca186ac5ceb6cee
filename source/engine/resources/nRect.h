/*
 * Integer and float rectangles stored as start and end corners rather than origin and size, with
 * width and height derived by subtraction, plus intersection of two rectangles of the same kind.
 */
#pragma once

#include <algorithm>
#include <cstdint>

// Integer rectangle: start inclusive, end exclusive.
struct nRect
{
    int32_t sx = 0, sy = 0, ex = 0, ey = 0;

    constexpr nRect() = default;
    constexpr nRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) : sx(x0), sy(y0), ex(x1), ey(y1) {}
    // Widens the 16-bit corners to the 32-bit fields; the values are not otherwise changed.
    static constexpr nRect FromShorts(int16_t x0, int16_t y0, int16_t x1, int16_t y1) { return nRect(x0, y0, x1, y1); }

    constexpr int32_t GetWidth() const { return ex - sx; }
    constexpr int32_t GetHeight() const { return ey - sy; }
    // Moves only the end edge and leaves the start in place, so a negative width makes the
    // rectangle empty.
    constexpr void SetWidth(int32_t w) { ex = sx + w; }
    constexpr void SetHeight(int32_t h) { ey = sy + h; }
    constexpr bool IsEmpty() const { return ex <= sx || ey <= sy; }
    constexpr nRect operator+(const nRect& o) const { return nRect(sx + o.sx, sy + o.sy, ex + o.ex, ey + o.ey); }
    constexpr nRect operator*(const nRect& o) const { return nRect(sx * o.sx, sy * o.sy, ex * o.ex, ey * o.ey); }
    constexpr bool operator==(const nRect&) const = default;
};

struct nRectF
{
    float sx = 0, sy = 0, ex = 0, ey = 0;

    constexpr nRectF() = default;
    constexpr nRectF(float x0, float y0, float x1, float y1) : sx(x0), sy(y0), ex(x1), ey(y1) {}

    constexpr float GetWidth() const { return ex - sx; }
    constexpr float GetHeight() const { return ey - sy; }
    constexpr void SetWidth(float w) { ex = sx + w; }
    constexpr void SetHeight(float h) { ey = sy + h; }
    // Written as negated comparisons so that a NaN coordinate also counts as empty.
    constexpr bool IsEmpty() const { return !(ex > sx) || !(ey > sy); }
    constexpr nRectF operator+(const nRectF& o) const { return nRectF(sx + o.sx, sy + o.sy, ex + o.ex, ey + o.ey); }
    constexpr nRectF operator*(const nRectF& o) const { return nRectF(sx * o.sx, sy * o.sy, ex * o.ex, ey * o.ey); }
};

// The overlap can come out inverted: (0,0,10,10) with (5,5,20,20) gives (5,5,10,10), but disjoint
// inputs give an end below the start, which IsEmpty reports.
constexpr nRect IntersectRect(const nRect& a, const nRect& b)
{
    return nRect(std::max(a.sx, b.sx), std::max(a.sy, b.sy), std::min(a.ex, b.ex), std::min(a.ey, b.ey));
}

constexpr nRectF IntersectRectF(const nRectF& a, const nRectF& b)
{
    return nRectF(std::max(a.sx, b.sx), std::max(a.sy, b.sy), std::min(a.ex, b.ex), std::min(a.ey, b.ey));
}
