#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "core/nFrustum.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nMinMax.h"

// The hot matrix and culling routines use vector instructions where the
// processor has them. They must give exactly (bit for bit) what the plain
// arithmetic gives, since culling decisions and stored matrices depend on it.

namespace {

bool SameBits(const nMatrix4& a, const nMatrix4& b)
{
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

nMatrix4 PlainProduct(const nMatrix4& a, const nMatrix4& b)
{
    nMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[4 * i + j] = a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j] + a.m[4 * i + 2] * b.m[8 + j] +
                             a.m[4 * i + 3] * b.m[12 + j];
    return r;
}

nMatrix4 PlainInverseTransform(const nMatrix4& a)
{
    nMatrix4 r;
    for (int i = 0; i < 3; ++i)
    {
        const float cx = a.m[i], cy = a.m[4 + i], cz = a.m[8 + i];
        const float len2 = cx * cx + cy * cy + cz * cz;
        const float k = len2 > 0.0f ? 1.0f / len2 : 0.0f;
        r.m[4 * i] = cx * k;
        r.m[4 * i + 1] = cy * k;
        r.m[4 * i + 2] = cz * k;
    }
    for (int i = 0; i < 3; ++i)
        r.m[4 * i + 3] = -(r.m[4 * i] * a.m[3] + r.m[4 * i + 1] * a.m[7] + r.m[4 * i + 2] * a.m[11]);
    return r;
}

struct Random
{
    std::mt19937 rng{2024};
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    nMatrix4 Any()
    {
        nMatrix4 m;
        for (float& v : m.m)
            v = Uniform(-10.0f, 10.0f);
        return m;
    }
    nMatrix4 Transform()
    {
        const nVector angles(Uniform(-3.0f, 3.0f), Uniform(-3.0f, 3.0f), Uniform(-3.0f, 3.0f));
        const nVector scale(Uniform(0.1f, 5.0f), Uniform(0.1f, 5.0f), Uniform(0.1f, 5.0f));
        const nVector position(Uniform(-40.0f, 40.0f), Uniform(-40.0f, 40.0f), Uniform(-40.0f, 80.0f));
        return nMatrix4::Compose(position, nMatrix3::FromEuler(angles, 4), scale);
    }
};

} // namespace

TEST(MatrixKernels, ProductIsBitExactAndAllowsAliasing)
{
    Random r;
    for (int i = 0; i < 500; ++i)
    {
        const nMatrix4 a = r.Any(), b = r.Any();
        const nMatrix4 expected = PlainProduct(a, b);
        nMatrix4 out;
        nMatrix4::Multiply(out, a, b);
        ASSERT_TRUE(SameBits(out, expected)) << "sample " << i;
        nMatrix4 left = a;
        nMatrix4::Multiply(left, left, b);
        ASSERT_TRUE(SameBits(left, expected)) << "out aliasing a, sample " << i;
        nMatrix4 right = b;
        nMatrix4::Multiply(right, a, right);
        ASSERT_TRUE(SameBits(right, expected)) << "out aliasing b, sample " << i;
        nMatrix4 both = a;
        nMatrix4::Multiply(both, both, both);
        ASSERT_TRUE(SameBits(both, PlainProduct(a, a))) << "all three the same, sample " << i;
    }
}

TEST(MatrixKernels, InverseTransformIsBitExact)
{
    Random r;
    for (int i = 0; i < 500; ++i)
    {
        const nMatrix4 m = i % 2 ? r.Transform() : r.Any();
        ASSERT_TRUE(SameBits(nMatrix4::InverseTransform(m), PlainInverseTransform(m))) << "sample " << i;
    }
    // Flattened columns, one to all three, and a last row that is not
    // (0, 0, 0, 1): the result's last row is always the identity's.
    for (int zeroed = 1; zeroed < 8; ++zeroed)
    {
        nMatrix4 m = r.Transform();
        for (int c = 0; c < 3; ++c)
            if (zeroed & (1 << c))
                m.m[c] = m.m[4 + c] = m.m[8 + c] = 0.0f;
        m.m[12] = 5.0f;
        m.m[15] = 2.0f;
        const nMatrix4 inv = nMatrix4::InverseTransform(m);
        EXPECT_TRUE(SameBits(inv, PlainInverseTransform(m))) << "zeroed columns " << zeroed;
        for (float v : inv.m)
            EXPECT_TRUE(std::isfinite(v)) << "zeroed columns " << zeroed;
    }
}

// Box classification against the frustum's general point test on the
// box's corners, which is its definition.
TEST(MatrixKernels, BoxClassificationMatchesItsCorners)
{
    Random r;
    nFrustum frustum;
    const nMatrix4 camera = r.Transform();
    frustum.SetPerspective(&camera, 1.2f, 0.5f, 60.0f, 1.0f, 1.3f);
    int seen[3] = {};
    for (int i = 0; i < 4000; ++i)
    {
        const nMatrix4 world = r.Transform();
        const nVector lo(r.Uniform(-60.0f, 60.0f), r.Uniform(-60.0f, 60.0f), r.Uniform(-60.0f, 100.0f));
        const nMinMax box(lo, nVector(lo.x + r.Uniform(0.0f, 20.0f), lo.y + r.Uniform(0.0f, 20.0f),
                                      lo.z + r.Uniform(0.0f, 20.0f)));
        nVector corners[8];
        box.GetCorners(corners);
        const int bare = frustum.ClassifyMinMax(box);
        ASSERT_EQ(bare, frustum.ClassifyPoints(corners, 8, 0.0f)) << "sample " << i;
        for (nVector& c : corners)
            c = nMatrix4::TransformPoint(world, c);
        const int placed = frustum.ClassifyMinMax(box, &world);
        ASSERT_EQ(placed, frustum.ClassifyPoints(corners, 8, 0.0f)) << "sample " << i;
        ++seen[bare];
        ++seen[placed];
    }
    // Every outcome was exercised.
    EXPECT_GT(seen[nFrustum::Outside], 0);
    EXPECT_GT(seen[nFrustum::Inside], 0);
    EXPECT_GT(seen[nFrustum::Intersecting], 0);

    // Corners lying exactly on a plane are not beyond it: a box spanning
    // near to far is inside, and one beyond the far plane that touches it
    // (or a side plane) intersects.
    nFrustum camSpace;
    camSpace.SetOrthographic(nullptr, 4.0f, 4.0f, 1.0f, 10.0f, 1.0f, 1.0f);
    EXPECT_EQ(camSpace.ClassifyMinMax(nMinMax(nVector(-1, -1, 1), nVector(1, 1, 10))), nFrustum::Inside);
    EXPECT_EQ(camSpace.ClassifyMinMax(nMinMax(nVector(-1, -1, 10), nVector(1, 1, 12))), nFrustum::Intersecting);
    EXPECT_EQ(camSpace.ClassifyMinMax(nMinMax(nVector(-1, -1, 10.5f), nVector(1, 1, 12))), nFrustum::Outside);
    EXPECT_EQ(camSpace.ClassifyMinMax(nMinMax(nVector(-3, -1, 2), nVector(-2.5f, 1, 3))), nFrustum::Outside);
    EXPECT_EQ(camSpace.ClassifyMinMax(nMinMax(nVector(-3, -1, 2), nVector(-2, 1, 3))), nFrustum::Intersecting);
}
