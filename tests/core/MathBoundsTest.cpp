/*
 * Checks nFrustum against brute-force inside tests on random points and boxes, then the nMinMax
 * clip and merge helpers, nOBB bounds under transforms, the nIntersection helpers, and
 * SortKeyValuePairs on heavily duplicated and NaN keys. Uniform and RandomVector supply the random
 * inputs, and Near compares vectors within a tolerance. In the frustum tests a classification of 0
 * means outside, 1 fully inside and 2 crossing, as the corner and sampling checks show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MathTestUtil.h"
#include "core/nArray.h"
#include "core/nFrustum.h"
#include "core/nIntersection.h"
#include "core/nMath.h"
#include "core/nMinMax.h"
#include "core/nOBB.h"
#include "core/nPlane.h"
#include "core/SortKeyValuePairs.h"

using namespace mathtest;

namespace {

// Brute-force inside test of a perspective frustum in camera space.
bool InsidePerspective(const nVector& p, float fov, float nearZ, float farZ, float sx, float sy)
{
    // The camera looks down +z, and the half-width at depth z is z·tan(fov/2)/sx. With fov =
    // HalfPi, sx = 1 and z = 5 that is 5, so (0, 6, 5) lies outside.
    const float t = std::tan(fov * 0.5f);
    return p.z >= nearZ && p.z <= farZ && std::fabs(p.x) <= p.z * t / sx && std::fabs(p.y) <= p.z * t / sy;
}

struct SphereShape : nFrustumShape
{
    nVector centre;
    float radius;
    // The extent along d is radius·|d|, which equals the radius for unit normals. This lets
    // ClassifyShape be compared directly with ClassifySphere.
    nVector GetCenter() const override { return centre; }
    float GetExtent(const nVector& d) const override { return radius * d.Length(); }
};

} // namespace

TEST(MathFrustum, PerspectiveCornersAndPoints)
{
    nFrustum f;
    // With a 90° field of view, tan(45°) = 1, so the near plane at z = 1 spans ±1 and the far
    // plane at z = 10 spans ±10, as the corners below show.
    f.SetPerspective(nullptr, nMath::HalfPi, 1.0f, 10.0f, 1.0f, 1.0f);
    EXPECT_TRUE(Near(f.corners[0], nVector(-1, 1, 1), 1e-5f));
    EXPECT_TRUE(Near(f.corners[1], nVector(1, 1, 1), 1e-5f));
    EXPECT_TRUE(Near(f.corners[6], nVector(10, -10, 10), 1e-4f));
    EXPECT_TRUE(Near(f.corners[7], nVector(-10, -10, 10), 1e-4f));
    EXPECT_TRUE(f.ContainsPoint(nVector(0, 0, 5)));
    EXPECT_FALSE(f.ContainsPoint(nVector(0, 0, 11)));
    EXPECT_FALSE(f.ContainsPoint(nVector(0, 0, 0.5f)));
    EXPECT_FALSE(f.ContainsPoint(nVector(0, 6, 5)));
    // Every corner lies on three planes and inside the others.
    for (const nVector& c : f.corners)
        for (const nPlane& p : f.planes)
            EXPECT_LE(PlaneDistance(p, c), 1e-4f);
}

TEST(MathFrustum, PlanesAgreeWithBruteForceOnRandomPoints)
{
    const float fov = 1.1f, nearZ = 0.5f, farZ = 40.0f, sx = 1.6f, sy = 1.0f;
    nMatrix4 camera = nMatrix4::Compose(nVector(3, -2, 7), nMatrix3::FromEuler(nVector(0.3f, 1.2f, -0.4f)), nVector(1, 1, 1));
    const nMatrix4 toCamera = nMatrix4::InverseTransform(camera);
    nFrustum local, world;
    local.SetPerspective(nullptr, fov, nearZ, farZ, sx, sy);
    world.SetPerspective(&camera, fov, nearZ, farZ, sx, sy);
    int inside = 0;
    for (int i = 0; i < 5000; ++i)
    {
        // The z range reaches past both near (0.5) and far (40), so every face gets exercised.
        const nVector p(Uniform(-30, 30), Uniform(-30, 30), Uniform(-5, 45));
        const bool expected = InsidePerspective(p, fov, nearZ, farZ, sx, sy);
        // Skip points within rounding distance of a face.
        const float t = std::tan(fov * 0.5f);
        const float margin = std::min({std::fabs(p.z - nearZ), std::fabs(p.z - farZ),
                                       std::fabs(std::fabs(p.x) - p.z * t / sx), std::fabs(std::fabs(p.y) - p.z * t / sy)});
        if (margin < 1e-3f)
            continue;
        inside += expected;
        EXPECT_EQ(local.ContainsPoint(p), expected);
        EXPECT_EQ(local.ClassifyPoints(&p, 1, 0.0f), expected ? 1 : 0);
        const nVector w = nMatrix4::TransformPoint(camera, p);
        EXPECT_EQ(world.ContainsPoint(w), expected);
        // Confirms that InverseTransform undoes the camera matrix, so world points map back to the
        // camera-space samples.
        EXPECT_TRUE(Near(nMatrix4::TransformPoint(toCamera, w), p, 1e-3f));
    }
    // Makes sure enough samples fell inside for the agreement above to mean something.
    EXPECT_GT(inside, 100);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Near(world.corners[i], nMatrix4::TransformPoint(camera, local.corners[i]), 1e-4f));
}

TEST(MathFrustum, BoxClassificationAgainstBruteForce)
{
    nFrustum f;
    const nMatrix4 camera = nMatrix4::Compose(nVector(1, 2, 3), nMatrix3::FromEuler(nVector(-0.2f, 0.5f, 0.1f)), nVector(1, 1, 1));
    f.SetPerspective(&camera, 1.0f, 1.0f, 30.0f, 1.3f, 1.0f);
    int counts[3] = {};
    for (int i = 0; i < 2000; ++i)
    {
        const nVector c(Uniform(-25, 25), Uniform(-25, 25), Uniform(-10, 40));
        const nVector h(Uniform(0.1f, 4), Uniform(0.1f, 4), Uniform(0.1f, 4));
        const nMinMax box(c - h, c + h);
        const nMatrix4 boxWorld = nMatrix4::ComposeEuler(RandomVector(-2, 2), RandomVector(-1, 1), nVector(1, 1, 1));
        // The box is given in its own space with boxWorld as its matrix. The brute-force check
        // uses its eight corners moved into world space.
        const int result = f.ClassifyMinMax(box, &boxWorld);
        ++counts[result];
        nVector corners[8];
        box.GetCorners(corners);
        int in = 0;
        for (nVector& k : corners)
        {
            k = nMatrix4::TransformPoint(boxWorld, k);
            in += f.ContainsPoint(k);
        }
        // Inside (1) must mean all 8 corners are inside. The reverse also holds: 8 inside corners
        // with any other result is a failure.
        if (result == 1)
        {
            EXPECT_EQ(in, 8);
        }
        else if (in == 8)
            ADD_FAILURE() << "all corners inside but classified " << result;
        // A crossing box may still have no corner inside, so only the outside result is also
        // checked by sampling points within the box.
        if (result == 0)
        {
            // Nothing of the box may be visible: sample it.
            EXPECT_EQ(in, 0);
            for (int s = 0; s < 50; ++s)
            {
                const nVector local(Uniform(box.min.x, box.max.x), Uniform(box.min.y, box.max.y), Uniform(box.min.z, box.max.z));
                ASSERT_FALSE(f.ContainsPoint(nMatrix4::TransformPoint(boxWorld, local)));
            }
        }
        // ClassifyCorners on corners already in world space must agree with the matrix path.
        EXPECT_EQ(f.ClassifyCorners(corners), result);
    }
    // Each outcome must occur often enough across 2000 boxes for the test to cover it.
    EXPECT_GT(counts[0], 50);
    EXPECT_GT(counts[1], 20);
    EXPECT_GT(counts[2], 50);
    // No points at all counts as outside.
    EXPECT_EQ(f.ClassifyPoints(nullptr, 0, 0.0f), 0);
}

TEST(MathFrustum, SpheresAndShapes)
{
    nFrustum f;
    f.SetPerspective(nullptr, nMath::HalfPi, 1.0f, 10.0f, 1.0f, 1.0f);
    struct Case
    {
        nVector centre;
        float radius;
        int expected;
    } cases[] = {
        {nVector(0, 0, 5), 1.0f, 1},   {nVector(0, 0, 9.5f), 1.0f, 2}, {nVector(0, 0, 10.5f), 1.0f, 2},
        {nVector(0, 0, 11.5f), 1.0f, 0}, {nVector(0, 0, 0), 0.5f, 0},  {nVector(0, 0, 10.0f + 1.0f), 1.0f, 2},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(f.ClassifySphere(c.centre, c.radius), c.expected) << c.centre.z;
        SphereShape s;
        s.centre = nVector(0, 0, 0);
        s.radius = c.radius;
        const nMatrix4 at = nMatrix4::FromPosition(c.centre);
        // The same sphere, built at the origin and placed by a translation matrix, must give the
        // same class.
        EXPECT_EQ(f.ClassifyShape(s, &at), c.expected);
    }
    // A shape under a rotating matrix: extents asked along the normal seen
    // from the shape's space.
    struct BoxShape : nFrustumShape
    {
        nVector GetCenter() const override { return nVector(0, 0, 0); }
        // A slab with half-size 5 along its own x and 0.1 along y and z.
        float GetExtent(const nVector& d) const override { return std::fabs(d.x) * 5.0f + std::fabs(d.y) * 0.1f + std::fabs(d.z) * 0.1f; }
    } slab;
    const nMatrix4 flat = nMatrix4::FromPosition(nVector(0, 0, 5));
    EXPECT_EQ(f.ClassifyShape(slab, &flat), 2); // 10 wide at depth 5: crosses left and right
    nMatrix4 turned = nMatrix4::FromMatrix3(nMatrix3::RotationY(nMath::HalfPi));
    turned.SetColumn(3, nVector(0, 0, 5), true);
    // After a 90° turn about Y the long axis runs along z, so at depth 5 it spans z 0..10 and
    // crosses the near plane at 1.
    EXPECT_EQ(f.ClassifyShape(slab, &turned), 2); // now 10 deep: crosses near plane
    const nMatrix4 deep = [] {
        nMatrix4 m = nMatrix4::FromMatrix3(nMatrix3::RotationY(nMath::HalfPi));
        m.SetColumn(3, nVector(0, 0, 6.5f), true);
        return m;
    }();
    // At depth 6.5 the turned slab spans z 1.5..11.5, so this time it crosses the far plane at 10.
    EXPECT_EQ(f.ClassifyShape(slab, &deep), 2);
    const nMatrix4 narrow = nMatrix4::FromMatrix3(nMatrix3::RotationY(nMath::HalfPi)) ;
    nMatrix4 placed = narrow;
    placed.SetColumn(3, nVector(0, 0, 5.5f), true);
    SphereShape small;
    small.centre = nVector(0, 0, 0);
    small.radius = 0.5f;
    // A radius 0.5 sphere at depth 5.5 stays within every plane, and the rotation does not change
    // its extents.
    EXPECT_EQ(f.ClassifyShape(small, &placed), 1);
}

TEST(MathFrustum, Orthographic)
{
    nFrustum f;
    f.SetOrthographic(nullptr, 4.0f, 2.0f, 1.0f, 5.0f, 1.0f, 2.0f);
    // The corners show a box spanning x and y in ±2 and z from 1 to 5. The points below sit just
    // inside, past the +x face and past the far face.
    EXPECT_TRUE(Near(f.corners[0], nVector(-2, 2, 1), 1e-6f));
    EXPECT_TRUE(Near(f.corners[6], nVector(2, -2, 5), 1e-6f));
    EXPECT_TRUE(f.ContainsPoint(nVector(1.9f, -1.9f, 4.9f)));
    EXPECT_FALSE(f.ContainsPoint(nVector(2.1f, 0, 3)));
    EXPECT_FALSE(f.ContainsPoint(nVector(0, 0, 5.1f)));
}

TEST(MathBox, ClipPoint)
{
    const nMinMax box(nVector(-1, -1, -1), nVector(1, 1, 1));
    struct Case
    {
        nVector point, direction;
        bool hit;
        nVector out;
    } cases[] = {
        {nVector(0.5f, 0, 0), nVector(1, 0, 0), true, nVector(0.5f, 0, 0)},   // inside
        {nVector(3, 0, 0), nVector(-1, 0, 0), true, nVector(1, 0, 0)},        // onto +x face
        {nVector(-3, 0.5f, 0), nVector(1, 0, 0), true, nVector(-1, 0.5f, 0)}, // onto -x face
        {nVector(3, 0, 0), nVector(1, 0, 0), false, nVector()},               // moving away
        {nVector(3, 0, 0), nVector(0, 1, 0), false, nVector()},               // zero x on the max side
        {nVector(-3, 0, 0), nVector(0, 1, 0), false, nVector()},              // zero x on the min side
        {nVector(3, 0.5f, 0.5f), nVector(0, 0, 0), false, nVector()},         // no direction at all
        {nVector(0, 5, 0), nVector(0, -2, 0), true, nVector(0, 1, 0)},
        {nVector(0, 0, -4), nVector(0, 0, 1), true, nVector(0, 0, -1)},
        {nVector(3, 3, 0), nVector(-1, -1, 0), true, nVector(1, 1, 0)},
        {nVector(3, 0, 0), nVector(-1, 5, 0), false, nVector()},             // misses the box
    };
    for (const Case& c : cases)
    {
        // Pre-filled with 7s so a hit that fails to write the output is caught.
        nVector out(7, 7, 7);
        EXPECT_EQ(nMinMax::ClipPoint(box, c.point, c.direction, out), c.hit) << c.point.x << "," << c.point.y;
        if (c.hit)
        {
            EXPECT_TRUE(Near(out, c.out, 1e-6f));
            // Zero direction components must not leak infinities or NaN into the result.
            EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
        }
    }
}

TEST(MathBox, ClipSegment)
{
    const nMinMax box(nVector(0, 0, 0), nVector(2, 2, 2));
    struct Case
    {
        nVector start, end;
        bool hit;
        nVector out;
    } cases[] = {
        {nVector(1, 1, 1), nVector(9, 9, 9), true, nVector(1, 1, 1)},  // start inside
        {nVector(5, 1, 1), nVector(1, 1, 1), true, nVector(1, 1, 1)},  // end inside: the end itself
        {nVector(5, 1, 1), nVector(-5, 1, 1), true, nVector(2, 1, 1)}, // enters through +x
        {nVector(1, -4, 1), nVector(1, 6, 1), true, nVector(1, 0, 1)}, // enters through -y
        {nVector(1, 1, 9), nVector(1, 1, -9), true, nVector(1, 1, 2)},
        {nVector(5, 1, 1), nVector(3, 5, 1), false, nVector()},        // both beyond +x
        {nVector(5, 3, 1), nVector(3, 5, 1), false, nVector()},
        {nVector(-1, 3, 1), nVector(3, 5, 1), false, nVector()},       // passes by
    };
    for (const Case& c : cases)
    {
        nVector out;
        EXPECT_EQ(nMinMax::ClipSegment(box, c.start, c.end, out), c.hit);
        if (c.hit)
        {
            EXPECT_TRUE(Near(out, c.out, 1e-6f));
        }
    }
}

TEST(MathBox, MergeOBBAndArrays)
{
    nMinMax a(nVector(-1, 2, 0), nVector(1, 3, 4));
    const nMinMax same = a;
    // Merging a box with itself must leave it unchanged, even though the argument aliases the
    // target.
    a.Merge(a);
    EXPECT_EQ(a, same);
    a.Merge(nMinMax(nVector(-3, 2.5f, 1), nVector(0, 5, 2)));
    EXPECT_EQ(a, nMinMax(nVector(-3, 2, 0), nVector(1, 5, 4)));

    // position is the centre and size the full extent: min (-1, 2, 0) and max (1, 3, 4) give (0,
    // 2.5, 2) and (2, 1, 4).
    const nOBB obb(same);
    EXPECT_EQ(obb.position, nVector(0, 2.5f, 2));
    EXPECT_EQ(obb.size, nVector(2, 1, 4));
    EXPECT_EQ(obb.GetMinMax(), same);

    // Rotated 90 degrees about Z and moved: the bounds swap x and y extents.
    nOBB turned(nMinMax(nVector(-2, -1, -1), nVector(2, 1, 1)));
    nMatrix4 m = nMatrix4::FromMatrix3(nMatrix3::RotationZ(nMath::HalfPi));
    m.SetColumn(3, nVector(10, 0, 0), true);
    turned.Transform(m);
    const nMinMax bounds = turned.GetMinMax();
    // Half-extents (2, 1) become (1, 2) after the turn about Z, and the shift of 10 gives x 9..11.
    EXPECT_TRUE(Near(bounds.min, nVector(9, -2, -1), 1e-5f));
    EXPECT_TRUE(Near(bounds.max, nVector(11, 2, 1), 1e-5f));
    // The bounds of the transformed box contain every transformed corner.
    nOBB random(nMinMax(nVector(-1, -2, -3), nVector(4, 1, 2)));
    const nMatrix4 r = nMatrix4::ComposeEuler(nVector(1, 2, 3), nVector(0.3f, 1.1f, -0.6f), nVector(1, 2, 0.5f));
    nVector corners[8];
    nMinMax(nVector(-1, -2, -3), nVector(4, 1, 2)).GetCorners(corners);
    random.Transform(r);
    nMinMax rb = random.GetMinMax();
    // Padded by 1e-4 so float rounding in the scaled, rotated transform does not fail the
    // containment check.
    rb.min -= nVector(1e-4f, 1e-4f, 1e-4f);
    rb.max += nVector(1e-4f, 1e-4f, 1e-4f);
    for (const nVector& c : corners)
        EXPECT_TRUE(rb.Contains(nMatrix4::TransformPoint(r, c)));

    nArray<nMinMax> boxes;
    // New slots hold default boxes whose min and max are (0, 0, 0, 1).
    ASSERT_TRUE(boxes.Resize(5));
    for (const nMinMax& b : boxes)
        EXPECT_EQ(b, nMinMax(nVector(0, 0, 0, 1), nVector(0, 0, 0, 1)));
    boxes[2] = a;
    ASSERT_TRUE(boxes.Resize(3));
    EXPECT_EQ(boxes[2], nMinMax(nVector(0, 0, 0, 1), nVector(0, 0, 0, 1)));
    ASSERT_TRUE(boxes.Resize(0));
    EXPECT_EQ(boxes.GetCount(), 0u);
}

TEST(MathIntersection, Helpers)
{
    float t = -1;
    EXPECT_TRUE(RayPlane(nVector(0, 0, 2), nVector(0, 0, 5), nVector(1, 1, 1), nVector(0, 0, 2), t));
    EXPECT_FLOAT_EQ(t, 2.0f);
    t = -1;
    // On failure t keeps its previous value of -1.
    EXPECT_FALSE(RayPlane(nVector(0, 0, 1), nVector(0, 0, 5), nVector(1, 1, 1), nVector(1, 0, 0), t));
    EXPECT_EQ(t, -1.0f);

    EXPECT_TRUE(Near(ClosestPointOnLine(nVector(0, 0, 0), nVector(10, 0, 0), nVector(15, 3, 0)), nVector(15, 0, 0), 1e-5f));
    // The segment version clamps to the nearer end, while the line version projects past the ends:
    // (15, 3, 0) maps to (15, 0, 0) on the line but (10, 0, 0) on the segment.
    EXPECT_TRUE(Near(ClosestPointOnSegment(nVector(0, 0, 0), nVector(10, 0, 0), nVector(15, 3, 0)), nVector(10, 0, 0), 1e-5f));
    EXPECT_TRUE(Near(ClosestPointOnSegment(nVector(0, 0, 0), nVector(10, 0, 0), nVector(-5, 3, 0)), nVector(0, 0, 0), 1e-5f));
    // A degenerate line whose two points coincide returns that point.
    EXPECT_EQ(ClosestPointOnLine(nVector(2, 2, 2), nVector(2, 2, 2), nVector(5, 0, 0)), nVector(2, 2, 2));

    float s = 0, u = 0;
    // The x-axis and the vertical line through x = 1 come closest at the middle of each segment,
    // giving s = u = 0.5. Parallel lines give false.
    ASSERT_TRUE(ClosestPointsOnLines(nVector(0, 0, 0), nVector(2, 0, 0), nVector(1, -1, 1), nVector(1, 1, 1), s, u));
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FALSE(ClosestPointsOnLines(nVector(0, 0, 0), nVector(1, 0, 0), nVector(0, 1, 0), nVector(3, 1, 0), s, u));

    // Weights reproduce the point, whichever plane the triangle faces.
    for (int i = 0; i < 200; ++i)
    {
        const nVector a = RandomVector(-5, 5), b = RandomVector(-5, 5), c = RandomVector(-5, 5);
        // Skips nearly degenerate triangles, where the weights would be badly conditioned.
        if (nVector::Cross(b - a, c - a).Length() < 0.5f)
            continue;
        const float wb = Uniform(0, 1), wc = Uniform(0, 1 - wb);
        const nVector p = a * (1 - wb - wc) + b * wb + c * wc;
        float x, y, z;
        ASSERT_TRUE(Barycentric(a, b, c, p, x, y, z));
        EXPECT_NEAR(x + y + z, 1.0f, 1e-5f);
        EXPECT_TRUE(Near(a * x + b * y + c * z, p, 2e-3f));
    }
    float x, y, z;
    // Collinear points form no triangle, so Barycentric fails.
    EXPECT_FALSE(Barycentric(nVector(0, 0, 0), nVector(1, 1, 1), nVector(2, 2, 2), nVector(0, 0, 0), x, y, z));

    nPlane plane;
    EXPECT_EQ(plane.normal, nVector(0, 0, 0, 1));
    plane.FromTriangle(nVector(0, 0, 1), nVector(1, 0, 1), nVector(0, 1, 1));
    // The triangle lies in z = 1 with its normal along +z, so (4, 5, 3) is 2 above it. Moved up by
    // 10 to z = 11, the same point is 8 below.
    EXPECT_FLOAT_EQ(PlaneDistance(plane, nVector(4, 5, 3)), 2.0f);
    const nMatrix4 up = nMatrix4::FromPosition(nVector(0, 0, 10));
    plane.FromTriangle(nVector(0, 0, 1), nVector(1, 0, 1), nVector(0, 1, 1), &up);
    EXPECT_FLOAT_EQ(PlaneDistance(plane, nVector(4, 5, 3)), -8.0f);
}

TEST(MathSort, SortKeyValuePairs)
{
    std::vector<nKeyValuePair> pairs;
    for (uint32_t i = 0; i < 1000; ++i)
        pairs.push_back({Uniform(-100, 100), i});
    // Many equal keys must neither recurse deeply nor lose records.
    for (uint32_t i = 0; i < 200000; ++i)
        pairs.push_back({1.5f, 1000 + i});
    std::vector<nKeyValuePair> copy = pairs;
    // The bounds are inclusive indices, so the whole vector is the range 0..size-1.
    SortKeyValuePairs(pairs.data(), 0, int(pairs.size()) - 1);
    for (size_t i = 1; i < pairs.size(); ++i)
        ASSERT_LE(pairs[i - 1].key, pairs[i].key);
    std::vector<uint32_t> values;
    for (const nKeyValuePair& p : pairs)
        values.push_back(p.value);
    std::sort(values.begin(), values.end());
    // The values must be exactly 0..200999, each once, so no record was lost or duplicated.
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], i);
    // Only the given range moves.
    nKeyValuePair part[5] = {{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}};
    // Sorting indices 1..3 of {5, 4, 3, 2, 1} gives {5, 2, 3, 4, 1}. The ends stay put.
    SortKeyValuePairs(part, 1, 3);
    const float expected[5] = {5, 2, 3, 4, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(part[i].key, expected[i]);
    // A reversed range and a null array must both return without touching memory.
    SortKeyValuePairs(part, 3, 2); // empty range
    SortKeyValuePairs(nullptr, 0, 3);
    nKeyValuePair nan[3] = {{std::nanf(""), 0}, {2, 1}, {1, 2}};
    SortKeyValuePairs(nan, 0, 2);
    // The NaN key ends up last, after keys 1 and 2.
    EXPECT_EQ(nan[0].value, 2u);
    EXPECT_EQ(nan[1].value, 1u);
    EXPECT_EQ(nan[2].value, 0u);
}
