/*
 * Exercises nPicture geometry, blitting, sampling, resizing and convolution through table-driven
 * cases, plus the free functions IntersectRect, IntersectRectF and Resample4x4. Inputs come from
 * FillPicture or from Gradient, whose bytes encode each pixel's coordinates, so an expected value
 * shows where a result pixel came from. PixelAt and PictureBytes read results back in memory
 * order. CapturedLog collects the log lines that refusals must write, and a QuitDueReset is held
 * while Bv::QuitDue is set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "PictureTestSupport.h"
#include "../support/QuitDueReset.h"

namespace {

// A 4x4 RGBA8 picture whose pixel (x, y) is (x, y, 10 * x + y, 200 + x + y).
void Gradient(nPicture& p)
{
    // Rows form the outer loop, so bytes run row by row. Pixel (3, 0), for example, is 3, 0, 30,
    // 203.
    std::vector<uint8_t> bytes;
    for (uint8_t y = 0; y < 4; ++y)
        for (uint8_t x = 0; x < 4; ++x)
            bytes.insert(bytes.end(), {x, y, uint8_t(10 * x + y), uint8_t(200 + x + y)});
    FillPicture(p, 4, 4, nPictureFormat::RGBA8, bytes);
}

TEST(PictureOperations, IntersectRect)
{
    // Rectangles are start and end corners; the overlap takes the larger starts and the smaller
    // ends, giving x 5..10 and y 0..5.
    EXPECT_EQ(IntersectRect(nRect(0, 0, 10, 10), nRect(5, -5, 20, 5)), nRect(5, 0, 10, 5));
    // The spans 0..2 and 3..4 do not overlap on either axis.
    EXPECT_TRUE(IntersectRect(nRect(0, 0, 2, 2), nRect(3, 3, 4, 4)).IsEmpty());
    // The float version uses the same rule: sx = max(0, 0.5) and ex = min(1.5, 3).
    const nRectF f = IntersectRectF(nRectF(0, 0, 1.5f, 2), nRectF(0.5f, 1, 3, 3));
    EXPECT_FLOAT_EQ(f.sx, 0.5f);
    EXPECT_FLOAT_EQ(f.ex, 1.5f);
}

TEST(PictureOperations, FlipTable)
{
    struct Case
    {
        bool vertical, horizontal;
        std::vector<uint8_t> firstBytes;
    };
    // First byte of each pixel in buffer order after the flip (x + 4 * y encodes the origin).
    const Case cases[] = {
        {false, false, {0, 1, 2, 3}},
        {true, false, {12, 13, 14, 15}},
        {false, true, {3, 2, 1, 0}},
        {true, true, {15, 14, 13, 12}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes;
        for (uint8_t i = 0; i < 16; ++i)
            bytes.insert(bytes.end(), {i, 0, 0, 255});
        nPicture p;
        FillPicture(p, 4, 4, nPictureFormat::RGBA8, bytes);
        // A vertical flip brings row 3 (values 12..15) to the top; a horizontal flip reverses each
        // row, so row 0 reads 3, 2, 1, 0.
        ASSERT_TRUE(p.Flip(c.vertical, c.horizontal));
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(p, x, 0)[0], c.firstBytes[x]) << c.vertical << c.horizontal;
        // Each flip is its own inverse, so applying it again restores every byte.
        p.Flip(c.vertical, c.horizontal);
        EXPECT_EQ(PictureBytes(p), bytes);
    }
    nPicture rgb;
    FillPicture(rgb, 1, 1, nPictureFormat::RGB8, {1, 2, 3});
    // Flipping a three-byte RGB8 picture is refused.
    EXPECT_FALSE(rgb.Flip(true, false));
}

TEST(PictureOperations, ZeroSidedAttachedBuffersAreLeftAlone)
{
    // A buffer attached with a zero side: nothing may be read or written
    // beyond the first pixel's worth of bytes the caller handed over.
    struct Case
    {
        uint32_t w, h;
        const nPictureFormat* format;
    };
    const Case cases[] = {{0, 3, &nPictureFormat::RGBA8},
                          {3, 0, &nPictureFormat::RGBA8},
                          {0, 0, &nPictureFormat::RGBA8},
                          {0, 2, &nPictureFormat::RGBFloat},
                          {2, 0, &nPictureFormat::RGBFloat}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes(12, 5);
        nPicture p;
        // The 12-byte vector covers one float pixel or three RGBA8 pixels, whatever the attached
        // dimensions are.
        p.AttachBuffer(bytes.data(), c.w, c.h, *c.format, false);
        // Integer pictures flip nothing and succeed; float pictures never flip.
        for (const bool vertical : {false, true})
            for (const bool horizontal : {false, true})
                EXPECT_EQ(p.Flip(vertical, horizontal), !c.format->isFloat) << c.w << "x" << c.h;
        // A picture with a zero side has nothing to resample, so Resize refuses and keeps the
        // width.
        EXPECT_FALSE(p.Resize(4, 4)) << c.w << "x" << c.h;
        EXPECT_EQ(p.GetWidth(), c.w);
        EXPECT_EQ(bytes, std::vector<uint8_t>(12, 5)) << c.w << "x" << c.h;
    }
}

TEST(PictureOperations, BlitReplaceClipsToDestination)
{
    nPicture source, destination(100, 100);
    ASSERT_TRUE(source.Alloc(10, 10, nPictureFormat::RGBA8));
    std::fill(source.GetBuffer(), source.GetBuffer() + source.GetByteSize(), 0xab);
    // Zero end coordinates leave the size to the source; only the position 95, 0 is given.
    const nRect at(95, 0, 0, 0);
    ASSERT_TRUE(source.BlitRect(destination, nullptr, &at, nPicture::BlendReplace));
    size_t written = 0;
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 100; ++x)
        {
            const bool inside = x >= 95 && y < 10;
            EXPECT_EQ(PixelAt(destination, x, y)[0], inside ? 0xab : 0) << x << "," << y;
            written += inside;
        }
    // Only columns 95..99 fit, so 5 columns x 10 rows = 50 pixels are written.
    EXPECT_EQ(written, 50u);

    const std::vector<uint8_t> before = PictureBytes(destination);
    const nRect outside(100, 3, 0, 0);
    // x = 100 equals the destination width, so nothing overlaps and the blit refuses.
    EXPECT_FALSE(source.BlitRect(destination, nullptr, &outside, nPicture::BlendReplace));
    // A position this far outside overlaps nothing either; neither refusal may write a byte.
    const nRect farAway(-2000000000, -2000000000, 0, 0);
    EXPECT_FALSE(source.BlitRect(destination, nullptr, &farAway, nPicture::BlendReplace));
    EXPECT_EQ(PictureBytes(destination), before);
}

TEST(PictureOperations, BlitSourceRectangleMovesDestination)
{
    nPicture source, destination;
    Gradient(source);
    FillPicture(destination, 4, 4, nPictureFormat::RGBA8, std::vector<uint8_t>(64, 0));
    // Source starts at -1: the lost column shifts the destination by one.
    const nRect from(-1, 1, 2, 3), to(0, 0, 0, 0);
    // Source columns -1..0 clip to column 0, and the destination start moves right by the clipped
    // column. Source rows 1..2 land at destination rows 0..1, so destination (1, 0) receives
    // source (0, 1).
    ASSERT_TRUE(source.BlitRect(destination, &from, &to, nPicture::BlendReplace));
    EXPECT_EQ(PixelAt(destination, 0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(destination, 1, 0), (std::vector<uint8_t>{0, 1, 1, 201}));
    EXPECT_EQ(PixelAt(destination, 2, 1), (std::vector<uint8_t>{1, 2, 12, 203}));
    EXPECT_EQ(PixelAt(destination, 3, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(PictureOperations, BlendModesOnFourByFour)
{
    struct Case
    {
        nPicture::BlendMode mode;
        std::vector<uint8_t> source, destination, expected;
    };
    // Compose weighs by source alpha: 200 at alpha 128 over 100 gives 100 + 50 = 150, and over
    // black gives 100. A zero-alpha source over zero-alpha destination yields all zeros. The fast
    // path lands one below those values: 255 over 0 gives 254, and 125, 75, 100 become 124, 74,
    // 99. RgbToAlpha keeps the destination colour and sets its alpha to 60 from the source colour
    // 30, 60, 90.
    const std::vector<Case> cases = {
        {nPicture::BlendReplace, {200, 100, 50, 128}, {1, 2, 3, 4}, {200, 100, 50, 128}},
        {nPicture::BlendCompose, {200, 100, 50, 128}, {0, 0, 0, 255}, {100, 50, 25, 255}},
        {nPicture::BlendCompose, {200, 100, 50, 128}, {100, 100, 100, 255}, {150, 100, 75, 255}},
        {nPicture::BlendCompose, {200, 100, 50, 0}, {9, 8, 7, 0}, {0, 0, 0, 0}},
        {nPicture::BlendComposeFast, {255, 255, 255, 255}, {0, 0, 0, 0}, {254, 254, 254, 255}},
        {nPicture::BlendComposeFast, {200, 0, 100, 64}, {100, 100, 100, 200}, {124, 74, 99, 200}},
        {nPicture::RgbToAlpha, {30, 60, 90, 7}, {1, 2, 3, 4}, {1, 2, 3, 60}},
        {nPicture::BlendMultiply, {30, 60, 90, 7}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        nPicture source, destination;
        std::vector<uint8_t> s, d;
        for (int i = 0; i < 16; ++i)
        {
            s.insert(s.end(), c.source.begin(), c.source.end());
            d.insert(d.end(), c.destination.begin(), c.destination.end());
        }
        FillPicture(source, 4, 4, nPictureFormat::RGBA8, s);
        FillPicture(destination, 4, 4, nPictureFormat::RGBA8, d);
        // The 2 x 2 source corner lands at x 1..2, y 1..2; every pixel outside must keep the
        // destination value.
        const nRect from(0, 0, 2, 2), to(1, 1, 0, 0);
        ASSERT_TRUE(source.BlitRect(destination, &from, &to, c.mode)) << c.mode;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
            {
                const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
                EXPECT_EQ(PixelAt(destination, x, y), inside ? c.expected : c.destination)
                    << "mode " << c.mode << " at " << x << "," << y;
            }
    }
}

TEST(PictureOperations, BlitConvertsOnlyTheCopiedArea)
{
    // An RGB source must leave the destination's alpha outside the area alone.
    nPicture source, destination;
    FillPicture(source, 1, 1, nPictureFormat::RGB8, {10, 20, 30});
    FillPicture(destination, 2, 1, nPictureFormat::RGBA8, {1, 2, 3, 200, 4, 5, 6, 201});
    // Only the copied area is converted: the pixel gets alpha 0 because RGB8 has none, and the
    // neighbour keeps 201.
    ASSERT_TRUE(source.BlitRect(destination, nullptr, nullptr, nPicture::BlendReplace));
    EXPECT_TRUE(destination.GetFormat() == nPictureFormat::RGBA8);
    EXPECT_EQ(PictureBytes(destination), (std::vector<uint8_t>{10, 20, 30, 0, 4, 5, 6, 201}));

    // Differently ordered 32-bit pictures compose channel by channel.
    FillPicture(source, 1, 1, nPictureFormat::BGRA8, {50, 100, 200, 128});
    FillPicture(destination, 1, 1, nPictureFormat::RGBA8, {0, 0, 0, 255});
    ASSERT_TRUE(source.BlitRect(destination, nullptr, nullptr, nPicture::BlendCompose));
    // Channels are matched by meaning rather than byte position: red 200 at alpha 128 over black
    // gives red 100 in RGBA8 byte 0.
    EXPECT_EQ(PictureBytes(destination), (std::vector<uint8_t>{100, 50, 25, 255}));
    EXPECT_TRUE(destination.GetFormat() == nPictureFormat::RGBA8);
}

TEST(PictureOperations, CompositingBlitsNeedFourBytePixels)
{
    nPicture rgb, rgba;
    FillPicture(rgb, 2, 2, nPictureFormat::RGB8, std::vector<uint8_t>(12, 9));
    FillPicture(rgba, 2, 2, nPictureFormat::RGBA8, std::vector<uint8_t>(16, 1));
    // Every compositing mode refuses when either side uses three-byte pixels, and neither picture
    // changes.
    for (nPicture::BlendMode mode : {nPicture::BlendCompose, nPicture::BlendComposeFast, nPicture::RgbToAlpha})
    {
        EXPECT_FALSE(rgb.BlitRect(rgba, nullptr, nullptr, mode)) << mode;
        EXPECT_FALSE(rgba.BlitRect(rgb, nullptr, nullptr, mode)) << mode;
    }
    EXPECT_EQ(PictureBytes(rgba), std::vector<uint8_t>(16, 1));
    EXPECT_EQ(PictureBytes(rgb), std::vector<uint8_t>(12, 9));
    // An RGB8 mask is refused as well.
    EXPECT_FALSE(rgba.BlitRectMasked(rgba, rgb, nullptr, nullptr));
}

TEST(PictureOperations, MaskedBlitTakesAlphaFromMask)
{
    nPicture source, destination, mask, badMask;
    FillPicture(source, 2, 2, nPictureFormat::RGBA8, std::vector<uint8_t>(16, 200));
    FillPicture(destination, 3, 3, nPictureFormat::RGBA8, std::vector<uint8_t>(36, 0));
    for (int i = 0; i < 9; ++i)
        destination.GetBuffer()[i * 4 + 3] = 255;
    // Mask: 1 x 2, alpha 255 on top and 128 below; its width limits the blit.
    FillPicture(mask, 1, 2, nPictureFormat::RGBA8, {0, 0, 0, 255, 0, 0, 0, 128});
    const nRect to(1, 1, 0, 0);
    // The 1 x 2 mask limits the area to column 1, rows 1..2.
    ASSERT_TRUE(source.BlitRectMasked(destination, mask, nullptr, &to));
    EXPECT_EQ(PixelAt(destination, 1, 1), (std::vector<uint8_t>{200, 200, 200, 255}));
    // Mask alpha 128 halves source 200 over black to 100, and destination alpha stays 255.
    EXPECT_EQ(PixelAt(destination, 1, 2), (std::vector<uint8_t>{100, 100, 100, 255}));
    EXPECT_EQ(PixelAt(destination, 2, 1), (std::vector<uint8_t>{0, 0, 0, 255}));
    FillPicture(badMask, 2, 2, nPictureFormat::RGB8, std::vector<uint8_t>(12, 255));
    // A three-byte mask is refused.
    EXPECT_FALSE(source.BlitRectMasked(destination, badMask, nullptr, &to));
}

TEST(PictureOperations, BlitScaledCoversFractionalEdges)
{
    nPicture source, destination;
    FillPicture(source, 1, 1, nPictureFormat::RGBA8, {255, 255, 255, 255});
    FillPicture(destination, 3, 1, nPictureFormat::RGBA8, std::vector<uint8_t>(12, 0));
    const nRectF to(0, 0, 1.5f, 1);
    // An end x of 1.5 covers destination pixel 1 by half.
    ASSERT_TRUE(source.BlitScaled(destination, nullptr, &to));
    EXPECT_EQ(PixelAt(destination, 0, 0), std::vector<uint8_t>(4, 255));
    // Half coverage scales all four channels, alpha included, to 127; pixel 2 stays untouched.
    EXPECT_EQ(PixelAt(destination, 1, 0), std::vector<uint8_t>(4, 127));
    EXPECT_EQ(PixelAt(destination, 2, 0), std::vector<uint8_t>(4, 0));
    nPicture empty;
    EXPECT_FALSE(empty.BlitScaled(destination, nullptr, nullptr));
}

TEST(PictureOperations, ResizeCanvas)
{
    nPicture p;
    Gradient(p);
    const float red[4] = {1, 0, 0, 1};
    // One column of fill on the left, the bottom three rows removed.
    ASSERT_TRUE(p.ResizeCanvas(-1, 0, 0, -3, red));
    ASSERT_EQ(p.GetWidth(), 5u);
    ASSERT_EQ(p.GetHeight(), 1u);
    EXPECT_EQ(PixelAt(p, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Old pixel (0, 0) moved one column right; pixel 4 is old (3, 0).
    EXPECT_EQ(PixelAt(p, 1, 0), (std::vector<uint8_t>{0, 0, 0, 200}));
    EXPECT_EQ(PixelAt(p, 4, 0), (std::vector<uint8_t>{3, 0, 30, 203}));

    // With no fill colour, the added row is opaque black.
    ASSERT_TRUE(p.ResizeCanvas(0, 0, 0, 1, nullptr));
    EXPECT_EQ(PixelAt(p, 2, 1), (std::vector<uint8_t>{0, 0, 0, 255}));

    struct Refused
    {
        int32_t l, t, r, b;
    };
    // The picture is 5 x 2 here. Each row would leave no width or height, or cut more than the
    // width from the left: 5 - 6 + 10 = 9 is still refused.
    const Refused refused[] = {{5, 0, 0, 0}, {0, 0, -5, 0}, {2, 0, -3, 0}, {6, 0, 10, 0}, {0, 3, 0, 0}, {0, 0, 0, -2}};
    for (const Refused& c : refused)
    {
        const std::vector<uint8_t> before = PictureBytes(p);
        EXPECT_FALSE(p.ResizeCanvas(c.l, c.t, c.r, c.b, nullptr)) << c.l << " " << c.t << " " << c.r << " " << c.b;
        EXPECT_EQ(PictureBytes(p), before);
    }
    // Sizes beyond the picture limit, including 32768 x 32768 whose byte
    // count wraps 32 bits, are refused as allocation failures.
    struct TooLarge
    {
        int32_t r, b;
    };
    // The 5 x 2 picture would grow to 40005 x 60002, 32768 x 32768 and 32768 x 16386.
    const TooLarge tooLarge[] = {{40000, 60000}, {32763, 32766}, {32763, 16384}};
    for (const TooLarge& c : tooLarge)
    {
        const std::vector<uint8_t> before = PictureBytes(p);
        CapturedLog log;
        EXPECT_FALSE(p.ResizeCanvas(0, 0, c.r, c.b, nullptr)) << c.r << " " << c.b;
        EXPECT_TRUE(log.Has("[!] Failed to allocate destination buffer.")) << c.r << " " << c.b;
        EXPECT_EQ(p.GetWidth(), 5u);
        EXPECT_EQ(PictureBytes(p), before);
    }
}

TEST(PictureOperations, SamplingAndGetPixel)
{
    float out[4];
    nPicture empty;
    // Without pixels, GetPixel answers magenta 1, 0, 1, 1.
    empty.GetPixel(0, 0, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 0, 1, 1}));
    // The sampling fallback is the same magenta, packed as 0xffff00ff.
    EXPECT_EQ(empty.SampleRGBA32(0.5f, 0.5f, 4, 4), 0xffff00ffu);

    nPicture p;
    FillPicture(p, 2, 2, nPictureFormat::RGBA8, {0, 0, 0, 0, 255, 255, 255, 255, 10, 20, 30, 40, 50, 60, 70, 80});
    p.GetPixel(1, 1, out);
    EXPECT_FLOAT_EQ(out[0], 50 / 255.0f);
    EXPECT_FLOAT_EQ(out[3], 80 / 255.0f);

    struct Case
    {
        float u, v;
        uint32_t w, h;
        uint32_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The word packs the picture's bytes in memory order, lowest byte first: (1, 1) is 50, 60, 70,
    // 80 = 0x50463c32. u times the width gives the position, with pixel i at i: u = 0.25 on two
    // pixels sits halfway, giving 127. Infinity clamps to the last pixel.
    const Case cases[] = {
        {0.0f, 0.0f, 0, 0, 0x00000000u}, {0.25f, 0.0f, 0, 0, 0x7f7f7f7fu}, // half way between the top pixels
        {1.0f, 0.0f, 0, 0, 0xffffffffu}, {-3.0f, nan, 0, 0, 0x00000000u},  // NaN and negatives clamp to the first pixel
        {nan, 1.0f, 0, 0, 0x281e140au},  {1.0f, 1.0f, 100, 100, 0x50463c32u}, // caller sizes never widen the addressing
        {0.9f, 0.9f, 1, 1, 0x50463c32u}, {std::numeric_limits<float>::infinity(), 0.0f, 0, 0, 0xffffffffu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.SampleRGBA32(c.u, c.v, c.w, c.h), c.expected) << c.u << "," << c.v;

    nPicture rgb;
    FillPicture(rgb, 1, 1, nPictureFormat::RGB8, {1, 2, 3});
    // Three-byte pictures are not sampled and get the magenta fallback.
    EXPECT_EQ(rgb.SampleRGBA32(0, 0), 0xffff00ffu);
}

TEST(PictureOperations, GetPixelRGBAOrdersByChannel)
{
    float out[4];
    nPicture bgra;
    FillPicture(bgra, 1, 1, nPictureFormat::BGRA8, {51, 102, 153, 204});
    // BGRA8 bytes are reordered to red, green, blue, alpha and scaled by 0.003921569, close to 1 /
    // 255.
    bgra.GetPixelRGBA(0, 0, out, 1, 1);
    EXPECT_EQ(std::vector<float>(out, out + 4),
              (std::vector<float>{153 * 0.003921569f, 102 * 0.003921569f, 51 * 0.003921569f, 204 * 0.003921569f}));

    const nPictureFormat noAlpha(1, 0, 0xff, 0xff00, 0xff0000, 32, false);
    nPicture x8;
    FillPicture(x8, 1, 1, noAlpha, {0, 0, 255, 0});
    // With a zero alpha mask, alpha reads as full.
    x8.GetPixelRGBA(0, 0, out, 1, 1);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);

    float pixel[3] = {0.25f, 0.5f, 0.75f}; // blue, green, red
    nPicture flt;
    flt.AttachBuffer(reinterpret_cast<uint8_t*>(pixel), 1, 1, nPictureFormat::RGBFloat, false);
    // A 1 x 1 float picture returns its only pixel in red, green, blue order with alpha 1,
    // whatever coordinates and sizes are passed.
    flt.GetPixelRGBA(0.3f, 0.7f, out, 64, 64);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.75f, 0.5f, 0.25f, 1.0f}));
    // Float blue 0.25 -> 63 (0x3f) takes the low byte, following the memory order blue, green,
    // red.
    EXPECT_EQ(flt.SampleRGBA32(0, 0), 0xffbf7f3fu);
}

TEST(PictureOperations, ResizeIsBilinearCentreToCentre)
{
    nPicture p;
    FillPicture(p, 2, 1, nPictureFormat::RGBA8, {0, 0, 0, 0, 255, 255, 255, 255});
    // Destination centres map onto source centres: for x = 1, the position (1.5) x 2 / 4 - 0.5 =
    // 0.25 gives 255 x 0.25 = 63, and x = 0 clamps to pixel 0.
    ASSERT_TRUE(p.Resize(4, 1));
    std::vector<uint8_t> firstBytes;
    for (uint32_t x = 0; x < 4; ++x)
        firstBytes.push_back(PixelAt(p, x, 0)[0]);
    EXPECT_EQ(firstBytes, (std::vector<uint8_t>{0, 63, 191, 255}));

    nPicture wide(200, 100);
    // A zero width is derived from the aspect ratio: 200 x 50 / 100 = 100.
    ASSERT_TRUE(wide.Resize(0, 50));
    EXPECT_EQ(wide.GetWidth(), 100u);
    EXPECT_EQ(wide.GetHeight(), 50u);
    EXPECT_FALSE(wide.Resize(0, 0));

    nPicture rgb;
    FillPicture(rgb, 2, 2, nPictureFormat::RGB8, std::vector<uint8_t>(12, 1));
    // RGB8 pictures are refused.
    EXPECT_FALSE(rgb.Resize(4, 4));

    float pixels[6] = {0, 0, 0, 1, 1, 1};
    nPicture flt;
    flt.AttachBuffer(reinterpret_cast<uint8_t*>(pixels), 2, 1, nPictureFormat::RGBFloat, false);
    ASSERT_TRUE(flt.Resize(4, 1));
    EXPECT_TRUE(flt.GetFormat().isFloat);
    float resized[12];
    std::memcpy(resized, flt.GetBuffer(), sizeof(resized));
    // The float picture stays float; pixel 1 blue sits at index 3 and pixel 2 blue at index 6.
    EXPECT_FLOAT_EQ(resized[3], 0.25f);
    EXPECT_FLOAT_EQ(resized[6], 0.75f);
}

TEST(PictureOperations, ResizeBlendsInTwoDimensions)
{
    // Red 0 at the top left, 255 elsewhere, worked by hand: the centre blends
    // all four at a half each way, edges clamp to the last pixel.
    nPicture p;
    std::vector<uint8_t> bytes = {0, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3};
    FillPicture(p, 2, 2, nPictureFormat::RGBA8, bytes);
    ASSERT_TRUE(p.Resize(3, 3));
    std::vector<uint8_t> red, rest;
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
        {
            const std::vector<uint8_t> px = PixelAt(p, x, y);
            red.push_back(px[0]);
            rest.insert(rest.end(), px.begin() + 1, px.end());
        }
    // Centre (1, 1) maps to source 0.5, 0.5, so red is 0 x 0.25 + 255 x 0.75 = 191. Edge (1, 0)
    // sits halfway between 0 and 255, giving 127.
    EXPECT_EQ(red, (std::vector<uint8_t>{0, 127, 255, 127, 191, 255, 255, 255, 255}));
    for (size_t i = 0; i < rest.size(); i += 3)
        EXPECT_EQ(std::vector<uint8_t>(rest.begin() + i, rest.begin() + i + 3), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(PictureOperations, ResizeMatchesPointSampling)
{
    // Each resized pixel is the bilinear sample at its centre mapped into the
    // source, whatever the direction, size ratio or edge.
    struct Case
    {
        uint32_t sw, sh, w, h;
    };
    const Case cases[] = {{7, 5, 16, 3},     {13, 1, 1, 9}, {1, 1, 3, 3},    {64, 48, 100, 37},
                          {100, 37, 64, 48}, {9, 9, 2, 7},  {3, 200, 5, 50}, {33, 17, 66, 34}};
    uint32_t seed = 7;
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes(size_t(c.sw) * c.sh * 4);
        for (uint8_t& b : bytes)
            b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        nPicture source, resized;
        FillPicture(source, c.sw, c.sh, nPictureFormat::BGRA8, bytes);
        FillPicture(resized, c.sw, c.sh, nPictureFormat::BGRA8, bytes);
        ASSERT_TRUE(resized.Resize(c.w, c.h));
        ASSERT_EQ(resized.GetWidth(), c.w);
        ASSERT_EQ(resized.GetHeight(), c.h);
        EXPECT_EQ(resized.GetFormat(), nPictureFormat::BGRA8);
        uint32_t mismatches = 0;
        for (uint32_t y = 0; y < c.h && mismatches < 5; ++y)
            for (uint32_t x = 0; x < c.w && mismatches < 5; ++x)
            {
                // Multiplied by the source width this is (x + 0.5) x sw / w - 0.5, the destination
                // centre in source pixel units, matching how SampleRGBA32 places pixel i at i.
                const float u = (float(x) + 0.5f) / float(c.w) - 0.5f / float(c.sw);
                const float v = (float(y) + 0.5f) / float(c.h) - 0.5f / float(c.sh);
                const uint32_t s = source.SampleRGBA32(u, v);
                const std::vector<uint8_t> expected = {uint8_t(s), uint8_t(s >> 8), uint8_t(s >> 16), uint8_t(s >> 24)};
                // Reporting stops at five mismatches per case so one wrong formula cannot flood
                // the output.
                if (PixelAt(resized, x, y) != expected)
                {
                    ++mismatches;
                    ADD_FAILURE() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h << " at " << x << "," << y;
                }
            }
    }
}

TEST(PictureOperations, ReduceAveragesFootprints)
{
    nPicture p;
    Gradient(p);
    // Pixel (1, 0) averages red 2, 3, 2, 3 (2.5 -> 2), blue 20, 30, 21, 31 (25.5 -> 25) and alpha
    // 202, 203, 203, 204 (203).
    ASSERT_TRUE(p.Reduce(2, 2));
    // Pixel (1, 0) averages x 2..3, y 0..1.
    EXPECT_EQ(PixelAt(p, 1, 0), (std::vector<uint8_t>{2, 0, 25, 203}));
    // Pixel (0, 1) covers x 0..1, y 2..3: blue is 2 + 12 + 3 + 13 = 30, and 30 / 4 = 7.5 -> 7.
    EXPECT_EQ(PixelAt(p, 0, 1), (std::vector<uint8_t>{0, 2, 7, 203}));

    nPicture row;
    FillPicture(row, 3, 1, nPictureFormat::RGBA8, {0, 0, 0, 0, 90, 90, 90, 90, 180, 180, 180, 180});
    // Each output covers 1.5 source pixels: (0 + 90 x 0.5) / 1.5 = 30 and (90 x 0.5 + 180) / 1.5 =
    // 150.
    ASSERT_TRUE(row.Reduce(2, 1));
    EXPECT_EQ(PictureBytes(row), (std::vector<uint8_t>{30, 30, 30, 30, 150, 150, 150, 150}));
}

TEST(PictureOperations, ConvolutionBoxBlurAtBorders)
{
    nPicture p;
    std::vector<uint8_t> bytes(64, 0);
    for (int c = 0; c < 4; ++c)
        bytes[(1 * 4 + 1) * 4 + c] = 90;
    FillPicture(p, 4, 4, nPictureFormat::RGBA8, bytes);
    const int32_t box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Weights falling outside the picture are dropped, and the sum is normalised by the weights
    // that remain.
    ASSERT_TRUE(p.ApplyConvolution(3, 3, box, 256, 1));
    struct Case
    {
        uint32_t x, y;
        uint8_t value;
    };
    // 4 weights: 90 / 4; 6 weights: 90 * (16384 / 6) / 16384; 9 weights likewise.
    const Case cases[] = {{0, 0, 22}, {1, 0, 14}, {0, 1, 14}, {1, 1, 9}, {2, 2, 9}, {3, 3, 0}, {3, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PixelAt(p, c.x, c.y), std::vector<uint8_t>(4, c.value)) << c.x << "," << c.y;
}

TEST(PictureOperations, ConvolutionSumsDoNotOverflow)
{
    nPicture p;
    FillPicture(p, 4, 4, nPictureFormat::RGBA8, std::vector<uint8_t>(64, 255));
    // Weights cancel to 1, but 2^24 x 255 does not fit 32 bits.
    const int32_t kernel[9] = {0, 0, 0, 0, 1 << 24, -((1 << 24) - 1), 0, 0, 0};
    // At column 3 the right weight falls outside and the remaining sum is 2^24, so 16384 / 2^24 is
    // 0 in integers and the pixel becomes 0.
    ASSERT_TRUE(p.ApplyConvolution(3, 3, kernel, 256, 2));
    EXPECT_EQ(PixelAt(p, 1, 1), std::vector<uint8_t>(4, 255));
    // After the first pass column 3 is 0: the second pass sums 2^24 x 255 here.
    EXPECT_EQ(PixelAt(p, 2, 1), std::vector<uint8_t>(4, 255));
    EXPECT_EQ(PixelAt(p, 3, 1), std::vector<uint8_t>(4, 0));

    const int32_t sharpen[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    nPicture q;
    // A 3 x 1 picture: the kernel's top and bottom rows fall outside it.
    FillPicture(q, 3, 1, nPictureFormat::RGBA8, {0, 0, 0, 0, 100, 100, 100, 100, 0, 0, 0, 0});
    ASSERT_TRUE(q.ApplyConvolution(3, 3, sharpen, 256, 1));
    // Only the middle kernel row is used. Centre: weights -1 5 -1, 500 x (16384 / 3) / 16384;
    // sides: weights 5 -1, -100 x (16384 / 4) / 16384 limited to 0.
    EXPECT_EQ(PictureBytes(q), (std::vector<uint8_t>{0, 0, 0, 0, 166, 166, 166, 166, 0, 0, 0, 0}));
}

TEST(PictureOperations, ConvolutionRefusals)
{
    const int32_t box[1] = {1};
    CapturedLog log;
    nPicture rgb;
    FillPicture(rgb, 1, 1, nPictureFormat::RGB8, {1, 2, 3});
    // Only four-byte pixels are filtered, and the refusal is logged.
    EXPECT_FALSE(rgb.ApplyConvolution(1, 1, box, 256, 1));
    EXPECT_TRUE(log.Has("[!] Convolution filter only supported on 32bpp picture."));
    nPicture p(2, 2);
    // A zero kernel side is refused, and the log names the size.
    EXPECT_FALSE(p.ApplyConvolution(0, 3, box, 256, 1));
    EXPECT_TRUE(log.Has("[!] Invalid kernel size (0x3)."));
    // Zero passes is accepted and leaves the picture as it was.
    EXPECT_TRUE(p.ApplyConvolution(1, 1, box, 256, 0));
}

// A kernel that swaps the two pixels of a 2 x 1 picture shows the parity of
// the passes run: counts past the bound run as the bound (even), with a
// line, instead of running until the watchdog; a due quit stops the filter
// with the picture as it was.
TEST(PictureOperations, ConvolutionPassesAreBoundedAndStopWhenAQuitIsDue)
{
    // With the centre weight 0, each pixel takes its only in-bounds neighbour.
    const int32_t swap[3] = {1, 0, 1};
    const std::vector<uint8_t> original = {10, 20, 30, 40, 50, 60, 70, 80};
    const std::vector<uint8_t> swapped = {50, 60, 70, 80, 10, 20, 30, 40};
    struct Case
    {
        int32_t passes;
        const std::vector<uint8_t>& result;
        bool clamped;
    };
    // Odd counts end swapped and even ones restore the original. 257 and the largest int32 clamp
    // to 256 passes, which is even.
    const Case cases[] = {
        {1, swapped, false}, {3, swapped, false}, {256, original, false},
        {257, original, true}, {std::numeric_limits<int32_t>::max(), original, true},
    };
    ASSERT_EQ(nPicture::kMaxConvolutionPasses, 256);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.passes);
        CapturedLog log;
        nPicture p;
        FillPicture(p, 2, 1, nPictureFormat::RGBA8, original);
        // Clamping is not a failure; ApplyConvolution still returns true.
        ASSERT_TRUE(p.ApplyConvolution(3, 1, swap, 256, c.passes));
        EXPECT_EQ(PictureBytes(p), c.result);
        EXPECT_EQ(log.HasLine("[*] Convolution passes " + std::to_string(c.passes) + " clamped to 256.\n"), c.clamped)
            << log.All();
    }

    const QuitDueReset reset;
    Bv::QuitDue::Set(true);
    CapturedLog log;
    nPicture p;
    FillPicture(p, 2, 1, nPictureFormat::RGBA8, original);
    // A due quit makes the filter return false before any pass runs.
    EXPECT_FALSE(p.ApplyConvolution(3, 1, swap, 256, 5));
    EXPECT_EQ(PictureBytes(p), original);
    EXPECT_TRUE(log.HasLine("[*] Convolution stopped after 0 of 5 passes: the viewer is quitting.\n")) << log.All();
}

TEST(PictureOperations, Resample4x4KeepsFlatAndLimitsOvershoot)
{
    const std::vector<uint8_t> flat(4 * 4 * 3, 77);
    // A flat 4 x 4 three-byte picture resampled to 7 x 3 stays 77 everywhere.
    uint8_t* out = Resample4x4(flat.data(), 4, 4, 7, 3);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7 * 3 * 3), std::vector<uint8_t>(7 * 3 * 3, 77));
    std::free(out);

    std::vector<uint8_t> step(4 * 1 * 3, 0);
    std::fill(step.begin() + 6, step.end(), 255);
    // The step sits at pixel 2, and 16 outputs must run from 0 to 255 without dipping.
    out = Resample4x4(step.data(), 4, 1, 16, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[15 * 3], 255);
    // Non-decreasing first channels show that the filter's overshoot is limited at the step.
    for (int i = 1; i < 16; ++i)
        EXPECT_GE(out[i * 3], out[(i - 1) * 3]) << i;
    std::free(out);
    // A zero output width gives null; non-null results are released with std::free.
    EXPECT_EQ(Resample4x4(flat.data(), 4, 4, 0, 3), nullptr);
}

} // namespace
