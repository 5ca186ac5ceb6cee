/*
 * Composites and draws onto 32-bit integer pictures. ComposeAlpha and ComposeChannel perform the
 * blending math, and ComposeAt applies it to one pixel at byte positions taken from
 * PictureChannels. SetPixel and BlendPixelAA plot single points. DrawLine clips and walks a
 * segment, calling PlotPoint for each step. FillRect, MakeGrey and IsSimilar work on whole
 * pictures. Every writer sets checksum to 0.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "resources/PictureChannels.h"
#include "resources/nPicture.h"

uint8_t ComposeAlpha(uint8_t a, uint8_t b)
{
    // Example: 128 and 128 give 128 + 128 - 64 = 192; 255 and 255 give 256, which is clamped to
    // 255.
    const int v = int(a) + int(b) - (int(a) * int(b)) / 256;
    return uint8_t(std::min(255, std::max(0, v)));
}

uint8_t ComposeChannel(uint8_t destinationAlpha, uint8_t destination, uint8_t source, uint8_t sourceAlpha,
                       uint8_t resultAlpha)
{
    // A result alpha of 0 returns 0 so that the division below never divides by zero.
    if (resultAlpha == 0)
        return 0;
    // Example: source 200 at alpha 255 over destination 100 at alpha 255 gives 51000 + 25500 -
    // 25400 = 51100, and 51100 / 255 = 200.
    const int n = int(source) * sourceAlpha + int(destination) * destinationAlpha -
                  (int(sourceAlpha) * destination * destinationAlpha) / 256;
    return uint8_t(std::min(255, std::max(0, n / int(resultAlpha))));
}

void ComposeColor(uint8_t alpha, uint8_t* pixel, uint8_t red, uint8_t green, uint8_t blue)
{
    const uint8_t ad = pixel[3];
    const uint8_t a = ComposeAlpha(alpha, ad);
    pixel[0] = ComposeChannel(ad, pixel[0], red, alpha, a);
    pixel[1] = ComposeChannel(ad, pixel[1], green, alpha, a);
    pixel[2] = ComposeChannel(ad, pixel[2], blue, alpha, a);
    pixel[3] = a;
}

void UnpackColor(uint32_t packed, float out[4])
{
    for (int k = 0; k < 4; ++k)
        out[k] = float((packed >> (8 * k)) & 0xff) * 0.003921569f;
}

float EdgeFunction(float ax, float ay, float bx, float by, float px, float py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

void ComposeAt(uint8_t* pixel, const PictureChannels& ch, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    // Same arithmetic as ComposeColor, but the channel positions come from the format instead of
    // being fixed.
    const uint8_t ad = pixel[ch.alpha];
    const uint8_t a = ComposeAlpha(alpha, ad);
    pixel[ch.red] = ComposeChannel(ad, pixel[ch.red], red, alpha, a);
    pixel[ch.green] = ComposeChannel(ad, pixel[ch.green], green, alpha, a);
    pixel[ch.blue] = ComposeChannel(ad, pixel[ch.blue], blue, alpha, a);
    pixel[ch.alpha] = a;
}

namespace {

bool Finite(std::initializer_list<float> values)
{
    // Rejecting NaN and infinity here keeps the floor and size_t casts below defined.
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

void nPicture::SetPixel(float alpha, float x, float y, float red, float green, float blue)
{
    if (!Is32BitWithPixels() || !Finite({alpha, x, y, red, green, blue}))
        return;
    // Flooring keeps x = -0.5 off column 0, where truncation would have put it. The bounds test is
    // done in double, before any cast.
    const double fx = std::floor(double(x)), fy = std::floor(double(y));
    if (fx < 0 || fy < 0 || fx >= width || fy >= height)
        return;
    uint8_t* p = buffer + (size_t(fy) * width + size_t(fx)) * 4;
    ComposeAt(p, PictureChannels(format), FloatToByte(red), FloatToByte(green), FloatToByte(blue), FloatToByte(alpha));
    checksum = 0;
}

void nPicture::BlendPixelAA(float red, float x, float y, float green, float blue, float alpha)
{
    if (!Is32BitWithPixels() || !Finite({alpha, x, y, red, green, blue}))
        return;
    const double ix = std::floor(double(x)), iy = std::floor(double(y));
    const double fx = double(x) - ix, fy = double(y) - iy;
    const double A = FloatToByte(alpha);
    const uint8_t r = FloatToByte(red), g = FloatToByte(green), b = FloatToByte(blue);
    const PictureChannels ch(format);
    // The point's alpha is shared among the four surrounding pixels in proportion to overlap.
    // Example: x 2.25, y 3.5 and alpha byte 200 give 75, 25, 75 and 25 to (2,3), (3,3), (2,4) and
    // (3,4).
    const double cover[4] = {(1 - fx) * (1 - fy) * A, fx * (1 - fy) * A, (1 - fx) * fy * A, fx * fy * A};
    for (int k = 0; k < 4; ++k)
    {
        // Bit 0 of k moves one pixel right and bit 1 one pixel down; neighbours outside the
        // picture are skipped.
        const double px = ix + (k & 1), py = iy + (k >> 1);
        if (px < 0 || py < 0 || px >= width || py >= height)
            continue;
        ComposeAt(buffer + (size_t(py) * width + size_t(px)) * 4, ch, r, g, b, uint8_t(cover[k]));
    }
    checksum = 0;
}

void nPicture::PlotPoint(bool antialias, float x, float y, float red, float green, float blue, float alpha)
{
    if (antialias)
        BlendPixelAA(red, x, y, green, blue, alpha);
    else
        SetPixel(alpha, x, y, red, green, blue);
}

namespace {

// Clips the segment along one axis (a is that axis, b the other) to
// [lo, hi], edges included. False when nothing remains.
bool ClipAxis(double& a0, double& b0, double& a1, double& b1, double lo, double hi)
{
    // The ends are swapped so a0 <= a1, and each end keeps its own b.
    if (a0 > a1)
    {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    if (a1 < lo || a0 > hi)
        return false;
    const double da = a1 - a0, db = b1 - b0;
    if (da == 0)
        return true;
    if (a0 < lo)
    {
        // Example: a from 0 to 10 and b from 0 to 20, clipped at lo 5, give b0 = 10.
        b0 += db * (lo - a0) / da;
        a0 = lo;
    }
    if (a1 > hi)
    {
        b1 -= db * (a1 - hi) / da;
        a1 = hi;
    }
    return true;
}

} // namespace

void nPicture::DrawLine(bool antialias, float fx0, float fy0, float fx1, float fy1, float red, float green, float blue,
                        float alpha, const nRectF* clip)
{
    if (!Is32BitWithPixels() || !Finite({fx0, fy0, fx1, fy1, red, green, blue, alpha}))
        return;
    if (clip && !Finite({clip->sx, clip->sy, clip->ex, clip->ey}))
        return;
    double x0 = fx0, y0 = fy0, x1 = fx1, y1 = fy1;
    double dx = x1 - x0, dy = y1 - y0;
    // The start point moves back along the line to the whole coordinate below it on the major
    // axis. Example: x0 2.6, y0 1, dx 4, dy 2 move it to (2, 0.7), so the steps land on whole
    // columns.
    const bool steep = std::fabs(dy) > std::fabs(dx);
    if (steep)
    {
        const double ny = std::floor(y0);
        if (dy != 0)
            x0 -= dx * (y0 - ny) / dy;
        y0 = ny;
    }
    else
    {
        const double nx = std::floor(x0);
        if (dx != 0)
            y0 -= dy * (x0 - nx) / dx;
        x0 = nx;
    }
    if (clip)
    {
        if (!ClipAxis(x0, y0, x1, y1, clip->sx, clip->ex))
            return;
        if (x0 == x1 && (x0 < clip->sx || x0 > clip->ex))
            return;
        if (!ClipAxis(y0, x0, y1, x1, clip->sy, clip->ey))
            return;
    }
    // Points are stepped along the major axis; only those whose footprint can
    // touch the picture are visited, so any length ends quickly.
    double a0, b0, a1, b1, limitA, limitB;
    if (steep)
    {
        a0 = y0, b0 = x0, a1 = y1, b1 = x1, limitA = height, limitB = width;
    }
    else
    {
        a0 = x0, b0 = y0, a1 = x1, b1 = y1, limitA = width, limitB = height;
    }
    if (a0 > a1)
    {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const double step = a1 != a0 ? (b1 - b0) / (a1 - a0) : 0.0;
    // k runs over 0 .. count-1 with a = a0 + k < a1.
    const double count = std::ceil(a1 - a0);
    double kLo = 0, kHi = count - 1;
    // The -1 margin lets a point within one pixel of the low edge still be plotted; a point at
    // -0.5 covers pixel 0 when antialiased. Example: a0 -100.5 and width 640 give k from 100 to
    // 740, that is a from -0.5 to 639.5.
    kLo = std::max(kLo, std::ceil(-1.0 - a0));
    kHi = std::min(kHi, std::floor(limitA - a0));
    if (step != 0)
    {
        // The same window is applied to the minor axis by solving b0 + k * step against -1 and
        // limitB.
        double k0 = (-1.0 - b0) / step, k1 = (limitB - b0) / step;
        if (k0 > k1)
            std::swap(k0, k1);
        kLo = std::max(kLo, std::ceil(k0));
        kHi = std::min(kHi, std::floor(k1));
    }
    else if (b0 < -1.0 || b0 > limitB)
        return;
    if (!(kLo <= kHi))
        return;
    // Example: a0 0 and a1 5 give count 5 and k from 0 to 4, so the far end point is not drawn.
    for (int64_t k = int64_t(kLo); k <= int64_t(kHi); ++k)
    {
        const double a = a0 + double(k), b = b0 + double(k) * step;
        if (steep)
            PlotPoint(antialias, float(b), float(a), red, green, blue, alpha);
        else
            PlotPoint(antialias, float(a), float(b), red, green, blue, alpha);
    }
}

bool nPicture::FillRect(float red, float green, float blue, float alpha, const nRect* rect, bool keepAlpha)
{
    if (!Is32BitWithPixels())
        return false;
    // With no rect the whole picture is filled. Rect ends are exclusive, and an empty overlap
    // returns false without writing anything.
    const uint32_t value = format.PackColor(red, green, blue, alpha);
    nRect area(0, 0, int32_t(width), int32_t(height));
    if (rect)
    {
        area = IntersectRect(*rect, area);
        if (area.IsEmpty())
            return false;
    }
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    const PictureChannels ch(format);
    const uint8_t r = FloatToByte(red), g = FloatToByte(green), b = FloatToByte(blue);
    for (int32_t y = area.sy; y < area.ey; ++y)
    {
        uint8_t* p = buffer + (size_t(y) * width + size_t(area.sx)) * 4;
        for (int32_t x = area.sx; x < area.ex; ++x, p += 4)
        {
            // keepAlpha writes only the colour bytes; otherwise all four bytes of the packed value
            // are written, least significant first.
            if (keepAlpha)
            {
                p[ch.red] = r;
                p[ch.green] = g;
                p[ch.blue] = b;
            }
            else
            {
                p[0] = bytes[0], p[1] = bytes[1], p[2] = bytes[2], p[3] = bytes[3];
            }
        }
    }
    checksum = 0;
    return true;
}

bool nPicture::MakeGrey()
{
    if (!Is32BitWithPixels() || width == 0)
        return false;
    const PictureChannels ch(format);
    const uint64_t count = uint64_t(width) * height;
    uint8_t* p = buffer;
    for (uint64_t i = 0; i < count; ++i, p += 4)
    {
        // Integer mean, truncated: 10, 20 and 31 give 20. Alpha is left unchanged.
        const uint8_t grey = uint8_t((p[ch.red] + p[ch.green] + p[ch.blue]) / 3);
        p[ch.red] = p[ch.green] = p[ch.blue] = grey;
    }
    checksum = 0;
    return true;
}

bool nPicture::IsSimilar(const nPicture& other, float tolerance) const
{
    // Only size and depth must match; masks and channel order are not compared.
    if (width != other.width || height != other.height)
        return false;
    // Both must hold pixels of the same integer depth: anything else would
    // read past one of the buffers.
    if (!buffer || !other.buffer || format.isFloat || other.format.isFloat ||
        format.bitsPerPixel != other.format.bitsPerPixel)
        return false;
    // Absolute differences: opposite errors must not cancel out.
    const uint64_t bytes = GetByteSize();
    // Every byte counts, alpha included, each scaled to 0..1. The total grows with the picture's
    // size: a 1x1 pair whose pixels differ by 51 in one byte sums to 0.2.
    double sum = 0;
    for (uint64_t i = 0; i < bytes; ++i)
        sum += std::abs(int(buffer[i]) - int(other.buffer[i])) / 255.0;
    return sum <= double(tolerance);
}
