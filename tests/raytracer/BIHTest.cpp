/*
 * Checks the bounding interval hierarchy in nBIH by tracing rays through trees whose items are
 * axis-aligned boxes and comparing each result with a linear scan over the same boxes. BoxBIH
 * supplies the leaf test: Build copies the boxes so IntersectLeaf can index them by item, Cast
 * sets closest-hit mode and passes a Hit through the user pointer, and IntersectLeaf writes
 * accepted boxes back into the trace record. MakeBoxes and Target produce seeded random scenes and
 * aim points, and BruteForce gives the expected answer. Further tests pin the root split, the
 * depth limit, margin growth and rays that must visit nothing.
 */
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "raytracer/nBIH.h"

namespace {

// A BIH whose items are the boxes themselves: the nearest box a ray enters.
class BoxBIH : public nBIH
{
public:
    explicit BoxBIH(int32_t leafSize) : nBIH(leafSize) {}
    using nBIH::Build;
    // Result of one cast: item -1 and t -1 mean no box was hit; leavesVisited counts IntersectLeaf
    // calls, so tests can check how much of the tree a ray reached.
    struct Hit
    {
        int32_t item = -1;
        float t = -1.0f;
        int32_t leavesVisited = 0;
    };
    // The base receives m_boxes.data(), not the caller's vector, so item indices handed to
    // IntersectLeaf index the same copy; an empty list is expected to make Build return false.
    bool Build(const std::vector<nMinMax>& boxes)
    {
        m_boxes = boxes;
        return nBIH::Build(uint32_t(boxes.size()), m_boxes.data());
    }
    // A maxDistance of 0 is how these tests ask for an unbounded ray; closest false selects
    // any-hit mode, checked in AgreesWithBruteForceOnRandomScenes.
    Hit Cast(const nVector& o, const nVector& d, float maxDistance, bool closest, nBIHTraceRecord& record) const
    {
        Hit hit;
        record.closestHit = closest;
        Trace(record, o, d, maxDistance, &hit);
        return hit;
    }
    std::vector<nMinMax> m_boxes;

protected:
    // A box is accepted only when the slab test passes and its entry distance t0 lies within this
    // leaf's span [entry, exit], so a box reaching into several leaves is reported only from the
    // leaf that holds its entry point.
    void IntersectLeaf(const nBIHNode& leaf, float entry, float exit, nBIHTraceRecord& record,
                       void* user) const override
    {
        Hit& hit = *static_cast<Hit*>(user);
        ++hit.leavesVisited;
        const int32_t* items = LeafItems(leaf);
        for (uint32_t i = 0; i < leaf.count; ++i)
        {
            float t0, t1;
            if (!RayBoxSlabTest(m_boxes[items[i]], record.origin, record.direction, t0, t1))
                continue;
            if (t0 < entry || t0 > exit)
                continue;
            // Nearer wins; at equal t the lower item index wins, so the choice does not depend on
            // the order leaves are visited. The hit is also published in record.found and
            // record.bestDistance.
            if (hit.item < 0 || t0 < hit.t || (t0 == hit.t && items[i] < hit.item))
            {
                hit.item = items[i];
                hit.t = t0;
                record.found = true;
                record.bestDistance = t0;
            }
        }
    }
};

// Expected answer: every box in index order, skipping those entered beyond maxDistance when it is
// positive; ties keep the first index, matching the lower-index rule in IntersectLeaf.
BoxBIH::Hit BruteForce(const std::vector<nMinMax>& boxes, const nVector& o, const nVector& d, float maxDistance)
{
    BoxBIH::Hit best;
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        float t0, t1;
        if (!nBIH::RayBoxSlabTest(boxes[i], o, d, t0, t1))
            continue;
        if (maxDistance > 0.0f && t0 > maxDistance)
            continue;
        if (best.item < 0 || t0 < best.t)
        {
            best.item = int32_t(i);
            best.t = t0;
        }
    }
    return best;
}

// A zero half extent on an axis gives a flat box, as the Flat layout uses.
nMinMax Box(const nVector& c, const nVector& half)
{
    return nMinMax(c - half, c + half);
}

enum class Layout
{
    Spread,
    Clustered,
    Coincident,
    Flat,
    Far,
};

// Centres start uniform in [-10, 10] per axis and half extents in [0.01, 0.3]. Clustered moves
// boxes into three clumps at x = 0, 5 and 10, jittered by at most 0.2; Coincident makes every box
// the same unit cube at (1, 2, 3); Flat gives zero thickness at z = 0; Far spreads centres over
// [0, 2e5] per axis with half extents from 1 to 30.
std::vector<nMinMax> MakeBoxes(Layout layout, int count, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), s(0.01f, 0.3f);
    std::vector<nMinMax> boxes;
    for (int i = 0; i < count; ++i)
    {
        nVector c(u(rng) * 10.0f, u(rng) * 10.0f, u(rng) * 10.0f);
        nVector h(s(rng), s(rng), s(rng));
        switch (layout)
        {
        case Layout::Spread:
            break;
        case Layout::Clustered:
            c = nVector(float(i % 3) * 5.0f, 0.0f, 0.0f) + nVector(u(rng), u(rng), u(rng)) * 0.2f;
            break;
        case Layout::Coincident:
            c = nVector(1.0f, 2.0f, 3.0f);
            h = nVector(0.5f, 0.5f, 0.5f);
            break;
        case Layout::Flat:
            c.z = 0.0f;
            h.z = 0.0f;
            break;
        case Layout::Far:
            c = c * 10000.0f + nVector(1e5f, 1e5f, 1e5f);
            h = h * 100.0f;
            break;
        }
        boxes.push_back(Box(c, h));
    }
    return boxes;
}

// Precondition: boxes is not empty, since the upper bound is size() - 1.
nVector Target(const std::vector<nMinMax>& boxes, std::mt19937& rng)
{
    std::uniform_int_distribution<size_t> pick(0, boxes.size() - 1);
    return boxes[pick(rng)].GetCenter();
}

TEST(BIH, BuildBasics)
{
    BoxBIH none(8);
    EXPECT_FALSE(none.Build({}));

    BoxBIH one(8);
    ASSERT_TRUE(one.Build({Box(nVector(0, 0, 0), nVector(1, 1, 1))}));
    ASSERT_EQ(one.GetNodes().size(), 1u);
    EXPECT_EQ(one.GetNodes()[0].kind, nBIHNode::kLeaf);
    EXPECT_EQ(one.GetNodes()[0].count, 1u);
    // The bounds come out one margin wider than the box: -1 - 0.0001.
    EXPECT_NEAR(one.GetBounds().min.x, -1.0001f, 1e-6f);
    EXPECT_NEAR(one.GetBounds().max.z, 1.0001f, 1e-6f);

    // Nine boxes along x: the root splits on x at the middle of the bounds.
    std::vector<nMinMax> row;
    // Centres are 0, 2, 4, 6, then 9, 11, 13, 15, 17, so the bounds run from -0.5 to 17.5 with
    // middle 8.5. The left child ends at 6.5 and the right starts at 8.5; the expected clips are
    // those plus and minus the 0.0001 margin.
    for (int i = 0; i < 9; ++i)
        row.push_back(Box(nVector(float(i) * 2.0f + (i >= 4 ? 1.0f : 0.0f), 0, 0), nVector(0.5f, 0.5f, 0.5f)));
    BoxBIH nine(8);
    ASSERT_TRUE(nine.Build(row));
    EXPECT_EQ(nine.GetNodes()[0].kind, 0);
    const nBIHNode& root = nine.GetNodes()[0];
    EXPECT_NEAR(root.leftClip, 6.5001f, 1e-3f);
    EXPECT_NEAR(root.rightClip, 8.4999f, 1e-3f);

    // Identical boxes cannot be separated: the split stops at depth 64.
    BoxBIH same(3);
    // With 100 identical boxes and a leaf size of 3, the test expects splitting to stop at
    // kMaxDepth.
    ASSERT_TRUE(same.Build(std::vector<nMinMax>(100, Box(nVector(0, 0, 0), nVector(1, 1, 1)))));
    EXPECT_EQ(same.GetDeepestLeaf(), nBIH::kMaxDepth);
}

TEST(BIH, SquareFootprintsSplitAcrossTheirSides)
{
    // A flat square grid: x and y tie, z is flat. Splitting the tie on z
    // would leave every leaf spread over the whole square.
    std::vector<nMinMax> grid;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            grid.push_back(Box(nVector(float(x), float(y), 0.0f), nVector(0.4f, 0.4f, 0.01f)));
    BoxBIH tree(4);
    ASSERT_TRUE(tree.Build(grid));
    EXPECT_EQ(tree.GetNodes()[0].kind, 0);
    // A ray straight down onto one box meets one leaf.
    nBIHTraceRecord record;
    // Item index is y * 32 + x = 650; the ray enters the box top at z = 0.01, so t = 4.99.
    const BoxBIH::Hit hit = tree.Cast(nVector(10.0f, 20.0f, 5.0f), nVector(0, 0, -1), 0.0f, true, record);
    EXPECT_EQ(hit.item, 20 * 32 + 10);
    EXPECT_EQ(hit.leavesVisited, 1);
}

TEST(BIH, MarginGrowsWithMagnitude)
{
    // The fixed margin holds for magnitudes up to at least 100.
    EXPECT_FLOAT_EQ(nBIH::Margin(0.0f), 0.0001f);
    EXPECT_FLOAT_EQ(nBIH::Margin(100.0f), 0.0001f);
    // Far out the fixed margin would vanish: x + margin must differ from x.
    for (float x : {2000.0f, 1e5f, -1e6f, 3e7f})
    {
        // At 3e7 neighbouring floats are 2 apart, so the margin there must be about 1 or more for
        // the sum to differ from x.
        EXPECT_NE(x + nBIH::Margin(x), x) << x;
        EXPECT_NE(x - nBIH::Margin(x), x) << x;
    }
}

// Five layouts times three leaf sizes, 300 boxes and 400 rays each. Rays with r % 5 of 0 or 4 aim
// at a box centre from a random origin within scale of the scene centre; 1 is axis-parallel along
// axis r % 3, signed by bit 3 of r, starting scale units before a target; 2 starts at a box
// centre, keeping the direction drawn from the earlier origin; 3 limits the ray to half the
// distance to its target.
TEST(BIH, AgreesWithBruteForceOnRandomScenes)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (Layout layout : {Layout::Spread, Layout::Clustered, Layout::Coincident, Layout::Flat, Layout::Far})
    {
        for (int leafSize : {1, 3, 8})
        {
            const std::vector<nMinMax> boxes = MakeBoxes(layout, 300, rng);
            BoxBIH tree(leafSize);
            ASSERT_TRUE(tree.Build(boxes));
            EXPECT_LE(tree.GetDeepestLeaf(), nBIH::kMaxDepth);
            const float scale = layout == Layout::Far ? 1e5f : 30.0f;
            const nVector centre = layout == Layout::Far ? nVector(1e5f, 1e5f, 1e5f) : nVector(0, 0, 0);
            for (int r = 0; r < 400; ++r)
            {
                nVector o = centre + nVector(u(rng), u(rng), u(rng)) * scale;
                nVector d = (Target(boxes, rng) - o);
                float maxDistance = 0.0f;
                switch (r % 5)
                {
                case 1: // axis-parallel
                    d = nVector(0, 0, 0);
                    d[r % 3] = (r & 8) ? 1.0f : -1.0f;
                    o = Target(boxes, rng) - d * scale;
                    break;
                case 2: // from inside a box
                    o = Target(boxes, rng);
                    break;
                case 3: // bounded
                    maxDistance = d.Length() * 0.5f;
                    break;
                default:
                    break;
                }
                // Guards the case of a zero direction, for instance an origin drawn exactly on the
                // aimed-at centre.
                if (d.LengthSquared() == 0.0f)
                    continue;
                d = d.Normalize();
                nBIHTraceRecord record;
                const BoxBIH::Hit got = tree.Cast(o, d, maxDistance, true, record);
                const BoxBIH::Hit want = BruteForce(boxes, o, d, maxDistance);
                // The traversal's stack depth must stay within the fixed kStackSize.
                EXPECT_LE(record.maxDepth, nBIHTraceRecord::kStackSize);
                ASSERT_EQ(got.item >= 0, want.item >= 0) << int(layout) << " ray " << r;
                if (want.item >= 0)
                {
                    EXPECT_FLOAT_EQ(got.t, want.t) << int(layout) << " ray " << r;
                    // Ties at the same distance may pick either box.
                    if (got.item != want.item)
                    {
                        // A different item is allowed only if a one-box scan of it gives the same
                        // nearest distance.
                        EXPECT_FLOAT_EQ(BruteForce({boxes[got.item]}, o, d, maxDistance).t, want.t);
                    }
                    nBIHTraceRecord anyRecord;
                    // Any-hit mode must still find a box, never nearer than the true nearest.
                    const BoxBIH::Hit any = tree.Cast(o, d, maxDistance, false, anyRecord);
                    EXPECT_GE(any.item, 0);
                    EXPECT_GE(any.t, want.t);
                }
            }
        }
    }
}

// Each case is expected to return before any node is visited: no leaf, record.visited 0 and no
// hit.
TEST(BIH, DegenerateRaysVisitNothing)
{
    std::mt19937 rng(7);
    const std::vector<nMinMax> boxes = MakeBoxes(Layout::Spread, 50, rng);
    BoxBIH tree(3);
    ASSERT_TRUE(tree.Build(boxes));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        nVector origin, direction;
        float maxDistance;
    } cases[] = {
        {{nan, 0, 0}, {1, 0, 0}, 0.0f},
        {{0, 0, 0}, {nan, 0, 0}, 0.0f},
        {{inf, 0, 0}, {-1, 0, 0}, 0.0f},
        {{0, 0, 0}, {0, 0, 0}, 0.0f},
        {{0, 0, 0}, {1, inf, 0}, 0.0f},
        {{0, 0, 0}, {1, 0, 0}, nan},
        // The root box lies beyond the maximum distance.
        {{-100, 0, 0}, {1, 0, 0}, 50.0f},
    };
    for (const Case& c : cases)
    {
        nBIHTraceRecord record;
        const BoxBIH::Hit hit = tree.Cast(c.origin, c.direction, c.maxDistance, true, record);
        EXPECT_EQ(hit.leavesVisited, 0);
        EXPECT_EQ(record.visited, 0);
        EXPECT_FALSE(record.found);
    }
}

// Boxes sit at x = 0, 4, ..., 60 with half width 1, one per leaf. The ray at x = 20 passes only
// box 5 (x from 19 to 21); starting at y = -10 it enters at y = -1, so t = 9, and the test expects
// one leaf visited.
TEST(BIH, ParallelRayVisitsOnlyItsSide)
{
    std::vector<nMinMax> boxes;
    for (int i = 0; i < 16; ++i)
        boxes.push_back(Box(nVector(float(i) * 4.0f, 0, 0), nVector(1, 1, 1)));
    BoxBIH tree(1);
    ASSERT_TRUE(tree.Build(boxes));
    // Along y through box 5 only: x stays 20.
    nBIHTraceRecord record;
    const BoxBIH::Hit hit = tree.Cast(nVector(20, -10, 0), nVector(0, 1, 0), 0.0f, true, record);
    EXPECT_EQ(hit.item, 5);
    EXPECT_FLOAT_EQ(hit.t, 9.0f);
    EXPECT_EQ(hit.leavesVisited, 1);
}

} // namespace
