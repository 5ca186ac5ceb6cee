/*
 * Checks nPicture's pixel drawing and comparison: the compositing helpers, SetPixel, antialiased
 * point and line blending, clipped DrawLine, FillRect, MakeGrey and IsSimilar. Each test fills a
 * tiny picture with known bytes through FillPicture, draws, then reads bytes back with
 * PictureBytes, PixelAt or Touched, so every expectation is byte-exact. Touched reads byte 3 of
 * 4-byte pixels as alpha, so the tests using it start from all-zero RGBA8 pictures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PictureTestSupport.h"

namespace {

// A count of zero or less gives an empty vector.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& pixel, int count)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

TEST(PictureDrawing, ComposeArithmetic)
{
    EXPECT_EQ(ComposeAlpha(255, 255), 255);
    // 128 + 128 × 127 / 255 ≈ 191.75, which rounds to 192.
    EXPECT_EQ(ComposeAlpha(128, 128), 192);
    EXPECT_EQ(ComposeChannel(255, 100, 200, 128, 255), 150);
    EXPECT_EQ(ComposeChannel(0, 9, 9, 0, 0), 0);
    float out[4];
    // The low byte (0x01) lands in out[0], byte 2 (0xff) in out[2] and the top byte (0x80) in
    // out[3].
    UnpackColor(0x80ff0001u, out);
    EXPECT_FLOAT_EQ(out[0], 1 / 255.0f);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    EXPECT_FLOAT_EQ(out[3], 128 / 255.0f);
    // The sign tells which side of the edge from (0,0) to (1,0) the third point lies on.
    EXPECT_GT(EdgeFunction(0, 0, 1, 0, 0, 1), 0.0f);
    EXPECT_LT(EdgeFunction(0, 0, 1, 0, 0, -1), 0.0f);
}

TEST(PictureDrawing, SetPixelComposes)
{
    struct Case
    {
        std::vector<uint8_t> before;
        float alpha, r, g, b;
        std::vector<uint8_t> after;
    };
    // For the half-alpha row, red is 100 + 100 × 128 / 255 ≈ 150.2, giving 150, and blue is 100 -
    // 50 × 128 / 255 ≈ 74.9, giving 75.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0}, 1, 1, 0, 0, {255, 0, 0, 255}},
        {{0, 0, 0, 255}, 1, 1, 0, 0, {255, 0, 0, 255}},
        {{10, 20, 30, 255}, 0, 1, 1, 1, {10, 20, 30, 255}},
        {{100, 100, 100, 255}, 128 / 255.0f, 200 / 255.0f, 100 / 255.0f, 50 / 255.0f, {150, 100, 75, 255}},
        // Out-of-range colours clamp instead of wrapping (2 x 255 would keep 254).
        {{0, 0, 0, 0}, 2.0f, -1.0f, 2.0f, 0, {0, 255, 0, 255}},
    };
    for (const Case& c : cases)
    {
        nPicture p;
        FillPicture(p, 1, 1, nPictureFormat::RGBA8, c.before);
        // (0.5, 0.9) floors to the only pixel.
        p.SetPixel(c.alpha, 0.5f, 0.9f, c.r, c.g, c.b);
        EXPECT_EQ(PictureBytes(p), c.after);
    }
}

TEST(PictureDrawing, SetPixelUsesFloorAndSkipsOutside)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x, y;
        int expectedIndex;
    };
    // (1.7, 0.2) floors to column 1, which is index 1, and (0, 1) to row 1, index 2. Negative,
    // past-the-edge, infinite, NaN and huge coordinates touch nothing.
    const Case cases[] = {
        {1.7f, 0.2f, 1},  {0.0f, 1.0f, 2}, {-0.5f, 0.0f, -1}, {0.0f, -0.01f, -1},
        {2.0f, 0.0f, -1}, {inf, 0.0f, -1}, {nan, 0.0f, -1},   {0.0f, 1e30f, -1},
    };
    for (const Case& c : cases)
    {
        nPicture p;
        FillPicture(p, 2, 2, nPictureFormat::RGBA8, std::vector<uint8_t>(16, 0));
        p.SetPixel(1, c.x, c.y, 1, 1, 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p.GetBuffer()[i * 4 + 3], i == c.expectedIndex ? 255 : 0) << c.x << "," << c.y << " pixel " << i;
    }
}

TEST(PictureDrawing, FilledRedReadsBackRedInEveryByteOrder)
{
    // The same red written by FillRect (row 0) and SetPixel (pixel 1,1) must read back as red
    // whatever the byte order.
    for (const nPictureFormat* f : {&nPictureFormat::RGBA8, &nPictureFormat::BGRA8, &nPictureFormat::ARGB8})
    {
        nPicture p;
        FillPicture(p, 2, 2, *f, std::vector<uint8_t>(16, 0));
        ASSERT_TRUE(p.FillRect(1, 0, 0, 1, nullptr, false));
        p.SetPixel(1, 1, 1, 1, 0, 0);
        for (float y : {0.0f, 1.0f})
        {
            float rgba[4];
            p.GetPixelRGBA(0, y, rgba, 2, 2);
            EXPECT_FLOAT_EQ(rgba[0], 1.0f) << f->GetName().GetText();
            EXPECT_FLOAT_EQ(rgba[1], 0.0f);
            EXPECT_FLOAT_EQ(rgba[3], 1.0f);
        }
    }
}

TEST(PictureDrawing, BlendPixelAASpreadsCoverage)
{
    nPicture p;
    FillPicture(p, 3, 3, nPictureFormat::RGBA8, std::vector<uint8_t>(36, 0));
    // Coverage at (0.5, 0.5) is split over the four pixels around it, a quarter each, so alpha is
    // 63.
    p.BlendPixelAA(1, 0.5f, 0.5f, 1, 1, 1);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(p, x, y),
                      (x < 2 && y < 2) ? (std::vector<uint8_t>{255, 255, 255, 63}) : std::vector<uint8_t>(4, 0));
    // A point on the last column only touches the pixels that exist.
    p.BlendPixelAA(1, 2.0f, 2.0f, 0, 0, 1);
    EXPECT_EQ(PixelAt(p, 2, 2), (std::vector<uint8_t>{255, 0, 0, 255}));
}

// The indices of the pixels whose alpha changed, in buffer order.
std::vector<int> Touched(const nPicture& p)
{
    std::vector<int> out;
    for (uint32_t i = 0; i < p.GetWidth() * p.GetHeight(); ++i)
        if (p.GetBuffer()[i * 4 + 3] != 0)
            out.push_back(int(i));
    return out;
}

TEST(PictureDrawing, LineTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x0, y0, x1, y1;
        const nRectF* clip;
        std::vector<int> pixels;
    };
    // Given as left, top, right, bottom with the far edges left out: clipMiddle keeps column 1
    // only and clipRows keeps row 1 only.
    static const nRectF clipMiddle(1, 0, 2, 5);
    static const nRectF clipRows(0, 1, 5, 2);
    // The end point is not drawn, so 0→4 covers columns 0–3 in either direction, and a zero-length
    // line draws nothing. Infinite or NaN ends draw nothing, while huge finite ends are cut to the
    // picture and fill the whole row or column.
    const std::vector<Case> cases = {
        {2, 2, 2, 2, nullptr, {}},
        {0, 0, 4, 0, nullptr, {0, 1, 2, 3}},
        {4, 0, 0, 0, nullptr, {0, 1, 2, 3}},
        {1, 0, 1, 3, nullptr, {1, 6, 11}}, // steep, 5 pixels per row
        {0, 0, 3, 3, nullptr, {0, 6, 12}},
        {0.7f, 1.2f, 3.7f, 1.2f, nullptr, {5, 6, 7, 8}}, // the start snaps to column 0, so x = 3 < 3.7 is drawn
        {0, 0, 4, 0, &clipMiddle, {1}},
        {0, 0, 0, 4, &clipMiddle, {}}, // vertical line left of the clip
        {0, 0, 4, 4, &clipRows, {6}},
        {-1e9f, 1, 1e9f, 1, nullptr, {5, 6, 7, 8, 9}}, // any length ends at the picture
        {2, -1e9f, 2, 1e9f, nullptr, {2, 7, 12, 17, 22}},
        {0, 0, inf, 0, nullptr, {}},
        {nan, 0, 3, 0, nullptr, {}},
        {-inf, -inf, inf, inf, nullptr, {}},
    };
    for (const Case& c : cases)
    {
        nPicture p;
        FillPicture(p, 5, 5, nPictureFormat::RGBA8, std::vector<uint8_t>(100, 0));
        p.DrawLine(false, c.x0, c.y0, c.x1, c.y1, 1, 1, 1, 1, c.clip);
        EXPECT_EQ(Touched(p), c.pixels) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

TEST(PictureDrawing, AntialiasedLineBlendsNeighbours)
{
    nPicture p;
    FillPicture(p, 4, 3, nPictureFormat::RGBA8, std::vector<uint8_t>(48, 0));
    p.DrawLineAA(0, 0.25f, 2, 0.25f, 1, 1, 1, 1, nullptr);
    // Points at x = 0 and 1, y = 0.25: three quarters of the coverage on row 0
    // (191), a quarter on row 1 (63); whole x coordinates leave column 2 alone.
    EXPECT_EQ(Touched(p), (std::vector<int>{0, 1, 4, 5}));
    EXPECT_EQ(PixelAt(p, 0, 0), (std::vector<uint8_t>{255, 255, 255, 191}));
    EXPECT_EQ(PixelAt(p, 1, 1), (std::vector<uint8_t>{255, 255, 255, 63}));
}

TEST(PictureDrawing, FillRect)
{
    nPicture p;
    // A 3×2 BGRA8 picture with every pixel holding bytes 1, 2, 3, 4.
    FillPicture(p, 3, 2, nPictureFormat::BGRA8, Repeat({1, 2, 3, 4}, 6));
    const nRect outside(5, 5, 9, 9);
    // A clip wholly outside the picture returns false and changes no byte.
    EXPECT_FALSE(p.FillRect(1, 1, 1, 1, &outside, false));
    EXPECT_EQ(PictureBytes(p), Repeat({1, 2, 3, 4}, 6));

    const nRect corner(-5, 1, 2, 10);
    // The clip is cut to columns 0–1 of row 1. The arguments are red, green, blue and alpha, so
    // blue 0.5 becomes 127 and alpha 0.25 is ignored under keepAlpha.
    ASSERT_TRUE(p.FillRect(1, 0, 0.5f, 0.25f, &corner, true));
    // keepAlpha: red lands in byte 2 of a BGRA8 pixel, blue in byte 0, alpha kept.
    EXPECT_EQ(PixelAt(p, 0, 1), (std::vector<uint8_t>{127, 0, 255, 4}));
    EXPECT_EQ(PixelAt(p, 1, 1), (std::vector<uint8_t>{127, 0, 255, 4}));
    EXPECT_EQ(PixelAt(p, 2, 1), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(PixelAt(p, 0, 0), (std::vector<uint8_t>{1, 2, 3, 4}));

    // No clip fills every pixel and, without keepAlpha, writes alpha 0.5 as 127.
    ASSERT_TRUE(p.FillRect(0, 1, 0, 0.5f, nullptr, false));
    EXPECT_EQ(PictureBytes(p), Repeat({0, 255, 0, 127}, 6));

    nPicture rgb;
    FillPicture(rgb, 1, 1, nPictureFormat::RGB8, {1, 2, 3});
    // An RGB8 picture refuses FillRect.
    EXPECT_FALSE(rgb.FillRect(1, 1, 1, 1, nullptr, false));
}

TEST(PictureDrawing, MakeGreyAndIsSimilar)
{
    nPicture p;
    FillPicture(p, 1, 1, nPictureFormat::RGBA8, {30, 60, 91, 7});
    ASSERT_TRUE(p.MakeGrey());
    // The channel mean, 181 / 3 ≈ 60.3, gives 60, and alpha stays 7.
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{60, 60, 60, 7}));

    nPicture a, b, c;
    FillPicture(a, 2, 1, nPictureFormat::RGBA8, {100, 100, 100, 100, 100, 100, 100, 100});
    // Differences of opposite sign must not cancel out.
    FillPicture(b, 2, 1, nPictureFormat::RGBA8, {200, 100, 100, 100, 0, 100, 100, 100});
    // The red differences of +100 and -100 add as 200 / 255 ≈ 0.78, which is over 0.5 but under
    // the second tolerance.
    EXPECT_FALSE(a.IsSimilar(b, 0.5f));
    EXPECT_TRUE(a.IsSimilar(b, 200 / 255.0f + 0.01f));
    EXPECT_TRUE(a.IsSimilar(a, 0.0f));
    FillPicture(c, 2, 1, nPictureFormat::RGB8, {100, 100, 100, 100, 100, 100});
    // Pictures of different formats are never similar, in either direction and whatever the
    // tolerance.
    EXPECT_FALSE(a.IsSimilar(c, 1000.0f));
    EXPECT_FALSE(c.IsSimilar(a, 1000.0f));
}

} // namespace
