#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/MotionPath.h"
#include "scene/nMotion.h"
#include "scene/nPathKdtree.h"

namespace {

using zztest::FillPath;
using zztest::PathPoint;

// The nearest point over every segment, as the query measures it.
struct Nearest
{
    float distance = std::numeric_limits<float>::max();
    nVector point;
    float time = -1;
};

Nearest BruteForce(const std::vector<PathPoint>& points, const nVector& p)
{
    Nearest best;
    for (size_t i = 1; i < points.size(); ++i)
    {
        const PathPoint& a = points[i - 1];
        const PathPoint& b = points[i];
        nMSegment segment(nVector(a.x, a.y, a.z), nVector(b.x, b.y, b.z), a.time, b.time);
        const float s = segment.Project(p);
        const nVector c = segment.PointAt(s);
        const float d = (c - p).LengthSquared();
        if (d < best.distance)
            best = {d, c, segment.TimeAt(s)};
    }
    return best;
}

TEST(MotionPath, MissingChannelsOrKnotsAnswerFalse)
{
    const nVector untouched(9, 9, 9);
    nMotion noZ;
    FillPath(noZ, {{0, 0, 0, 0}, {1, 1, 0, 0}}, false);
    nMotion single;
    FillPath(single, {{0, 1, 2, 3}});
    nMotion noKnots;
    FillPath(noKnots, {});
    for (nMotion* motion : {&noZ, &single, &noKnots})
    {
        nVector out = untouched;
        float time = 5;
        EXPECT_FALSE(motion->GetClosestPoint(nVector(0, 0, 0), out, &time));
        EXPECT_EQ(time, -1.0f);
        EXPECT_EQ(out, untouched);
    }
}

TEST(MotionPath, SmallPathIsOneLeaf)
{
    // Four segments: one leaf, every segment a candidate.
    nMotion motion;
    FillPath(motion, {{0, 0, 0, 0}, {2, 4, 0, 0}, {4, 4, 0, 4}, {6, 8, 2, 4}, {8, 8, 2, 8}});
    nVector out;
    float time = 0;
    // Beyond the end: the end point at the last knot's time.
    ASSERT_TRUE(motion.GetClosestPoint(nVector(8, 2, 20), out, &time));
    EXPECT_EQ(out, nVector(8, 2, 8, 1));
    EXPECT_EQ(time, 8.0f);
    // Beside the middle of the segment from time 2 to 4, (4, 0, 0)-(4, 0, 4).
    ASSERT_TRUE(motion.GetClosestPoint(nVector(3.5f, 0, 2), out, &time));
    EXPECT_EQ(out, nVector(4, 0, 2, 1));
    EXPECT_FLOAT_EQ(time, 3.0f);
    // No time wanted.
    EXPECT_TRUE(motion.GetClosestPoint(nVector(0, 0, -1), out, nullptr));
    EXPECT_EQ(out, nVector(0, 0, 0, 1));
}

TEST(MotionPath, TiesKeepTheEarlierSegment)
{
    // Three sides of a square; (1, 0, 1) is at distance 1 from each, at
    // times 0.5, 1.5 and 2.5.
    nMotion motion;
    FillPath(motion, {{0, 0, 0, 0}, {1, 2, 0, 0}, {2, 2, 0, 2}, {3, 0, 0, 2}});
    nVector out;
    float time = 0;
    ASSERT_TRUE(motion.GetClosestPoint(nVector(1, 0, 1), out, &time));
    EXPECT_EQ(time, 0.5f);
    EXPECT_EQ(out, nVector(1, 0, 0, 1));
}

TEST(MotionPath, DegenerateSegmentsAndPoints)
{
    // Two knots at one place: the segment is its start point.
    nMotion motion;
    FillPath(motion, {{0, 1, 1, 1}, {3, 1, 1, 1}});
    nVector out;
    float time = 0;
    ASSERT_TRUE(motion.GetClosestPoint(nVector(5, 5, 5), out, &time));
    EXPECT_EQ(out, nVector(1, 1, 1, 1));
    EXPECT_EQ(time, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const nVector& bad : {nVector(nan, 0, 0), nVector(0, inf, 0), nVector(0, 0, -inf)})
    {
        nVector untouched(7, 7, 7);
        EXPECT_FALSE(motion.GetClosestPoint(bad, untouched, &time));
        EXPECT_EQ(time, -1.0f);
    }
}

std::vector<PathPoint> RandomPath(std::mt19937& rng, int segments, float extent)
{
    std::uniform_real_distribution<float> coordinate(-extent, extent);
    std::uniform_real_distribution<float> step(0.1f, 1.0f);
    std::vector<PathPoint> points;
    float time = 0;
    for (int i = 0; i <= segments; ++i)
    {
        points.push_back({time, coordinate(rng), coordinate(rng) * 0.1f, coordinate(rng)});
        time += step(rng);
    }
    return points;
}

TEST(MotionPath, SmallPathsMatchBruteForce)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> query(-12, 12);
    for (int segments = 1; segments <= 4; ++segments)
    {
        for (int round = 0; round < 25; ++round)
        {
            const std::vector<PathPoint> points = RandomPath(rng, segments, 10);
            nMotion motion;
            FillPath(motion, points);
            const nVector p(query(rng), query(rng), query(rng));
            nVector out;
            float time = 0;
            ASSERT_TRUE(motion.GetClosestPoint(p, out, &time));
            const Nearest expected = BruteForce(points, p);
            EXPECT_EQ(out.x, expected.point.x);
            EXPECT_EQ(out.y, expected.point.y);
            EXPECT_EQ(out.z, expected.point.z);
            EXPECT_EQ(time, expected.time);
        }
    }
}

// A random walk over x and z, slowly in y.
std::vector<PathPoint> RandomWalk(std::mt19937& rng, int segments)
{
    std::uniform_real_distribution<float> step(-2, 2);
    std::uniform_real_distribution<float> pause(0.1f, 1.0f);
    std::vector<PathPoint> points;
    PathPoint p{0, 0, 0, 0};
    for (int i = 0; i <= segments; ++i)
    {
        points.push_back(p);
        p = {p.time + pause(rng), p.x + step(rng), p.y + step(rng) * 0.05f, p.z + step(rng)};
    }
    return points;
}

TEST(MotionPath, PointsOnLongPathsAreFound)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> along(0, 1);
    for (int segments : {50, 500, 5000})
    {
        const std::vector<PathPoint> points = RandomWalk(rng, segments);
        nMotion motion;
        FillPath(motion, points);
        for (int round = 0; round < 300; ++round)
        {
            const size_t i = 1 + rng() % segments;
            const PathPoint& a = points[i - 1];
            const PathPoint& b = points[i];
            const float s = along(rng);
            const nVector on(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s);
            nVector out;
            float time = 0;
            ASSERT_TRUE(motion.GetClosestPoint(on, out, &time));
            EXPECT_LT((out - on).Length(), 1e-3f) << segments << " segment " << i;
            // Its own time, or the time another pass of the walk crosses
            // the same place: either way the path is there at that time.
            float at[3] = {0, 0, 0};
            motion.EvaluatePosition(time, at, nCurveLoopMode::Constant);
            EXPECT_LT((nVector(at[0], at[1], at[2]) - on).Length(), 2e-3f) << segments << " segment " << i;
            if ((out - on).Length() > 1e-5f)
                continue;
            const float own = a.time + (b.time - a.time) * s;
            if (std::fabs(time - own) > 1e-3f)
            {
                EXPECT_LT(BruteForce(points, on).distance, 1e-8f);
            }

            // Any point near the walk: never nearer than the true nearest.
            std::uniform_real_distribution<float> jitter(-3, 3);
            const nVector p(on.x + jitter(rng), on.y + jitter(rng), on.z + jitter(rng));
            ASSERT_TRUE(motion.GetClosestPoint(p, out, &time));
            EXPECT_GE((out - p).LengthSquared(), BruteForce(points, p).distance * (1 - 1e-5f));
        }
    }
}

TEST(MotionPath, SpanningSegmentsBuildASmallTree)
{
    // Five segments that all cross the middle of the area on both axes
    // would go to both children of every node down to the depth limit.
    nPathKdtree tree;
    for (int i = 0; i < 5; ++i)
    {
        const float offset = float(i) * 0.1f;
        tree.AddSegment(new nMSegment(nVector(-100, 0, -100 + offset), nVector(100, 0, 100 - offset), 0, 1));
    }
    tree.Build();
    EXPECT_EQ(tree.GetNodes().size(), 1u);
    nSharedArrayList<nMSegment*> found;
    tree.Query(found, 0, 0, 0);
    EXPECT_EQ(found.GetCount(), 5u);

    // Many crossing segments plus a spread of short ones: the node count
    // stays within its budget.
    nPathKdtree crowded;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coordinate(-100, 100);
    for (int i = 0; i < 200; ++i)
    {
        const float x = coordinate(rng);
        const float z = coordinate(rng);
        if (i % 2)
            crowded.AddSegment(new nMSegment(nVector(-100, 0, z), nVector(100, 0, -z), 0, 1));
        else
            crowded.AddSegment(new nMSegment(nVector(x, 0, z), nVector(x + 1, 0, z + 1), 0, 1));
    }
    crowded.Build();
    EXPECT_LE(crowded.GetNodes().size(), crowded.GetNodeBudget());
    EXPECT_GT(crowded.GetNodes().size(), 1u);
}

TEST(MotionPath, QueryOnTheSplitGoesRight)
{
    nPathKdtree tree;
    // Ten short segments on one z, five far left and five far right: the
    // x balance is even, the z one is not, so the root splits along x.
    for (int i = 0; i < 10; ++i)
    {
        const float x = i < 5 ? -10.0f + float(i) : 5.0f + float(i);
        tree.AddSegment(new nMSegment(nVector(x, 0, 0), nVector(x + 0.5f, 0, 0), 0, 1));
    }
    tree.Build();
    const auto& nodes = tree.GetNodes();
    ASSERT_FALSE(nodes[0].leaf);
    ASSERT_EQ(nodes[0].axis, 0);
    // Down the right side from the root's split value.
    uint32_t index = uint32_t(nodes[0].right);
    std::vector<float> point = {nodes[0].split, 0, 0};
    while (!nodes[index].leaf)
        index = uint32_t(point[nodes[index].axis] >= nodes[index].split ? nodes[index].right : nodes[index].left);
    nSharedArrayList<nMSegment*> found;
    tree.Query(found, point[0], point[1], point[2]);
    ASSERT_EQ(found.GetCount(), nodes[index].indexCount);
    for (uint32_t i = 0; i < found.GetCount(); ++i)
        EXPECT_GT(found[i]->start.x, nodes[0].split);
}

} // namespace
