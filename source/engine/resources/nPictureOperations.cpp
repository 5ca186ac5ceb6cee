/*
 * Operations on 32-bit and float pictures: clipped blits with replace and blend modes, a scaled
 * blit with edge coverage, canvas resizing, bilinear sampling, resizing and box-filter reduction,
 * convolution, and a four-by-four-tap resample of 3-byte buffers. Blits copy the clipped source
 * area into a temporary picture and convert it to the destination's format before writing, so two
 * formats meet only through Convert. SampleRGBA32 and Resize share one coordinate formula, which
 * lets Resize swap per-pixel sampling for the separable ResizeBilinear32 and keep identical bytes.
 * In-place writers clear checksum; size changes install a new buffer through AttachBuffer.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/QuitDue.h"
#include "resources/PictureChannels.h"
#include "resources/PictureLog.h"
#include "resources/nPicture.h"

namespace {

// Clips a blit. Rectangles are widened to 64 bits so that extreme caller
// values cannot overflow while edges move.
bool ClipBlit(int64_t srcW, int64_t srcH, int64_t dstW, int64_t dstH, const nRect* sourceRect,
              const nRect* destinationRect, int64_t& sx, int64_t& sy, int64_t& dx, int64_t& dy, int64_t& w, int64_t& h)
{
    // Edges are exclusive ends; without a source rectangle the whole source is used.
    int64_t s0x = 0, s0y = 0, s1x = srcW, s1y = srcH;
    if (sourceRect)
    {
        s0x = sourceRect->sx;
        s0y = sourceRect->sy;
        s1x = sourceRect->ex;
        s1y = sourceRect->ey;
    }
    int64_t d0x = destinationRect ? destinationRect->sx : 0;
    int64_t d0y = destinationRect ? destinationRect->sy : 0;
    // The destination span is as long as the source span and starts at the destination rectangle's
    // corner; that rectangle's far edges are not read.
    int64_t d1x = d0x + (s1x - s0x), d1y = d0y + (s1y - s0y);

    // Trims a's span to 0..limit and moves b's matching edge by the same amount, keeping the two
    // spans aligned pixel for pixel.
    auto clip = [](int64_t& a0, int64_t& a1, int64_t& b0, int64_t& b1, int64_t limit) {
        if (a0 < 0)
        {
            b0 += -a0;
            a0 = 0;
        }
        if (a1 > limit)
        {
            b1 -= a1 - limit;
            a1 = limit;
        }
    };
    // Worked case, a 100-wide source to a 64-wide destination at x 40: the source span 0..100
    // passes, and the destination span 40..140 is cut at 64, pulling the source end to 24, so w is
    // 24.
    clip(s0x, s1x, d0x, d1x, srcW);
    clip(s0y, s1y, d0y, d1y, srcH);
    clip(d0x, d1x, s0x, s1x, dstW);
    clip(d0y, d1y, s0y, s1y, dstH);
    // Spans pushed past each other leave w or h at 0 or below, and the blit reports false.
    w = std::min(s1x - s0x, d1x - d0x);
    h = std::min(s1y - s0y, d1y - d0y);
    sx = s0x;
    sy = s0y;
    dx = d0x;
    dy = d0y;
    return w > 0 && h > 0;
}

inline uint8_t ClampByte(int64_t v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Sampling coordinate: NaN and negatives give 0, values past the end the
// last pixel.
inline float ClampCoordinate(float v, uint32_t size)
{
    // size must be nonzero; callers check it before sampling.
    if (!(v > 0.0f))
        return 0.0f;
    const float last = float(size - 1);
    return v >= last ? last : v;
}

} // namespace

bool nPicture::Flip(bool vertical, bool horizontal)
{
    if (!Is32BitWithPixels())
        return false;
    // An attached buffer may come with a zero side: nothing to move.
    if (width == 0 || height == 0)
        return true;
    uint32_t* px = reinterpret_cast<uint32_t*>(buffer);
    const uint64_t count = uint64_t(width) * height;
    if (vertical && horizontal)
    {
        // Flipping both ways is a 180-degree turn, a reversal of the whole pixel array. count is
        // at least 1 here, so count - 1 does not wrap.
        for (uint64_t i = 0, j = count - 1; i < j; ++i, --j)
            std::swap(px[i], px[j]);
    }
    else if (horizontal)
    {
        for (uint32_t y = 0; y < height; ++y)
        {
            uint32_t* row = px + uint64_t(y) * width;
            // width is at least 1, so width - 1 does not wrap; the middle pixel of an odd row
            // stays put.
            for (uint32_t i = 0, j = width - 1; i < j; ++i, --j)
                std::swap(row[i], row[j]);
        }
    }
    else if (vertical)
    {
        const size_t rowBytes = size_t(width) * 4;
        // Whole rows are swapped byte for byte, top with bottom, moving inward.
        for (uint32_t i = 0, j = height - 1; i < j; ++i, --j)
            std::swap_ranges(buffer + size_t(i) * rowBytes, buffer + size_t(i + 1) * rowBytes,
                             buffer + size_t(j) * rowBytes);
    }
    checksum = 0;
    return true;
}

bool nPicture::BlitRect(nPicture& destination, const nRect* sourceRect, const nRect* destinationRect,
                        BlendMode mode) const
{
    // A blit into the same picture is refused.
    if (!buffer || !destination.buffer || &destination == this)
        return false;
    const bool composes = mode == BlendCompose || mode == BlendComposeFast || mode == RgbToAlpha;
    // Compositing works on four-byte pixels only.
    if (composes && (!Is32BitWithPixels() || !destination.Is32BitWithPixels()))
        return false;
    int64_t sx, sy, dx, dy, w, h;
    if (!ClipBlit(width, height, destination.width, destination.height, sourceRect, destinationRect, sx, sy, dx, dy, w,
                  h))
        return false;
    if (mode > RgbToAlpha || (mode >= BlendAdd && mode <= BlendAlphaMultiply2x))
        return true;

    // Only the copied area is brought into the destination's format: the
    // rest of the destination is never touched.
    nPicture area;
    // The area takes the source format so rows can be copied as raw bytes; a float source has 12
    // bytes per pixel.
    if (!area.Alloc(uint32_t(w), uint32_t(h), format))
        return false;
    const size_t sbpp = format.isFloat ? 12 : format.bitsPerPixel / 8u;
    for (int64_t row = 0; row < h; ++row)
        std::memcpy(area.buffer + size_t(row * w) * sbpp, buffer + (size_t(sy + row) * width + size_t(sx)) * sbpp,
                    size_t(w) * sbpp);
    // Converting the whole area at once lets every mode below work on bytes in the destination's
    // layout; a failed conversion leaves the destination untouched.
    if (!area.Convert(destination.format))
        return false;

    const size_t dbpp = destination.format.bitsPerPixel / 8u;
    // The channel indices below are byte offsets within a four-byte destination pixel, so the
    // modes index bytes rather than masks.
    const PictureChannels ch(destination.format);
    for (int64_t row = 0; row < h; ++row)
    {
        const uint8_t* s = area.buffer + size_t(row * w) * dbpp;
        uint8_t* d = destination.buffer + (size_t(dy + row) * destination.width + size_t(dx)) * dbpp;
        switch (mode)
        {
        case BlendReplace: std::memcpy(d, s, size_t(w) * dbpp); break;
        case BlendCompose:
            for (int64_t i = 0; i < w; ++i, s += 4, d += 4)
                ComposeAt(d, ch, s[ch.red], s[ch.green], s[ch.blue], s[ch.alpha]);
            break;
        case BlendComposeFast:
            // The blend divides by 256 rather than 255: a 255 source at full alpha over 0 yields
            // 254. Alpha becomes the larger of the source and destination alphas.
            for (int64_t i = 0; i < w; ++i, s += 4, d += 4)
            {
                const uint32_t a = s[ch.alpha];
                const int idx[3] = {ch.red, ch.green, ch.blue};
                for (int k : idx)
                    d[k] = uint8_t((s[k] * a + d[k] * (255 - a)) / 256);
                d[ch.alpha] = std::max(s[ch.alpha], d[ch.alpha]);
            }
            break;
        case RgbToAlpha:
            // Only destination alpha changes, set to the mean of the source's red, green and blue:
            // pure red (255, 0, 0) gives 85.
            for (int64_t i = 0; i < w; ++i, s += 4, d += 4)
                d[ch.alpha] = uint8_t((s[ch.red] + s[ch.green] + s[ch.blue]) / 3);
            break;
        default: break;
        }
    }
    destination.checksum = 0;
    return true;
}

bool nPicture::BlitRectMasked(nPicture& destination, const nPicture& mask, const nRect* sourceRect,
                              const nRect* destinationRect) const
{
    if (!Is32BitWithPixels() || !destination.Is32BitWithPixels() || !mask.Is32BitWithPixels() || &destination == this)
        return false;
    int64_t sx, sy, dx, dy, w, h;
    if (!ClipBlit(width, height, destination.width, destination.height, sourceRect, destinationRect, sx, sy, dx, dy, w,
                  h))
        return false;
    // The mask is read from its own top-left corner, row for row with the clipped area, so the
    // copy is also cut to the mask's size.
    w = std::min<int64_t>(w, mask.width);
    h = std::min<int64_t>(h, mask.height);

    nPicture area;
    if (!area.Alloc(uint32_t(w), uint32_t(h), format))
        return false;
    for (int64_t row = 0; row < h; ++row)
        std::memcpy(area.buffer + size_t(row * w) * 4, buffer + (size_t(sy + row) * width + size_t(sx)) * 4,
                    size_t(w) * 4);
    if (!area.Convert(destination.format))
        return false;
    const PictureChannels ch(destination.format);
    const PictureChannels mc(mask.format);
    for (int64_t row = 0; row < h; ++row)
    {
        const uint8_t* s = area.buffer + size_t(row * w) * 4;
        const uint8_t* m = mask.buffer + size_t(row) * mask.width * 4;
        uint8_t* d = destination.buffer + (size_t(dy + row) * destination.width + size_t(dx)) * 4;
        for (int64_t i = 0; i < w; ++i, s += 4, d += 4, m += 4)
            ComposeAt(d, ch, s[ch.red], s[ch.green], s[ch.blue], m[mc.alpha]);
    }
    destination.checksum = 0;
    return true;
}

namespace {

inline uint32_t LerpColor(uint32_t a, uint32_t b, float t)
{
    // t is clamped to 0..1 and turned into 16-bit fixed point. Each byte moves that fraction of
    // the way from a toward b, truncating: t 0.25 from 0 to 200 gives 50.
    const uint64_t d = uint64_t(std::min(std::max(t, 0.0f), 1.0f) * 65536.0f);
    uint32_t r = 0;
    for (int k = 0; k < 4; ++k)
    {
        const uint64_t ca = (a >> (8 * k)) & 0xff, cb = (b >> (8 * k)) & 0xff;
        r |= uint32_t((ca * (65536 - d) + cb * d) / 65536) << (8 * k);
    }
    return r;
}

} // namespace

bool nPicture::BlitScaled(nPicture& destination, const nRectF* sourceRect, const nRectF* destinationRect) const
{
    if (!Is32BitWithPixels() || !destination.Is32BitWithPixels() || &destination == this)
        return false;
    nRectF s = sourceRect ? *sourceRect : nRectF(0, 0, float(width), float(height));
    nRectF d = destinationRect ? *destinationRect : nRectF(0, 0, float(destination.width), float(destination.height));
    const float vals[8] = {s.sx, s.sy, s.ex, s.ey, d.sx, d.sy, d.ex, d.ey};
    // Any infinite or NaN edge refuses the blit.
    for (float v : vals)
        if (!std::isfinite(v))
            return false;
    if (s.IsEmpty() || d.IsEmpty())
        return false;
    // Clip both rectangles proportionally: the scale between them stays.
    auto clip = [](float& a0, float& a1, float& b0, float& b1, float limit) {
        // scale is b's length per unit of a, so cutting a's edge moves b's edge by the matching
        // amount and the mapping between the rectangles stays. With source 0..200 drawn onto
        // 0..100, trimming 20 below source 0 trims 10 from the destination.
        const float scale = (b1 - b0) / (a1 - a0);
        if (a0 < 0)
        {
            b0 += -a0 * scale;
            a0 = 0;
        }
        if (a1 > limit)
        {
            b1 -= (a1 - limit) * scale;
            a1 = limit;
        }
    };
    clip(s.sx, s.ex, d.sx, d.ex, float(width));
    clip(s.sy, s.ey, d.sy, d.ey, float(height));
    // An axis emptied by clipping stops here, before the next clip divides by its length.
    if (s.IsEmpty() || d.IsEmpty())
        return false;
    clip(d.sx, d.ex, s.sx, s.ex, float(destination.width));
    clip(d.sy, d.ey, s.sy, s.ey, float(destination.height));
    if (s.IsEmpty() || d.IsEmpty())
        return false;

    const nPicture* src = this;
    nPicture converted;
    // A source in another format is sampled from a converted copy, leaving this picture unchanged.
    if (format != destination.format)
    {
        if (!converted.Copy(*this) || !converted.Convert(destination.format))
            return false;
        src = &converted;
    }
    // Source pixels per destination pixel on each axis.
    const float scaleX = s.GetWidth() / d.GetWidth(), scaleY = s.GetHeight() / d.GetHeight();
    // After clipping, d lies inside the destination, so rounding its edges outward still gives
    // rows and columns inside the buffer; the outermost ones are only partly covered.
    const int64_t x0 = int64_t(std::floor(d.sx)), x1 = int64_t(std::ceil(d.ex));
    const int64_t y0 = int64_t(std::floor(d.sy)), y1 = int64_t(std::ceil(d.ey));
    for (int64_t y = y0; y < y1; ++y)
    {
        // The fraction of row y that lies inside d: 1 for inner rows, less at fractional edges.
        const float cy = std::min(float(y + 1), d.ey) - std::max(float(y), d.sy);
        // The source position of the destination pixel's centre, less half a pixel to meet
        // SampleRGBA32's convention that whole positions are pixel centres. It is divided by the
        // height that SampleRGBA32 multiplies back in.
        const float v = (s.sy + (float(y) + 0.5f - d.sy) * scaleY - 0.5f) / float(height);
        uint32_t* row = reinterpret_cast<uint32_t*>(destination.buffer) + size_t(y) * destination.width;
        for (int64_t x = x0; x < x1; ++x)
        {
            const float cx = std::min(float(x + 1), d.ex) - std::max(float(x), d.sx);
            const float u = (s.sx + (float(x) + 0.5f - d.sx) * scaleX - 0.5f) / float(width);
            uint32_t sample = src->SampleRGBA32(u, v);
            uint8_t bytes[4];
            // Pixels are read and written as bytes, least significant first, so the row need not
            // be aligned.
            std::memcpy(bytes, &row[x], 4);
            const uint32_t old =
                uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
            const float coverage = cx * cy;
            // Fully covered pixels take the sample. Edge pixels blend from the old value by their
            // coverage, so a half-covered pixel moves halfway.
            const uint32_t value = coverage >= 1.0f ? sample : LerpColor(old, sample, coverage);
            for (int k = 0; k < 4; ++k)
                bytes[k] = uint8_t(value >> (8 * k));
            std::memcpy(&row[x], bytes, 4);
        }
    }
    destination.checksum = 0;
    return true;
}

bool nPicture::ResizeCanvas(int32_t left, int32_t top, int32_t right, int32_t bottom, const float* fillColor)
{
    if (!Is32BitWithPixels())
        return false;
    // Positive left and top remove columns and rows, positive right and bottom add them, and
    // negatives do the reverse. Width 100 with left 10 and right -5 leaves 85 columns, 15 removed.
    const int64_t newW = int64_t(width) - left + right, newH = int64_t(height) - top + bottom;
    // Removing more than the picture holds, or an empty result, is refused.
    const int64_t removedX = std::max<int64_t>(left, 0) + std::max<int64_t>(-int64_t(right), 0);
    const int64_t removedY = std::max<int64_t>(top, 0) + std::max<int64_t>(-int64_t(bottom), 0);
    if (newW <= 0 || newH <= 0 || removedX > int64_t(width) || removedY > int64_t(height))
        return false;
    // The byte count is checked in 64 bits: the sides alone may wrap it.
    uint8_t* out = nullptr;
    if (FitsMaxBytes(uint64_t(newW), uint64_t(newH), 4))
        out = AllocPixelBuffer(uint32_t(newW), uint32_t(newH), 32, false);
    if (!out)
    {
        PictureLogError("Failed to allocate destination buffer.");
        return false;
    }
    // Without a fill colour, opaque black is packed for this picture's format, which is 32-bit
    // here.
    const uint32_t fill = fillColor ? format.PackColor(fillColor[0], fillColor[1], fillColor[2], fillColor[3])
                                    : format.PackColor(0, 0, 0, 1);
    // The fill's bytes in little-endian order, as they lie in a pixel.
    uint8_t fillBytes[4] = {uint8_t(fill), uint8_t(fill >> 8), uint8_t(fill >> 16), uint8_t(fill >> 24)};
    for (int64_t y = 0; y < newH; ++y)
    {
        // Row y of the new canvas shows row y + top of the old one; anything outside the old
        // picture is fill.
        const int64_t oy = y + top;
        uint8_t* d = out + size_t(y * newW) * 4;
        for (int64_t x = 0; x < newW; ++x, d += 4)
        {
            const int64_t ox = x + left;
            if (ox >= 0 && oy >= 0 && ox < int64_t(width) && oy < int64_t(height))
                std::memcpy(d, buffer + (size_t(oy) * width + size_t(ox)) * 4, 4);
            else
                std::memcpy(d, fillBytes, 4);
        }
    }
    AttachBuffer(out, uint32_t(newW), uint32_t(newH), format, true);
    return true;
}

uint32_t nPicture::SampleRGBA32(float u, float v, uint32_t, uint32_t) const
{
    // Without pixels, a fixed error colour comes back.
    if (!buffer || width == 0 || height == 0)
        return 0xffff00ffu;
    if (format.isFloat)
    {
        float f[3];
        SampleFloat(u, v, f);
        // Float samples are converted channel by channel into bytes 0 to 2, with byte 3 opaque.
        return uint32_t(FloatToByte(f[0])) | uint32_t(FloatToByte(f[1])) << 8 | uint32_t(FloatToByte(f[2])) << 16 |
               0xff000000u;
    }
    // Four bytes per pixel are read: other depths have no such pixels.
    if (format.bitsPerPixel != 32)
        return 0xffff00ffu;
    const uint32_t W = width, H = height;
    // u and v are fractions of the picture. Scaled by its size and clamped, whole numbers land on
    // pixel centres.
    const float X = ClampCoordinate(u * float(W), W), Y = ClampCoordinate(v * float(H), H);
    const uint32_t ix = uint32_t(X), iy = uint32_t(Y);
    const uint8_t* p00 = buffer + (size_t(iy) * W + ix) * 4;
    // On the last column or row the missing neighbour repeats p00, so edges do not blend outward.
    const bool right = ix < W - 1, below = iy < H - 1;
    const uint8_t* p10 = right ? p00 + 4 : p00;
    const uint8_t* p01 = below ? p00 + size_t(W) * 4 : p00;
    const uint8_t* p11 = right && below ? p00 + size_t(W) * 4 + 4 : p00;
    // Fractions are in 1/256ths, and the four weights sum to 65536. With fx 128 and fy 0, a 0
    // beside a 255 yields 255 * 128 * 256 / 65536 = 127.
    const uint32_t fx = uint32_t((X - float(ix)) * 256.0f), fy = uint32_t((Y - float(iy)) * 256.0f);
    uint32_t result = 0;
    for (int k = 0; k < 4; ++k)
    {
        const uint32_t c = (p00[k] * (256 - fx) * (256 - fy) + p10[k] * fx * (256 - fy) + p01[k] * (256 - fx) * fy +
                            p11[k] * fx * fy) /
                           65536;
        result |= (c > 255 ? 255 : c) << (8 * k);
    }
    return result;
}

void nPicture::SampleFloat(float u, float v, float out[3]) const
{
    const uint32_t W = width, H = height;
    // The same coordinates as SampleRGBA32, kept in floats, over three 4-byte floats per pixel;
    // callers have checked that the size is nonzero.
    const float X = ClampCoordinate(u * float(W), W), Y = ClampCoordinate(v * float(H), H);
    const uint32_t ix = uint32_t(X), iy = uint32_t(Y);
    const float fx = X - float(ix), fy = Y - float(iy);
    const bool right = ix < W - 1, below = iy < H - 1;
    auto at = [&](uint32_t x, uint32_t y, int k) {
        float f;
        // memcpy reads the float without depending on the buffer's alignment.
        std::memcpy(&f, buffer + (size_t(y) * W + x) * 12 + size_t(k) * 4, 4);
        return f;
    };
    for (int k = 0; k < 3; ++k)
    {
        const float p00 = at(ix, iy, k);
        const float p10 = right ? at(ix + 1, iy, k) : p00;
        const float p01 = below ? at(ix, iy + 1, k) : p00;
        const float p11 = right && below ? at(ix + 1, iy + 1, k) : p00;
        out[k] = p00 * (1 - fx) * (1 - fy) + p10 * fx * (1 - fy) + p01 * (1 - fx) * fy + p11 * fx * fy;
    }
}

void nPicture::GetPixel(float u, float v, float out[4], uint32_t w, uint32_t h) const
{
    if (!buffer || width == 0 || height == 0)
    {
        // The error colour in floats, opaque.
        out[0] = 1.0f, out[1] = 0.0f, out[2] = 1.0f, out[3] = 1.0f;
        return;
    }
    if (format.isFloat)
    {
        SampleFloat(u, v, out);
        // Float pictures have no alpha channel and read as opaque.
        out[3] = 1.0f;
        return;
    }
    UnpackColor(SampleRGBA32(u, v, w, h), out);
}

void nPicture::GetPixelRGBA(float u, float v, float out[4], uint32_t w, uint32_t h) const
{
    float sample[4];
    GetPixel(u, v, sample, w, h);
    // Without pixels, and outside 32-bit pictures, no shifts are consulted: float samples are
    // reordered to red first and everything else passes through as sampled.
    if (!buffer || width == 0 || height == 0 || format.bitsPerPixel != 32)
    {
        // Float pixels hold blue, green, red; the no-pixel colour is symmetric.
        out[0] = format.isFloat ? sample[2] : sample[0];
        out[1] = sample[1];
        out[2] = format.isFloat ? sample[0] : sample[2];
        out[3] = sample[3];
        return;
    }
    // Absent channels read as no colour and full opacity.
    const float fallback[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int c = 0; c < 4; ++c)
    {
        const uint32_t shift = format.GetShift(c);
        // Entries of sample are taken as bytes of the pixel, so a channel reads the entry at its
        // byte, shift / 8: in BGRA8, red at shift 16 reads sample[2].
        out[c] = shift < 32 ? sample[shift / 8] : fallback[c];
    }
}

namespace {

// One axis of a bilinear resize: for each target position the two source
// pixels it blends (the second repeats the first at the far edge) and the
// weight of the second in 1/256ths. Computed with the same float steps as
// SampleRGBA32, so the resize gives its bytes exactly.
struct BilinearTaps
{
    std::vector<uint32_t> first, second, weight;

    BilinearTaps(uint32_t targetSize, uint32_t sourceSize) : first(targetSize), second(targetSize), weight(targetSize)
    {
        for (uint32_t i = 0; i < targetSize; ++i)
        {
            // The same expression Resize's per-pixel loop passes to SampleRGBA32. Target 4 over
            // source 2: i 0 clamps to 0 (taps 0 and 1, weight 0), i 1 gives 0.25 (weight 64), and
            // i 3 gives 1.25, clamped to 1 with both taps 1.
            const float u = (float(i) + 0.5f) / float(targetSize) - 0.5f / float(sourceSize);
            const float x = ClampCoordinate(u * float(sourceSize), sourceSize);
            const uint32_t ix = uint32_t(x);
            first[i] = ix;
            second[i] = ix < sourceSize - 1 ? ix + 1 : ix;
            weight[i] = uint32_t((x - float(ix)) * 256.0f);
        }
    }
};

// SampleRGBA32's blend, (p00 (256-fx)(256-fy) + p10 fx (256-fy) + p01 (256-fx) fy
// + p11 fx fy) / 65536, split into a horizontal pass per source row (kept
// while consecutive target rows share it) and a vertical pass per target row.
// The integer sums are the same, so the bytes are too; every sum stays below
// 2^24 and the result below 256.
void ResizeBilinear32(const uint8_t* source, uint32_t sourceWidth, uint32_t sourceHeight, uint8_t* out, uint32_t w,
                      uint32_t h)
{
    const BilinearTaps columns(w, sourceWidth), rows(h, sourceHeight);
    const size_t values = size_t(w) * 4;
    // Two lines of horizontal sums, with four 32-bit values per target pixel.
    std::vector<uint32_t> cache(values * 2);
    uint32_t* lines[2] = {cache.data(), cache.data() + values};
    // The source row each slot holds, or -1 while it is empty.
    int64_t cached[2] = {-1, -1};

    auto horizontal = [&](uint32_t sy, uint32_t* line) {
        const uint8_t* row = source + size_t(sy) * sourceWidth * 4;
        for (uint32_t i = 0; i < w; ++i)
        {
            const uint8_t* a = row + size_t(columns.first[i]) * 4;
            const uint8_t* b = row + size_t(columns.second[i]) * 4;
            const uint32_t fx = columns.weight[i], gx = 256 - fx;
            for (int k = 0; k < 4; ++k)
                line[size_t(i) * 4 + k] = a[k] * gx + b[k] * fx;
        }
    };
    // The cached line holding source row sy, filled on a miss into the slot
    // that is not `keep`.
    auto line = [&](uint32_t sy, int keep) -> int {
        for (int slot = 0; slot < 2; ++slot)
            if (cached[slot] == int64_t(sy))
                return slot;
        const int slot = keep == 0 ? 1 : 0;
        horizontal(sy, lines[slot]);
        cached[slot] = sy;
        return slot;
    };

    for (uint32_t j = 0; j < h; ++j)
    {
        // The upper line is fetched first, so fetching the lower one never evicts it. When both
        // are the same source row, as at the bottom edge, they share a slot.
        const int upper = line(rows.first[j], -1);
        const int lower = line(rows.second[j], upper);
        const uint32_t* top = lines[upper];
        const uint32_t* bottom = lines[lower];
        const uint32_t fy = rows.weight[j], gy = 256 - fy;
        uint8_t* d = out + size_t(j) * values;
        for (size_t k = 0; k < values; ++k)
            d[k] = uint8_t((top[k] * gy + bottom[k] * fy) >> 16);
    }
}

} // namespace

bool nPicture::Resize(uint32_t w, uint32_t h)
{
    // A zero side leaves nothing to sample, even when a buffer is attached.
    if (!buffer || width == 0 || height == 0)
        return false;
    // Both sides zero is refused, and one zero side keeps the aspect ratio: 200 by 100 resized to
    // (0, 50) becomes 100 by 50.
    if (w == 0 && h == 0)
        return false;
    if (w == 0)
    {
        if (height == 0)
            return false;
        w = uint32_t(std::min<uint64_t>(uint64_t(h) * width / height, UINT32_MAX));
    }
    else if (h == 0)
    {
        if (width == 0)
            return false;
        h = uint32_t(std::min<uint64_t>(uint64_t(w) * height / width, UINT32_MAX));
    }
    // A very thin picture can round the derived side down to 0.
    if (w == 0 || h == 0)
        return false;
    if (w == width && h == height)
        return true;
    // Only 32-bit and float pixels are resampled.
    if (!format.isFloat && format.bitsPerPixel != 32)
        return false;
    uint8_t* out = AllocPixelBuffer(w, h, format.isFloat ? 96 : 32, true);
    if (!out)
        return false;
    // 32-bit pictures take the separable pass, which matches per-pixel sampling byte for byte;
    // float pictures are sampled pixel by pixel below.
    if (!format.isFloat && width && height)
    {
        ResizeBilinear32(buffer, width, height, out, w, h);
        AttachBuffer(out, w, h, format, true);
        return true;
    }
    for (uint32_t j = 0; j < h; ++j)
    {
        const float v = (float(j) + 0.5f) / float(h) - 0.5f / float(height);
        for (uint32_t i = 0; i < w; ++i)
        {
            const float u = (float(i) + 0.5f) / float(w) - 0.5f / float(width);
            if (format.isFloat)
            {
                float f[3];
                SampleFloat(u, v, f);
                std::memcpy(out + (size_t(j) * w + i) * 12, f, 12);
            }
            else
            {
                const uint32_t s = SampleRGBA32(u, v);
                uint8_t* d = out + (size_t(j) * w + i) * 4;
                d[0] = uint8_t(s), d[1] = uint8_t(s >> 8), d[2] = uint8_t(s >> 16), d[3] = uint8_t(s >> 24);
            }
        }
    }
    // Float results are recorded as RGBFloat.
    AttachBuffer(out, w, h, format.isFloat ? nPictureFormat::RGBFloat : format, true);
    return true;
}

bool nPicture::Reduce(uint32_t w, uint32_t h)
{
    if (!buffer)
        return false;
    if (w == 0 && h == 0)
        return false;
    // One zero side follows the aspect ratio, as in Resize.
    if (w == 0)
        w = height ? uint32_t(std::min<uint64_t>(uint64_t(h) * width / height, UINT32_MAX)) : 0;
    else if (h == 0)
        h = width ? uint32_t(std::min<uint64_t>(uint64_t(w) * height / width, UINT32_MAX)) : 0;
    if (w == 0 || h == 0)
        return false;
    // Growing along either side is left to Resize's bilinear sampling.
    if (w > width || h > height)
        return Resize(w, h);
    if (!Is32BitWithPixels())
        return false;
    if (w == width && h == height)
        return true;
    uint8_t* out = AllocPixelBuffer(w, h, 32, true);
    if (!out)
        return false;
    // A box filter: target pixel i covers the source span from i * fxStep to (i + 1) * fxStep, and
    // each source pixel counts by its part inside. Width 3 to 2 gives fxStep 1.5: target 0 takes
    // source 0 whole and half of source 1, and target 1 takes the other half of 1 and all of 2.
    const double fxStep = double(width) / w, fyStep = double(height) / h;
    std::vector<double> row(size_t(w) * 4);
    for (uint32_t j = 0; j < h; ++j)
    {
        // row accumulates one target row's weighted sums in doubles.
        std::fill(row.begin(), row.end(), 0.0);
        const double y0 = j * fyStep, y1 = (j + 1) * fyStep;
        for (uint32_t sy = uint32_t(y0); sy < height && double(sy) < y1; ++sy)
        {
            const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
            if (wy <= 0)
                continue;
            const uint8_t* srow = buffer + size_t(sy) * width * 4;
            for (uint32_t i = 0; i < w; ++i)
            {
                const double x0 = i * fxStep, x1 = (i + 1) * fxStep;
                for (uint32_t sx = uint32_t(x0); sx < width && double(sx) < x1; ++sx)
                {
                    const double wx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
                    if (wx <= 0)
                        continue;
                    for (int k = 0; k < 4; ++k)
                        row[size_t(i) * 4 + k] += srow[size_t(sx) * 4 + k] * wx * wy;
                }
            }
        }
        // The covered weights sum to the box area, so dividing by it gives the mean.
        const double area = fxStep * fyStep;
        for (uint32_t i = 0; i < w; ++i)
            for (int k = 0; k < 4; ++k)
            {
                // A hair of slack keeps exact averages from truncating one below.
                const double value = row[size_t(i) * 4 + k] / area + 1e-6;
                out[(size_t(j) * w + i) * 4 + k] = ClampByte(int64_t(value));
            }
    }
    AttachBuffer(out, w, h, format, true);
    return true;
}

bool nPicture::ApplyConvolution(uint32_t kernelWidth, uint32_t kernelHeight, const int32_t* kernel, int32_t scale,
                                int32_t passes)
{
    if (!Is32BitWithPixels())
    {
        PictureLogError("Convolution filter only supported on 32bpp picture.");
        return false;
    }
    if (kernelWidth == 0 || kernelHeight == 0 || !kernel)
    {
        Bv::Log::Error() << "Invalid kernel size (" << kernelWidth << "x" << kernelHeight << ").\n";
        return false;
    }
    // No passes is a success with nothing changed; too many are cut to kMaxConvolutionPasses.
    if (passes <= 0)
        return true;
    if (passes > kMaxConvolutionPasses)
    {
        Bv::Log::Warning() << "Convolution passes " << passes << " clamped to " << kMaxConvolutionPasses << ".\n";
        passes = kMaxConvolutionPasses;
    }
    // Passes alternate between this buffer and the clone, each pass reading the other's result.
    nPicture* copy = Clone(*this);
    if (!copy->buffer)
    {
        delete copy;
        return false;
    }
    const int64_t W = width, H = height, kw = kernelWidth, kh = kernelHeight;
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        // The last pass writes into this picture.
        const bool intoThis = ((passes - 1 - pass) % 2) == 0;
        const uint8_t* src = intoThis ? copy->buffer : buffer;
        uint8_t* dst = intoThis ? buffer : copy->buffer;
        for (int64_t y = 0; y < H; ++y)
        {
            // A pass over a large picture with a large kernel takes minutes:
            // a due quit stops it at a row, the picture keeping the passes
            // done in whole.
            if (Bv::QuitDue::IsSet())
            {
                // When this pass reads the clone, this buffer is half written, so the clone's last
                // complete pass is copied back. When it reads this buffer, the completed passes
                // are already here.
                if (src != buffer)
                    std::memcpy(buffer, src, size_t(W) * size_t(H) * 4);
                delete copy;
                checksum = 0;
                Bv::Log::Warning() << "Convolution stopped after " << pass << " of " << passes
                                   << " passes: the viewer is quitting.\n";
                return false;
            }
            // A window kh rows tall, placed so that the pixel sits kh / 2 rows below its top: kh 3
            // covers y - 1 to y + 1, and kh 4 covers y - 2 to y + 1.
            const int64_t wy0 = y - kh / 2, wy1 = y + kh - kh / 2;
            for (int64_t x = 0; x < W; ++x)
            {
                const int64_t wx0 = x - kw / 2, wx1 = x + kw - kw / 2;
                int64_t sums[4] = {0, 0, 0, 0};
                int64_t used = 0;
                // Taps outside the picture are skipped and used sums only the weights applied, so
                // edge pixels are normalised by the part of the kernel that fits.
                for (int64_t yy = std::max<int64_t>(wy0, 0); yy < std::min(wy1, H); ++yy)
                    for (int64_t xx = std::max<int64_t>(wx0, 0); xx < std::min(wx1, W); ++xx)
                    {
                        // Kernel weights are row-major, kw per row, and indexed from the window's
                        // top-left even where the window overhangs the picture.
                        const int64_t k = kernel[(yy - wy0) * kw + (xx - wx0)];
                        const uint8_t* p = src + (size_t(yy) * W + size_t(xx)) * 4;
                        for (int c = 0; c < 4; ++c)
                            sums[c] += k * p[c];
                        used += k;
                    }
                // Each result is sum * (scale * 64 / used) / 16384, computed in 128 bits so no
                // product overflows. A 3 by 3 kernel of ones with scale 256 over a flat 100 gives
                // 16384 / 9 = 1820, then 900 * 1820 / 16384 = 99. When the weights cancel to 0,
                // the sums are scaled by scale / 256 alone.
                const __int128 multiplier = used != 0 ? (__int128(scale) * 64) / used : __int128(scale) * 64;
                uint8_t* d = dst + (size_t(y) * W + size_t(x)) * 4;
                for (int c = 0; c < 4; ++c)
                {
                    const __int128 n = __int128(sums[c]) * multiplier;
                    __int128 q = n / 16384;
                    // The division rounds toward minus infinity for negative sums, which then
                    // clamp to 0.
                    if (n % 16384 != 0 && n < 0)
                        --q;
                    d[c] = uint8_t(q < 0 ? 0 : (q > 255 ? 255 : int(q)));
                }
            }
        }
    }
    delete copy;
    checksum = 0;
    return true;
}

uint8_t* Resample4x4(const uint8_t* source, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width,
                     uint32_t height)
{
    // Takes and returns tightly packed 3-byte pixels; null input or a zero size yields nullptr.
    // The result comes from std::malloc, so it is released with std::free.
    if (!source || sourceWidth == 0 || sourceHeight == 0 || width == 0 || height == 0)
        return nullptr;
    // The size is checked before the multiplication so that it cannot wrap.
    if (!nPicture::FitsMaxBytes(width, height, 3))
        return nullptr;
    const uint64_t bytes = uint64_t(width) * height * 3;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    if (!out)
        return nullptr;
    // A polynomial in t that passes through p1 at t 0 and p2 at t 1, shaped by the outer
    // neighbours p0 and p3.
    auto interp = [](double p0, double p1, double p2, double p3, double t) {
        return p1 + t / 2 *
                        ((p2 - p0) + t * ((p0 - 2 * p1 + p2) + t * (3 * (p0 - p3) + 9 * (p2 - p1) +
                                                                    t * (5 * (p3 - p0) + 15 * (p1 - p2) +
                                                                         t * (2 * (p0 - p3) + 6 * (p2 - p1))))));
    };
    // Reads past an edge repeat the border pixel.
    auto at = [&](int64_t x, int64_t y, int c) {
        x = std::min<int64_t>(std::max<int64_t>(x, 0), sourceWidth - 1);
        y = std::min<int64_t>(std::max<int64_t>(y, 0), sourceHeight - 1);
        return double(source[(size_t(y) * sourceWidth + size_t(x)) * 3 + c]);
    };
    for (uint32_t j = 0; j < height; ++j)
    {
        // Pixel centres are aligned: 2 source rows to 4 puts row 0 at -0.25, so iy is -1 and ty is
        // 0.75, with the reads clamped.
        const double sy = (j + 0.5) * sourceHeight / height - 0.5;
        const int64_t iy = int64_t(std::floor(sy));
        const double ty = sy - double(iy);
        for (uint32_t i = 0; i < width; ++i)
        {
            const double sx = (i + 0.5) * sourceWidth / width - 0.5;
            const int64_t ix = int64_t(std::floor(sx));
            const double tx = sx - double(ix);
            for (int c = 0; c < 3; ++c)
            {
                double col[4];
                for (int r = 0; r < 4; ++r)
                {
                    const int64_t y = iy - 1 + r;
                    // Each horizontal result is clamped to 0..255 before the vertical pass.
                    col[r] = std::min(255.0, std::max(0.0, interp(at(ix - 1, y, c), at(ix, y, c), at(ix + 1, y, c),
                                                                  at(ix + 2, y, c), tx)));
                }
                const double v = interp(col[0], col[1], col[2], col[3], ty);
                // Rounded to the nearest integer, then clamped into a byte.
                out[(size_t(j) * width + i) * 3 + c] =
                    ClampByte(int64_t(std::lround(std::min(255.0, std::max(0.0, v)))));
            }
        }
    }
    return out;
}
