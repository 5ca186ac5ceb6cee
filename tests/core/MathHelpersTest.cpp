/*
 * Checks the small helpers of the vector, matrix, box and OBB types. Most checks use tables of
 * inputs with expected outputs; MathTestUtil's random samples are used where an identity must hold
 * for any value. Matrix elements are read as m[4 * r + c] or m[3 * r + c], row r and column c, so
 * the loops can tell which elements a setter may touch. nMatrix4WithInverse is checked by running
 * each setter on a fresh copy and then multiplying the matrix by its cached inverse.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathTestUtil.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nMinMax.h"
#include "core/nOBB.h"
#include "core/nVector.h"

using namespace mathtest;

// The smaller accessors and helpers the scene, script and physics code lean on.

TEST(MathVector, LerpNegateAndSquaredLength)
{
    const nVector a(1, -2, 4, 7), b(5, 2, 0, 9);
    // Worked case t = 0.25: x = 1 + 0.25 * (5 - 1) = 2, y = -2 + 0.25 * 4 = -1, z = 4 - 0.25 * 4 =
    // 3. t = -0.5 extrapolates beyond a to (-1, -4, 6).
    struct Case
    {
        float t;
        nVector expected;
    } cases[] = {
        {0.0f, nVector(1, -2, 4)}, {1.0f, nVector(5, 2, 0)}, {0.25f, nVector(2, -1, 3)}, {-0.5f, nVector(-1, -4, 6)}};
    for (const Case& c : cases)
        EXPECT_TRUE(Near(nVector::Lerp(a, b, c.t), c.expected, 1e-6f)) << c.t;
    // Negation flips x, y and z, yet the expected w is 1 rather than -7; unary minus must give the
    // same.
    EXPECT_EQ(a.Negate(), nVector(-1, 2, -4, 1));
    EXPECT_EQ(-a, nVector(-1, 2, -4, 1));
    EXPECT_FLOAT_EQ(a.LengthSquared(), 21.0f); // w plays no part
    for (int i = 0; i < 50; ++i)
    {
        const nVector v = RandomVector(-10, 10);
        // Components up to 10 give squared lengths up to 300, hence the loose 1e-3 tolerance.
        EXPECT_NEAR(v.LengthSquared(), v.Length() * v.Length(), 1e-3f);
    }
}

TEST(MathMatrix, RowsColumnsAndSubMatrices)
{
    const nMatrix4 big = RandomMatrix4();
    const nMatrix3 upper = nMatrix3::FromMatrix4(big);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(upper.m[3 * r + c], big.m[4 * r + c]) << r << "," << c;

    nMatrix3 m3 = RandomMatrix3();
    // The 3x3 SetRow keeps only x, y and z, so the 42 is dropped. Row 1's third entry is also
    // column 2's y, hence 9.
    m3.SetRow(1, nVector(7, 8, 9, 42));
    EXPECT_EQ(m3.GetRow(1), nVector(7, 8, 9));
    EXPECT_EQ(m3.GetColumn(2).y, 9.0f);

    struct RowCase
    {
        nVector v;
        // When set, the stored fourth element is 1 whatever v.w is; otherwise v.w is stored, as
        // storedW records.
        bool forceW;
        float storedW;
    } rows[] = {{nVector(1, 2, 3, 4), false, 4.0f}, {nVector(1, 2, 3, 4), true, 1.0f}, {nVector(-1, 0, 5, 0), false, 0.0f}};
    for (const RowCase& c : rows)
        for (int i = 0; i < 4; ++i)
        {
            nMatrix4 m = RandomMatrix4();
            const nMatrix4 before = m;
            m.SetRow(i, c.v, c.forceW);
            EXPECT_EQ(m.GetRow(i, false), nVector(c.v.x, c.v.y, c.v.z, c.storedW)) << i;
            for (int k = 0; k < 16; ++k)
            {
                // k / 4 is element k's row, so every element outside row i must equal the copy bit
                // for bit.
                if (k / 4 != i)
                {
                    EXPECT_EQ(m.m[k], before.m[k]) << "row " << i << " changed element " << k;
                }
            }
        }

    // In place: the same x, y, z as the copying form, w kept.
    for (int i = 0; i < 20; ++i)
    {
        const nMatrix3 m = RandomMatrix3();
        nVector v = RandomVector(-5, 5);
        v.w = 3.5f;
        const nVector expected = nMatrix3::Transform(m, v);
        nMatrix3::TransformInPlace(m, v);
        EXPECT_EQ(v, nVector(expected.x, expected.y, expected.z, 3.5f));
    }
}

TEST(MathMatrix, Homogeneous2DHelpers)
{
    struct Case
    {
        // The input's third component acts as the homogeneous coordinate: 1 for a point, which
        // translation moves, and 0 for a direction, which it does not.
        nMatrix3 m;
        nVector in;
        nVector out;
    } cases[] = {
        {nMatrix3::Translation2D(nVector(3, -2, 99)), nVector(1, 1, 1), nVector(4, -1, 1)},
        {nMatrix3::Translation2D(nVector(3, -2, 99)), nVector(1, 1, 0), nVector(1, 1, 0)}, // a direction stays put
        {nMatrix3::Scale2D(nVector(2, 0.5f, 99)), nVector(3, 4, 1), nVector(6, 2, 1)},
        // Scale first, then translate.
        {nMatrix3::Translation2D(nVector(10, 20, 0)) * nMatrix3::Scale2D(nVector(2, 3, 0)), nVector(1, 1, 1),
         nVector(12, 23, 1)},
    };
    // Worked: Translation2D moves (1, 1, 1) by (3, -2) to (4, -1, 1). The product first scales (1,
    // 1, 1) to (2, 3, 1), then adds (10, 20) for (12, 23, 1). The 99 passed as z changes nothing.
    for (const Case& c : cases)
        EXPECT_TRUE(Near(c.m * c.in, c.out, 1e-6f));
    EXPECT_EQ(nMatrix3::Scale2D(nVector(2, 3, 4)).m[8], 1.0f);
}

TEST(MathMatrix, OrthonormalizeRotationKeepsTheRest)
{
    for (int i = 0; i < 30; ++i)
    {
        nMatrix4 m = nMatrix4::ComposeEuler(RandomVector(-5, 5), RandomVector(-3, 3), nVector(1, 1, 1));
        // Drift the rotation the way repeated products do.
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                m.m[4 * k + j] += Uniform(-0.05f, 0.05f);
        m.m[12] = 0.25f; // an unusual last row must survive as well
        const nMatrix4 before = m;
        // Taken before the call, so the first column must keep its direction and only be
        // normalised.
        const nVector firstAxis = nMatrix3::FromMatrix4(m).GetColumn(0).Normalize();
        m.OrthonormalizeRotation();

        const nMatrix3 r = nMatrix3::FromMatrix4(m);
        nMatrix3 rtr;
        // R^T * R equal to identity means orthonormal columns; determinant 1 rules out a
        // reflection.
        nMatrix3::Multiply(rtr, nMatrix3::Transpose(r), r);
        EXPECT_TRUE(Near(rtr, nMatrix3(), 1e-5f));
        EXPECT_NEAR(nMatrix3::Determinant(r), 1.0f, 1e-5f);
        EXPECT_TRUE(Near(r.GetColumn(0), firstAxis, 1e-6f));
        // 3, 7 and 11 hold the translation column, and 12 to 15 the last row.
        for (int k : {3, 7, 11, 12, 13, 14, 15})
            EXPECT_EQ(m.m[k], before.m[k]) << k;
    }
}

TEST(MathMatrix, WithInverseFollowsEverySetter)
{
    const nMatrix4 start = nMatrix4::ComposeEuler(nVector(1, 2, 3), nVector(0.4f, -0.2f, 1.0f), nVector(2, 1, 0.5f));
    using Setter = void (*)(nMatrix4WithInverse&);
    struct Case
    {
        const char* what;
        Setter apply;
    } cases[] = {
        {"SetMatrix",
         [](nMatrix4WithInverse& w) {
             w.SetMatrix(nMatrix4::ComposeEuler(nVector(-4, 0, 1), nVector(1, 2, 3), nVector(3, 3, 3)));
         }},
        {"SetColumn position", [](nMatrix4WithInverse& w) { w.SetColumn(3, nVector(9, -8, 7), true); }},
        {"SetColumn axis", [](nMatrix4WithInverse& w) {
             nVector axis = w.GetMatrix().GetColumn(0, false) * 4.0f;
             axis.w = 0.0f; // the last row stays (0, 0, 0, 1)
             w.SetColumn(0, axis);
         }},
        {"SetRow", [](nMatrix4WithInverse& w) {
             nVector row = w.GetMatrix().GetRow(1, false);
             row.w = 42.0f; // the translation's y
             w.SetRow(1, row);
         }},
        {"UpdateInverse after a direct change", [](nMatrix4WithInverse& w) {
             nMatrix4 changed = w.GetMatrix();
             changed.SetColumn(3, nVector(-1, -1, -1), true);
             w = nMatrix4WithInverse(changed);
             w.UpdateInverse();
         }},
    };
    for (const Case& c : cases)
    {
        nMatrix4WithInverse w(start);
        c.apply(w);
        nMatrix4 product;
        nMatrix4::Multiply(product, w.GetMatrix(), w.GetInverse());
        EXPECT_TRUE(Near(product, nMatrix4(), 1e-4f)) << c.what;
        // A stale inverse would still equal start's inverse, which each setter here makes wrong.
        EXPECT_FALSE(Near(w.GetInverse(), nMatrix4::InverseTransform(start), 1e-4f)) << c.what << ": stale inverse";
    }
}

TEST(MathBox, OutcodesValiditySizeAndOBBSet)
{
    const nMinMax box(nVector(-1, -2, -3), nVector(1, 2, 3));
    struct Case
    {
        nVector p;
        // Bits: 1 x above max, 2 x below min, 4 y above, 8 y below, 16 z below min, 32 z above
        // max. Points on a face give 0, so the bounds are inclusive; (5, -5, 5) sets 1 | 8 | 32 =
        // 41.
        unsigned code;
    } cases[] = {
        {nVector(0, 0, 0), 0},   {nVector(1, 2, 3), 0},  {nVector(-1, -2, -3), 0}, {nVector(1.5f, 0, 0), 1},
        {nVector(-1.5f, 0, 0), 2}, {nVector(0, 2.5f, 0), 4}, {nVector(0, -2.5f, 0), 8}, {nVector(0, 0, -4), 16},
        {nVector(0, 0, 4), 32},  {nVector(5, -5, 5), 1 | 8 | 32}, {nVector(-5, 5, -5), 2 | 4 | 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nMinMax::Outcode(box, c.p), c.code) << c.p.x << " " << c.p.y << " " << c.p.z;

    EXPECT_TRUE(box.IsValid());
    EXPECT_TRUE(nMinMax().IsValid()); // a point box
    EXPECT_FALSE(nMinMax(nVector(0, 0, 1), nVector(1, 1, 0)).IsValid());
    EXPECT_EQ(box.GetSize(), nVector(2, 4, 6));
    EXPECT_EQ(box.GetCenter(), nVector(0, 0, 0));

    nOBB obb;
    const nMatrix3 turn = nMatrix3::RotationZ(0.5f);
    obb.Set(nVector(1, 2, 3), nVector(4, 5, 6), &turn);
    EXPECT_EQ(obb.rotation, turn);
    // Set without a rotation resets it to identity, even after a rotated Set.
    obb.Set(nVector(1, 2, 3), nVector(4, 5, 6));
    EXPECT_EQ(obb.rotation, nMatrix3());
    // Position is the centre and size the full extent: min = (1, 2, 3) - (4, 5, 6) / 2 = (-1,
    // -0.5, 0), max = (3, 4.5, 6).
    EXPECT_EQ(obb.GetMinMax(), nMinMax(nVector(-1, -0.5f, 0), nVector(3, 4.5f, 6)));
}
