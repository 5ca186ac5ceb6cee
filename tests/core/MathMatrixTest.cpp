/*
 * Tests the 3x3 and 4x4 matrix and quaternion routines against independent references. Products
 * are compared with a double-precision product, inverses are multiplied back to identity, and
 * compositions are checked against decompositions. Each Euler order is compared with an explicit
 * product of axis rotations, and quaternions with the matrices they convert to. Random inputs come
 * from MathTestUtil; fixed cases cover half turns and singular, sheared, flattened and mirrored
 * matrices. AxisProduct gives the expected Euler matrix, and a parameterised suite repeats the
 * Euler round trip for orders 0 to 6.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathTestUtil.h"
#include "core/nMath.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nQuaternion.h"

using namespace mathtest;

namespace {

// Builds the expected matrix for an Euler order by multiplying single-axis rotations. The
// rightmost factor acts first, so order 0, Z * Y * X, turns about X, then Y, then Z. Order 6 and
// any other value give X * Y and ignore a.z.
nMatrix3 AxisProduct(int order, const nVector& a)
{
    const nMatrix3 x = nMatrix3::RotationX(a.x), y = nMatrix3::RotationY(a.y), z = nMatrix3::RotationZ(a.z);
    // Wraps the out-parameter Multiply so the products can nest.
    auto mul = [](const nMatrix3& p, const nMatrix3& q) {
        nMatrix3 o;
        nMatrix3::Multiply(o, p, q);
        return o;
    };
    switch (order)
    {
    case 0: return mul(mul(z, y), x);
    case 1: return mul(mul(y, z), x);
    case 2: return mul(mul(z, x), y);
    case 3: return mul(mul(x, z), y);
    case 4: return mul(mul(y, x), z);
    case 5: return mul(mul(x, y), z);
    default: return mul(x, y);
    }
}

} // namespace

TEST(MathMatrix, ProductsMatchDoubleReference)
{
    for (int i = 0; i < 200; ++i)
    {
        const nMatrix4 a = RandomMatrix4(), b = RandomMatrix4();
        double ref[16];
        // The reference works in double on the raw element arrays, so float rounding in Multiply
        // shows only as a small difference.
        ReferenceProduct(4, a.m, b.m, ref);
        nMatrix4 out;
        nMatrix4::Multiply(out, a, b);
        for (int k = 0; k < 16; ++k)
            ASSERT_NEAR(out.m[k], ref[k], 1e-4) << "4x4 element " << k;

        // Writing into an operand must not corrupt the product.
        nMatrix4 alias = a;
        // The output is the first operand; a tolerance of 0 demands exactly the result of the
        // unaliased product.
        nMatrix4::Multiply(alias, alias, b);
        EXPECT_TRUE(Near(alias, out, 0.0f));
        alias = b;
        nMatrix4::Multiply(alias, a, alias);
        EXPECT_TRUE(Near(alias, out, 0.0f));

        const nMatrix3 c = RandomMatrix3(), d = RandomMatrix3();
        double ref3[9];
        ReferenceProduct(3, c.m, d.m, ref3);
        nMatrix3 out3;
        nMatrix3::Multiply(out3, c, d);
        for (int k = 0; k < 9; ++k)
            ASSERT_NEAR(out3.m[k], ref3[k], 1e-4) << "3x3 element " << k;
        // Here the output aliases the second operand.
        nMatrix3 alias3 = d;
        nMatrix3::Multiply(alias3, c, alias3);
        EXPECT_TRUE(Near(alias3, out3, 0.0f));
    }
}

TEST(MathMatrix, WorldMatrixIsParentTimesLocal)
{
    // The right operand is applied first: a child at local (1, 0, 0) under a
    // parent moved by (10, 0, 0) and turned 90 degrees about Z ends at (10, 1, 0).
    nMatrix4 parent = nMatrix4::FromMatrix3(nMatrix3::RotationZ(nMath::HalfPi));
    // Column 3 holds the translation, so the parent first turns, then moves by (10, 0, 0).
    parent.SetColumn(3, nVector(10, 0, 0), true);
    const nMatrix4 local = nMatrix4::FromPosition(nVector(1, 0, 0));
    nMatrix4 world;
    nMatrix4::Multiply(world, parent, local);
    EXPECT_TRUE(Near(world.GetPosition(), nVector(10, 1, 0), 1e-5f));
}

TEST(MathMatrix, ConstructorsTakeColumns)
{
    // Arguments fill columns: 1, 2, 3 become column 0, so row 0 of m4 reads every fourth argument,
    // (1, 5, 9, 13).
    const nMatrix3 m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_TRUE(Near(m3.GetColumn(0), nVector(1, 2, 3), 0.0f));
    EXPECT_TRUE(Near(m3.GetColumn(2), nVector(7, 8, 9), 0.0f));
    const nMatrix4 m4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_TRUE(Near(m4.GetColumn(3), nVector(13, 14, 15, 16), 0.0f));
    EXPECT_TRUE(Near(m4.GetRow(0), nVector(1, 5, 9, 13), 0.0f));
    // With true, the row's fourth element reads as 1 instead of 13.
    EXPECT_TRUE(Near(m4.GetRow(0, true), nVector(1, 5, 9, 1), 0.0f));
    // CrossMatrix(a) * v equals Cross(v, a), with a as the second operand.
    EXPECT_TRUE(Near(nMatrix3::CrossMatrix(nVector(1, 2, 3)) * nVector(-2, 5, 0.5f),
                     nVector::Cross(nVector(-2, 5, 0.5f), nVector(1, 2, 3)), 1e-6f));
}

TEST(MathMatrix, Matrix3InverseOnRandomAndSingular)
{
    int inverted = 0;
    for (int i = 0; i < 200; ++i)
    {
        const nMatrix3 m = RandomMatrix3();
        // Near-singular samples are skipped so float error in the inverse stays within 1e-4.
        // Requiring more than 100 kept samples ensures the filter does not empty the test.
        if (std::fabs(nMatrix3::Determinant(m)) < 0.5f)
            continue;
        nMatrix3 inv;
        ASSERT_TRUE(nMatrix3::Inverse(m, inv));
        EXPECT_TRUE(Near(inv * m, nMatrix3(), 1e-4f));
        ++inverted;
    }
    EXPECT_GT(inverted, 100);

    // Two equal rows: determinant exactly 0, out holds the adjugate.
    const nMatrix3 singular(1, 1, 0, 2, 2, 0, 3, 3, 1);
    nMatrix3 adj;
    EXPECT_FALSE(nMatrix3::Inverse(singular, adj));
    nMatrix3 product = singular * adj;
    // A matrix times its adjugate is its determinant times identity, here 0, while the adjugate
    // itself is not zero.
    EXPECT_TRUE(Near(product, nMatrix3(0, 0, 0, 0, 0, 0, 0, 0, 0), 1e-6f));
    EXPECT_NE(adj, nMatrix3(0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(MathMatrix, Matrix4InverseOnRandom)
{
    for (int i = 0; i < 200; ++i)
    {
        const nMatrix4 m = RandomMatrix4();
        nMatrix4 inv;
        // Every random 4x4 sample must invert with no determinant filter, hence the looser 2e-3.
        ASSERT_TRUE(nMatrix4::Inverse(m, inv));
        EXPECT_TRUE(Near(inv * m, nMatrix4(), 2e-3f)) << "sample " << i;
    }
    nMatrix4 zero;
    // The default matrix is identity; zeroing column 1 makes it singular.
    zero.SetColumn(1, nVector(0, 0, 0, 0));
    nMatrix4 untouched = nMatrix4::FromPosition(nVector(5, 5, 5));
    EXPECT_FALSE(nMatrix4::Inverse(zero, untouched));
    // Unlike the 3x3 Inverse, a failed 4x4 Inverse leaves its output as it was.
    EXPECT_EQ(untouched, nMatrix4::FromPosition(nVector(5, 5, 5)));
}

TEST(MathMatrix, InverseTransformOfComposedMatrices)
{
    for (int i = 0; i < 200; ++i)
    {
        const nVector angles = RandomVector(-3.0f, 3.0f);
        const nVector scale(Uniform(0.2f, 4.0f), Uniform(0.2f, 4.0f), Uniform(0.2f, 4.0f));
        // Translation, rotation and positive scales from 0.2 to 4 must invert within 1e-4.
        const nMatrix4 m = nMatrix4::Compose(RandomVector(-50, 50), nMatrix3::FromEuler(angles), scale);
        EXPECT_TRUE(Near(nMatrix4::InverseTransform(m) * m, nMatrix4(), 1e-4f)) << "sample " << i;
        nMatrix4WithInverse both(m);
        EXPECT_TRUE(Near(both.GetMatrix() * both.GetInverse(), nMatrix4(), 1e-4f));
    }
    // A shear is outside what the cheap inverse handles.
    nMatrix4 sheared;
    // m[1] is row 0, column 1, so output x then depends on input y: a shear.
    sheared.m[1] = 1.0f;
    EXPECT_FALSE(Near(nMatrix4::InverseTransform(sheared) * sheared, nMatrix4(), 1e-3f));
}

TEST(MathMatrix, InverseTransformOfFlattenedItemStaysFinite)
{
    // A y scale of 0 flattens the item onto a plane; the inverse must still hold only finite
    // numbers.
    const nMatrix4 m = nMatrix4::Compose(nVector(1, 2, 3), nMatrix3::RotationY(0.4f), nVector(2, 0, 3));
    const nMatrix4 inv = nMatrix4::InverseTransform(m);
    for (float v : inv.m)
        ASSERT_TRUE(std::isfinite(v));
    // The flattened axis maps to 0; the others still invert.
    const nVector p = nMatrix4::TransformPoint(m, nVector(0.5f, 7.0f, -1.0f));
    // Worked: the y of 7 is lost when flattened, so the round trip yields (0.5, 0, -1).
    EXPECT_TRUE(Near(nMatrix4::TransformPoint(inv, p), nVector(0.5f, 0.0f, -1.0f), 1e-4f));
}

TEST(MathMatrix, DecomposeRecoversComposition)
{
    for (int i = 0; i < 100; ++i)
    {
        const nMatrix3 r = nMatrix3::FromEuler(RandomVector(-3, 3));
        const nVector s(Uniform(0.1f, 5), Uniform(0.1f, 5), Uniform(0.1f, 5));
        const nVector p = RandomVector(-20, 20);
        nVector pos, scale;
        nMatrix3 rot;
        nMatrix4::Decompose(nMatrix4::Compose(p, r, s), &pos, &rot, &scale);
        EXPECT_TRUE(Near(pos, p, 1e-5f));
        EXPECT_TRUE(Near(scale, s, 1e-4f));
        EXPECT_TRUE(Near(rot, r, 1e-4f));
    }
    // Mirrored: a negative x scale and a proper rotation.
    const nMatrix3 r = nMatrix3::RotationZ(0.7f);
    nVector scale;
    nMatrix3 rot;
    // nullptr skips the position output.
    nMatrix4::Decompose(nMatrix4::Compose(nVector(), r, nVector(-2, 3, 4)), nullptr, &rot, &scale);
    EXPECT_TRUE(Near(scale, nVector(-2, 3, 4), 1e-5f));
    EXPECT_NEAR(nMatrix3::Determinant(rot), 1.0f, 1e-5f);
    // The mirror's sign lands in scale.x, leaving rot a proper rotation equal to r.
    EXPECT_TRUE(Near(rot, r, 1e-5f));
    // A zero column becomes the unit axis.
    nMatrix4::Decompose(nMatrix4::FromScale(nVector(2, 0, 1)), nullptr, &rot, &scale);
    EXPECT_TRUE(Near(rot.GetColumn(1), nVector(0, 1, 0), 0.0f));
    EXPECT_EQ(scale.y, 0.0f);
}

TEST(MathMatrix, ComposeEulerWithOffset)
{
    const nVector pos(1, 2, 3), angles(0.3f, -0.5f, 0.9f), scale(2, 3, 4), offset(-1, 0.5f, 2);
    // Read right to left: move by offset, scale, rotate with Euler order 4, then move to pos. The
    // offset is therefore scaled and rotated too.
    const nMatrix4 expected = nMatrix4::FromPosition(pos) * nMatrix4::FromMatrix3(nMatrix3::FromEuler(angles, 4)) *
                              nMatrix4::FromScale(scale) * nMatrix4::FromPosition(offset);
    EXPECT_TRUE(Near(nMatrix4::ComposeEuler(pos, angles, scale, &offset), expected, 1e-5f));
    // Without an offset, ComposeEuler matches Compose with order 4, its default order.
    EXPECT_TRUE(Near(nMatrix4::ComposeEuler(pos, angles, scale),
                     nMatrix4::Compose(pos, nMatrix3::FromEuler(angles, 4), scale), 1e-6f));
}

TEST(MathMatrix, FromEulerBuildsTheNamedProduct)
{
    const nVector a(0.3f, -0.7f, 1.1f);
    for (int order = 0; order <= 6; ++order)
        EXPECT_TRUE(Near(nMatrix3::FromEuler(a, order), AxisProduct(order, a), 1e-6f)) << "order " << order;
    // FromEuler builds identity for an order it does not know.
    EXPECT_EQ(nMatrix3::FromEuler(a, 9), nMatrix3());
    EXPECT_TRUE(Near(nMatrix3::ToEuler(nMatrix3::FromEuler(a, 0), 0), nVector(0.3f, -0.7f, 1.1f), 1e-5f));
    // Order 6 gives the angles back without their signs.
    EXPECT_TRUE(Near(nMatrix3::ToEuler(nMatrix3::FromEuler(a, 6), 6), nVector(0.3f, 0.7f, 0.0f), 1e-5f));
    // Unknown orders read back as order 4.
    const nMatrix3 m = nMatrix3::FromEuler(a, 4);
    EXPECT_EQ(nMatrix3::ToEuler(m, 9), nMatrix3::ToEuler(m, 4));
}

// An empty fixture; its parameter is the Euler order under test.
class MathEulerRoundTrip : public ::testing::TestWithParam<int>
{
};

TEST_P(MathEulerRoundTrip, RandomAnglesComeBack)
{
    const int order = GetParam();
    for (int i = 0; i < 300; ++i)
    {
        nVector a(Uniform(-3.1f, 3.1f), Uniform(-3.1f, 3.1f), Uniform(-3.1f, 3.1f));
        if (order == 6)
        {
            // Order 6 reads back unsigned and without z, so only positive x and y with z = 0 can
            // return unchanged.
            a = nVector(Uniform(0.01f, 3.1f), Uniform(0.01f, 3.1f), 0.0f);
        }
        else
        {
            // Keep the middle angle away from the poles, where the outer
            // angles are not unique.
            const int middle = order == 0 || order == 5 ? 1 : (order == 2 || order == 4 ? 0 : 2);
            // The middle axis is AxisProduct's second factor: y for orders 0 and 5, x for 2 and 4,
            // z for 1 and 3. The range of 1.5 stays below pi/2, about 1.571.
            a[middle] = Uniform(-1.5f, 1.5f);
        }
        const nMatrix3 m = nMatrix3::FromEuler(a, order);
        const nVector back = nMatrix3::ToEuler(m, order);
        EXPECT_TRUE(Near(back, a, 2e-3f)) << "order " << order;
        EXPECT_TRUE(Near(nMatrix3::FromEuler(back, order), m, 1e-4f)) << "order " << order;
        // The quaternion of the same angles is the same rotation.
        EXPECT_TRUE(Near(nQuaternion::ToMatrix3(nQuaternion::FromEuler(a, order)), m, 1e-5f)) << "order " << order;
    }
}

// Range(0, 7) runs orders 0 to 6; 7 is excluded.
INSTANTIATE_TEST_SUITE_P(AllOrders, MathEulerRoundTrip, ::testing::Range(0, 7));

TEST(MathMatrix, FromDirection)
{
    // A zero direction gives identity.
    EXPECT_EQ(nMatrix3::FromDirection(nVector(0, 0, 0)), nMatrix3());
    for (int i = 0; i < 100; ++i)
    {
        const nVector d = RandomVector(-5, 5);
        const nMatrix3 m = nMatrix3::FromDirection(d);
        EXPECT_TRUE(Near(m.GetColumn(2), d.Normalize(), 1e-5f));
        EXPECT_TRUE(Near(nMatrix3::Transpose(m) * m, nMatrix3(), 1e-5f));
        EXPECT_NEAR(nMatrix3::Determinant(m), 1.0f, 1e-5f);
        EXPECT_EQ(m.GetColumn(0).y, 0.0f); // X stays level
    }
    // Straight up: the fallback X axis.
    EXPECT_TRUE(Near(nMatrix3::FromDirection(nVector(0, 3, 0)).GetColumn(0), nVector(-1, 0, 0), 0.0f));
    const nVector up(0, 2, 0);
    const nMatrix3 withUp = nMatrix3::FromDirection(nVector(0, 0, 4), &up);
    // Z along +Z and Y along the normalised up vector is the identity frame.
    EXPECT_TRUE(Near(withUp, nMatrix3(), 1e-6f));
}

TEST(MathMatrix, OrthonormalizeAndAxes)
{
    nMatrix3 m = nMatrix3::FromEuler(nVector(0.2f, 0.4f, -0.3f));
    m.m[0] += 0.05f;
    m.m[4] -= 0.03f;
    m.Orthonormalize();
    EXPECT_TRUE(Near(nMatrix3::Transpose(m) * m, nMatrix3(), 1e-5f));
    nMatrix3 n = nMatrix3::FromAxes(nVector(3, 0, 0), nVector(0, 0, 0), nVector(0, 4, 3));
    // NormalizeAxes brings each axis to unit length: (3, 0, 0) becomes (1, 0, 0), and (0, 4, 3)
    // divided by 5 becomes (0, 0.8, 0.6). The zero axis stays zero.
    n.NormalizeAxes();
    EXPECT_TRUE(Near(n, nMatrix3::FromAxes(nVector(1, 0, 0), nVector(0, 0, 0), nVector(0, 0.8f, 0.6f)), 1e-6f));
}

TEST(MathMatrix, TransformsOfPointsDirectionsAndArrays)
{
    const nMatrix4 m = nMatrix4::Compose(nVector(1, 2, 3), nMatrix3::RotationZ(nMath::HalfPi), nVector(2, 2, 2));
    // Worked: (1, 0, 0) scaled by 2, turned 90 degrees about Z to (0, 2, 0), then moved by (1, 2,
    // 3) gives (1, 4, 3). The input w of 7 plays no part.
    EXPECT_TRUE(Near(nMatrix4::TransformPoint(m, nVector(1, 0, 0, 7)), nVector(1, 4, 3), 1e-5f));
    // A direction gets scale and rotation but no translation.
    EXPECT_TRUE(Near(nMatrix4::TransformDirection(m, nVector(1, 0, 0, 7)), nVector(0, 2, 0), 1e-5f));
    nVector p(1, 0, 0, 7);
    nMatrix4::TransformPointInPlace(m, p);
    // The in-place form keeps the input's w of 7.
    EXPECT_TRUE(Near(p, nVector(1, 4, 3, 7), 1e-5f));
    const nVector in[2] = {nVector(1, 0, 0, 1), nVector(1, 0, 0, 0)};
    nVector out[2];
    // TransformArray honours each input's w: 1 adds the translation, 0 does not.
    nMatrix4::TransformArray(m, out, in, 2);
    EXPECT_TRUE(Near(out[0], nVector(1, 4, 3, 1), 1e-5f));
    EXPECT_TRUE(Near(out[1], nVector(0, 2, 0, 0), 1e-5f));
}

TEST(MathQuaternion, MatrixRoundTripCoversEveryBranch)
{
    // Half turns about each axis drive the trace negative and pick each
    // diagonal branch.
    const nMatrix3 cases[] = {nMatrix3::RotationX(nMath::Pi), nMatrix3::RotationY(nMath::Pi),
                              nMatrix3::RotationZ(nMath::Pi), nMatrix3::FromEuler(nVector(0.4f, 2.9f, 0.1f)),
                              nMatrix3::FromEuler(nVector(3.0f, 0.2f, -2.8f)), nMatrix3()};
    // The identity case has a positive trace; the half turns each have trace -1.
    for (const nMatrix3& m : cases)
    {
        const nQuaternion q = nQuaternion::FromMatrix3(m);
        EXPECT_NEAR(nQuaternion::Dot(q, q), 1.0f, 1e-5f);
        EXPECT_TRUE(Near(nQuaternion::ToMatrix3(q), m, 1e-5f));
    }
    for (int i = 0; i < 200; ++i)
    {
        // i % 6 cycles through orders 0 to 5.
        const nMatrix3 m = nMatrix3::FromEuler(RandomVector(-3.1f, 3.1f), int(i % 6));
        EXPECT_TRUE(Near(nQuaternion::ToMatrix3(nQuaternion::FromMatrix3(m)), m, 1e-4f));
    }
    // Non-unit quaternions describe the same rotation.
    const nQuaternion q = nQuaternion::FromAxisAngle(0.8f, nVector(1, 2, 3));
    // With every component tripled, ToMatrix3 must still give the same rotation, so it cannot
    // assume unit length.
    const nQuaternion big(q.x * 3, q.y * 3, q.z * 3, q.w * 3);
    EXPECT_TRUE(Near(nQuaternion::ToMatrix3(big), nQuaternion::ToMatrix3(q), 1e-5f));
}

TEST(MathQuaternion, ProductAppliesFirstOperandFirst)
{
    const nQuaternion a = nQuaternion::FromAxisAngle(0.7f, nVector(1, 0, 0));
    const nQuaternion b = nQuaternion::FromAxisAngle(-1.2f, nVector(0, 1, 1));
    // Multiply(a, b) applies a first, then b, matching ToMatrix3(b) * ToMatrix3(a).
    const nMatrix3 expected = nQuaternion::ToMatrix3(b) * nQuaternion::ToMatrix3(a);
    EXPECT_TRUE(Near(nQuaternion::ToMatrix3(nQuaternion::Multiply(a, b)), expected, 1e-5f));
    const nVector v(0.3f, -2, 5);
    EXPECT_TRUE(Near(nQuaternion::Rotate(nQuaternion::Multiply(a, b), v),
                     nQuaternion::Rotate(b, nQuaternion::Rotate(a, v)), 1e-5f));
    EXPECT_TRUE(Near(nQuaternion::Rotate(a, v), nQuaternion::ToMatrix3(a) * v, 1e-5f));
}

TEST(MathQuaternion, InverseNormalizeAndZero)
{
    const nQuaternion q(1, 2, 3, 4);
    // q is not unit length, yet q times its inverse must have x 0 and w 1.
    const nQuaternion i = nQuaternion::Multiply(q, nQuaternion::Inverse(q));
    EXPECT_NEAR(i.x, 0.0f, 1e-6f);
    EXPECT_NEAR(i.w, 1.0f, 1e-6f);
    const nQuaternion zero(0, 0, 0, 0);
    // Inverting a zero quaternion must return zero, not NaN.
    EXPECT_EQ(nQuaternion::Inverse(zero), zero);
    // A zero quaternion normalises to no rotation, not a 120 degree turn.
    EXPECT_EQ(nQuaternion::Normalize(zero), nQuaternion());
    // A zero axis gives no rotation, whatever the angle.
    EXPECT_EQ(nQuaternion::FromAxisAngle(1.0f, nVector(0, 0, 0)), nQuaternion());
    // Distance here is the four-component Euclidean one: sqrt(1 + 1).
    EXPECT_NEAR(nQuaternion::Distance(nQuaternion(1, 0, 0, 0), nQuaternion(0, 0, 0, 1)), std::sqrt(2.0f), 1e-6f);
    EXPECT_TRUE(Near(nQuaternion::ToMatrix3(nQuaternion::FromDirection(nVector(1, 2, -3))),
                     nMatrix3::FromDirection(nVector(1, 2, -3)), 1e-5f));
}

TEST(MathQuaternion, Slerp)
{
    const nQuaternion q = nQuaternion::FromAxisAngle(1.0f, nVector(0, 1, 0));
    const nQuaternion minus(-q.x, -q.y, -q.z, -q.w);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        // -q is the same rotation as q, so slerping towards it must stay at q rather than swing
        // the long way round.
        const nQuaternion a = nQuaternion::Slerp(q, q, t), b = nQuaternion::Slerp(q, minus, t);
        EXPECT_LT(nQuaternion::Distance(a, q), 1e-6f) << t;
        EXPECT_LT(nQuaternion::Distance(b, q), 1e-6f) << t;
    }
    // Halfway between 0 and 90 degrees about Y is 45 degrees.
    const nQuaternion half = nQuaternion::Slerp(nQuaternion(), nQuaternion::FromAxisAngle(nMath::HalfPi, nVector(0, 1, 0)), 0.5f);
    EXPECT_TRUE(Near(nQuaternion::ToMatrix3(half), nMatrix3::RotationY(nMath::Pi / 4), 1e-5f));
    // Shortest way: from a turn of +170 degrees to -170 degrees passes 180.
    const nQuaternion from = nQuaternion::FromAxisAngle(2.967f, nVector(0, 0, 1));
    const nQuaternion to = nQuaternion::FromAxisAngle(-2.967f, nVector(0, 0, 1));
    EXPECT_TRUE(Near(nQuaternion::ToMatrix3(nQuaternion::Slerp(from, to, 0.5f)), nMatrix3::RotationZ(nMath::Pi), 1e-4f));
}

TEST(MathMatrix, InterpolateBlendsPositionScaleAndRotation)
{
    const nMatrix4 a = nMatrix4::Compose(nVector(0, 0, 0), nMatrix3(), nVector(1, 1, 1));
    const nMatrix4 b = nMatrix4::Compose(nVector(10, 0, 0), nMatrix3::RotationY(nMath::HalfPi), nVector(3, 3, 3));
    // false blends the decomposed parts: at t = 0.5 that gives position 5, scale 2 and a 45-degree
    // turn about Y.
    const nMatrix4 mid = nMatrix4::Interpolate(a, b, 0.5f, false);
    EXPECT_TRUE(Near(mid, nMatrix4::Compose(nVector(5, 0, 0), nMatrix3::RotationY(nMath::Pi / 4), nVector(2, 2, 2)), 1e-5f));
    // true blends each element linearly instead.
    const nMatrix4 lin = nMatrix4::Interpolate(a, b, 0.25f, true);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(lin.m[i], a.m[i] + (b.m[i] - a.m[i]) * 0.25f, 1e-6f);
}
