/*
 * Checks the vector, scalar and colour helpers against hand-worked values. Tables of cases cover
 * rounding, remapping, length clamping and colour packing. Random directions check the angle
 * conversion by rebuilding a matrix with nMatrix3::FromEuler.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MathTestUtil.h"
#include "core/nColor.h"
#include "core/nMath.h"
#include "core/nMatrix3.h"
#include "core/nVector.h"

using namespace mathtest;

TEST(MathVector, BasicOperations)
{
    const nVector a(1, 2, 3, 5), b(4, -1, 0.5f, 7);
    // The expected w of 1 shows that binary + and - set w to 1 rather than combining the operands'
    // w values of 5 and 7.
    EXPECT_EQ(a + b, nVector(5, 1, 3.5f, 1));
    EXPECT_EQ(a - b, nVector(-3, 3, 2.5f, 1));
    nVector c = a;
    c += b;
    EXPECT_EQ(c, nVector(5, 1, 3.5f, 5)); // w untouched in place
    c -= b;
    EXPECT_EQ(c, a);
    EXPECT_EQ(a / 2.0f, nVector(0.5f, 1, 1.5f, 1));
    // Dividing by zero gives the zero vector, w included.
    EXPECT_EQ(a / 0.0f, nVector(0, 0, 0, 0));
    EXPECT_EQ(nVector::Cross(nVector(1, 0, 0), nVector(0, 1, 0)), nVector(0, 0, 1));
    // The expected vector is the cross product written out: y*z' - z*y', z*x' - x*z', x*y' - y*x'.
    EXPECT_EQ(nVector::Cross(a, b), nVector(2 * 0.5f - 3 * -1, 3 * 4 - 1 * 0.5f, 1 * -1 - 2 * 4));
    EXPECT_FLOAT_EQ(nVector(3, 4, 12).Length(), 13.0f);
    EXPECT_EQ(nVector(-1, 2, -3, 9).Abs(), nVector(1, 2, 3));
    nVector n(1, -2, 3, 9);
    n.NegateInPlace();
    EXPECT_EQ(n, nVector(-1, 2, -3, 9));
    EXPECT_EQ(nVector(-0.5f, 0.5f, 1.5f).Saturate(), nVector(0, 0.5f, 1));
    EXPECT_EQ(nVector(-5, 0.5f, 7).Clamp(-1, 2), nVector(-1, 0.5f, 2));
}

TEST(MathVector, NormalizeAndClampLength)
{
    // A zero direction normalizes to zero with w set to 1, while NormalizeInPlace below leaves a
    // zero vector, w 2, untouched.
    EXPECT_EQ(nVector(0, 0, 0, 5).Normalize(), nVector(0, 0, 0, 1));
    EXPECT_TRUE(Near(nVector(0, 3, 4).Normalize(), nVector(0, 0.6f, 0.8f), 1e-6f));
    nVector v(0, 3, 4, 9);
    v.NormalizeInPlace();
    EXPECT_TRUE(Near(v, nVector(0, 0.6f, 0.8f, 9), 1e-6f));
    nVector zero(0, 0, 0, 2);
    zero.NormalizeInPlace();
    EXPECT_EQ(zero, nVector(0, 0, 0, 2));

    struct Case
    {
        nVector in;
        float max;
        nVector out;
    } cases[] = {
        {nVector(3, 4, 0), 2.0f, nVector(1.2f, 1.6f, 0)},
        {nVector(3, 4, 0, 7), 10.0f, nVector(3, 4, 0, 7)},
        {nVector(3, 4, 0, 7), 5.0f, nVector(3, 4, 0, 7)},
        {nVector(0.0005f, 0, 0, 3), 0.0f, nVector(0.0005f, 0, 0, 3)},
        {nVector(0, -10, 0, 3), 1.0f, nVector(0, -1, 0, 1)},
    };
    // (3,4,0) has length 5, so a max of 2 scales it by 0.4 to (1.2,1.6,0). A length of exactly 5
    // against a max of 5 is left alone with its w of 7. A max of 0 returns the input. Clamping
    // (0,-10,0,3) to 1 gives (0,-1,0) and resets w to 1.
    for (const Case& c : cases)
        EXPECT_TRUE(Near(c.in.ClampLength(c.max), c.out, 1e-6f));
}

TEST(MathVector, FloorAndCeilRoundIntegralAndLargeValues)
{
    struct Case
    {
        float in, floor, ceil;
    } cases[] = {
        {2.0f, 2.0f, 2.0f},   {-2.0f, -2.0f, -2.0f}, {2.5f, 2.0f, 3.0f},  {-2.5f, -3.0f, -2.0f},
        {0.0f, 0.0f, 0.0f},   {-0.25f, -1.0f, -0.0f}, {3e9f, 3e9f, 3e9f}, {-3e9f, -3e9f, -3e9f},
    };
    // EXPECT_EQ treats 0 and -0 as equal, so Ceil(-0.25) is not checked for its sign. The values
    // ±3e9 lie beyond the 32-bit int range and must come back unchanged.
    for (const Case& c : cases)
    {
        EXPECT_EQ(nMath::Floor(c.in), c.floor) << c.in;
        EXPECT_EQ(nMath::Ceil(c.in), c.ceil) << c.in;
        EXPECT_EQ(nVector(c.in, c.in, c.in, c.in).Floor(), nVector(c.floor, c.floor, c.floor, c.floor));
        EXPECT_EQ(nVector(c.in, c.in, c.in, c.in).Ceil(), nVector(c.ceil, c.ceil, c.ceil, c.ceil));
    }
}

TEST(MathScalar, Helpers)
{
    // The cases bound FloatEquals' tolerance near 1 between 5e-7 and 5e-6, and FloatIsZero's
    // between 1e-6 and 2e-6.
    EXPECT_TRUE(nMath::FloatEquals(1.0f, 1.0f + 5e-7f));
    EXPECT_FALSE(nMath::FloatEquals(1.0f, 1.0f + 5e-6f));
    EXPECT_TRUE(nMath::FloatIsZero(-1e-6f));
    EXPECT_FALSE(nMath::FloatIsZero(2e-6f));
    EXPECT_TRUE(nMath::IsFinite(3.4028235e38f));
    EXPECT_FALSE(nMath::IsFinite(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(nMath::IsFinite(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FLOAT_EQ(nMath::Fraction(2.75f), 0.75f);
    // Out-of-range arguments give the results for 1 and -1, that is pi/2 and pi, instead of NaN.
    EXPECT_FLOAT_EQ(nMath::SafeAsin(2.0f), nMath::HalfPi);
    EXPECT_FLOAT_EQ(nMath::SafeAcos(-3.0f), nMath::Pi);

    struct Remap
    {
        float x, inMin, inMax, outMin, outMax, out;
    } remaps[] = {
        {5, 0, 10, 100, 200, 150}, {-5, 0, 10, 100, 200, 100}, {50, 0, 10, 100, 200, 200},
        {3, 3, 3, 7, 9, 7},        {2.5f, 0, 10, 1, 0, 0.75f},
    };
    // Remap clamps to the output range (-5 gives 100, 50 gives 200) and returns outMin for an
    // empty input range. A reversed output range also works: 2.5 is a quarter of 0..10, so 1 +
    // 0.25 * (0 - 1) = 0.75.
    for (const Remap& r : remaps)
        EXPECT_FLOAT_EQ(nMath::Remap(r.x, r.inMin, r.inMax, r.outMin, r.outMax), r.out);

    // Each value from 0 to 5 maps to its partner in both directions, and any input outside 0..5
    // gives 4.
    const int reverse[][2] = {{0, 5}, {5, 0}, {1, 3}, {3, 1}, {2, 4}, {4, 2}, {6, 4}, {-1, 4}, {42, 4}};
    for (const auto& r : reverse)
        EXPECT_EQ(ReverseRotationOrder(r[0]), r[1]);
}

TEST(MathVector, ToAnglesPointsTheZAxisAlongTheDirection)
{
    EXPECT_EQ(nVector::ToAngles(nVector(0, 0, 0)), nVector(0, 0, 0));
    for (int i = 0; i < 300; ++i)
    {
        const nVector d = RandomVector(-4, 4);
        const nVector a = nVector::ToAngles(d);
        // Without an up vector the roll (z) is zero, and column 2 of the rebuilt matrix must be
        // the unit direction.
        EXPECT_EQ(a.z, 0.0f);
        const nMatrix3 m = nMatrix3::FromEuler(a, 4);
        EXPECT_TRUE(Near(m.GetColumn(2), d.Normalize(), 1e-4f)) << i;

        // With an up vector perpendicular to d, the roll brings the frame's
        // up onto it.
        const nVector up = nVector::Cross(d, RandomVector(-1, 1)).Normalize();
        const nVector b = nVector::ToAngles(d, &up);
        EXPECT_GE(b.z, 0.0f);
        EXPECT_LT(b.z, nMath::TwoPi);
        const nMatrix3 r = nMatrix3::FromEuler(b, 4);
        EXPECT_TRUE(Near(r.GetColumn(2), d.Normalize(), 1e-4f)) << i;
        EXPECT_TRUE(Near(r.GetColumn(1), up, 2e-3f)) << i;
    }
    // Straight down the -z axis turns half way round.
    EXPECT_TRUE(Near(nVector::ToAngles(nVector(0, 0, -1)), nVector(0, nMath::Pi, 0), 1e-6f));
}

TEST(MathVector, RandomizeAndHash)
{
    nVector v(9, 9, 9, 9);
    // Randomize draws x, y and z in [lo, hi) and sets w to 1, whatever w was before.
    v.Randomize(-2.0f, 3.0f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GE(v[i], -2.0f);
        EXPECT_LT(v[i], 3.0f);
    }
    EXPECT_EQ(v.w, 1.0f);
    // Y*0xD8163841 - Z*0x34E54CE1 - X*0x72594CBD on the 0.1 grid.
    const uint32_t expected = 20u * 0xD8163841u - 30u * 0x34E54CE1u - 10u * 0x72594CBDu;
    // Scaling by 10 truncates toward zero: 1.05, 2.01 and 3.09 become 10, 20 and 30, and -0.05
    // becomes 0 rather than -1. The sums wrap modulo 2^32.
    EXPECT_EQ(nVector(1.05f, 2.01f, 3.09f).HashPosition(), expected);
    EXPECT_EQ(nVector(-0.05f, 0, 0).HashPosition(), 0u);
    EXPECT_EQ(nVector(-1.0f, 0, 0).HashPosition(), uint32_t(-10) * 0u - uint32_t(-10) * 0x72594CBDu);
    // Out of range coordinates saturate instead of overflowing.
    EXPECT_EQ(nVector(1e30f, 0, 0).HashPosition(), nVector(1e31f, 0, 0).HashPosition());
    EXPECT_EQ(nVector(0, 0, std::numeric_limits<float>::quiet_NaN()).HashPosition(), nVector(0, 0, 0).HashPosition());
}

TEST(MathColor, ToRGBA8TruncatesAndClamps)
{
    struct Case
    {
        nColor c;
        uint32_t packed;
    } cases[] = {
        {nColor(1, 0.5f, 0, 1), 255u | (127u << 8) | (0u << 16) | (255u << 24)},
        {nColor(0, 0, 0, 0), 0u},
        {nColor(4.0f, -1.0f, 1.0f, 0.999f), 255u | (0u << 8) | (255u << 16) | (254u << 24)},
        {nColor(std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, 0.5f), 0u | (255u << 8) | (0u << 16) | (127u << 24)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.c.ToRGBA8(), c.packed);
    const uint32_t packed = nColor(1, 0.5f, 0, 1).ToRGBA8();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&packed);
    EXPECT_EQ(bytes[0], 255); // R first in memory on this little-endian build
    // Colour + and * act on all four channels, alpha included.
    EXPECT_EQ((nColor(0.25f, 0.5f, 1, 0) + nColor(0.25f, 0, 0, 1)) * 2.0f, nColor(1, 1, 2, 2));
}
