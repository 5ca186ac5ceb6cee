// Closest-point queries on a motion path against a brute-force scan of every
// segment, at 1,000, 10,000 and 100,000 segments of a random walk over x
// and z. Goal: sub-linear, at least 20x faster at 100,000.

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "TimeKeepingReporter.h"
#include "scene/nMSegment.h"
#include "scene/nMotion.h"

namespace {

// Knot positions with matching times; both vectors have one entry per point.
struct Path
{
    std::vector<nVector> points;
    std::vector<float> times;
};

Path Walk(int segments)
{
    // Seeded by the segment count, so each size gets its own walk but the same one on every run.
    std::mt19937 rng{uint32_t(segments)};
    std::uniform_real_distribution<float> step(-2.0f, 2.0f);
    Path path;
    nVector p(0, 0, 0);
    // segments + 1 points with times 0, 1, …, segments. y moves at most ±0.1 per step against ±2
    // on x and z, so the walk stays nearly flat.
    for (int i = 0; i <= segments; ++i)
    {
        path.points.push_back(p);
        path.times.push_back(float(i));
        p = nVector(p.x + step(rng), p.y + step(rng) * 0.05f, p.z + step(rng));
    }
    return path;
}

// One linear channel per axis, with ids PositionX + 0, 1 and 2, and one knot per path point. The
// caller owns the result through AddRef/Release.
nMotion* MakeMotion(const Path& path)
{
    nMotion* motion = new nMotion;
    for (int axis = 0; axis < 3; ++axis)
    {
        nMotionChannel* channel = motion->AddChannel();
        channel->SetId(nChannelId(int32_t(nChannelId::PositionX) + axis));
        for (size_t i = 0; i < path.points.size(); ++i)
            channel->AppendKnot(new nCurvePoint{nKnotType::Linear, path.times[i], path.points[i][axis]});
    }
    return motion;
}

// 256 queries near random path points, offset by up to ±1 on x and z with y kept, so each query
// lies close to the path.
std::vector<nVector> Queries(const Path& path)
{
    std::mt19937 rng(9);
    // The bounds are inclusive, so the last point can also be picked.
    std::uniform_int_distribution<size_t> pick(0, path.points.size() - 1);
    std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
    std::vector<nVector> queries;
    for (int i = 0; i < 256; ++i)
    {
        const nVector& p = path.points[pick(rng)];
        queries.emplace_back(p.x + jitter(rng), p.y, p.z + jitter(rng));
    }
    return queries;
}

void Tree(benchmark::State& state)
{
    const Path path = Walk(int(state.range(0)));
    nMotion* motion = MakeMotion(path);
    motion->AddRef();
    const std::vector<nVector> queries = Queries(path);
    nVector out;
    float time = 0;
    // This first query stays outside the timed loop, so tree building is not timed.
    motion->GetClosestPoint(queries[0], out, &time); // builds the tree
    size_t q = 0;
    for (auto _ : state)
    {
        // q++ & 255 cycles through the 256 queries in order.
        benchmark::DoNotOptimize(motion->GetClosestPoint(queries[q++ & 255], out, &time));
        benchmark::DoNotOptimize(time);
    }
    motion->Release();
}

// Builds one segment per consecutive pair of points, so 1,000 segments come from 1,001 points.
// Each query then scans every segment.
void BruteForce(benchmark::State& state)
{
    const Path path = Walk(int(state.range(0)));
    std::vector<nMSegment> segments;
    for (size_t i = 1; i < path.points.size(); ++i)
        segments.emplace_back(path.points[i - 1], path.points[i], path.times[i - 1], path.times[i]);
    const std::vector<nVector> queries = Queries(path);
    size_t q = 0;
    for (auto _ : state)
    {
        const nVector& p = queries[q++ & 255];
        float best = 0.0f, time = -1.0f;
        for (size_t i = 0; i < segments.size(); ++i)
        {
            const float s = segments[i].Project(p);
            const float d = (segments[i].PointAt(s) - p).LengthSquared();
            // i == 0 seeds best from the first segment, so no sentinel distance is needed.
            if (i == 0 || d < best)
            {
                best = d;
                time = segments[i].TimeAt(s);
            }
        }
        benchmark::DoNotOptimize(time);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Both sides are registered at each size, and the framework names them with a "/n" suffix.
    for (int n : {1000, 10000, 100000})
    {
        benchmark::RegisterBenchmark("path/tree", Tree)->Arg(n);
        benchmark::RegisterBenchmark("path/brute", BruteForce)->Arg(n);
    }
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nPath tree against a brute-force scan (ours / theirs):\n");
    for (int n : {1000, 10000, 100000})
    {
        double ratio = 0.0, ours = 0.0, theirs = 0.0;
        const std::string suffix = "/" + std::to_string(n);
        // Looks up the pair by the same suffixed names and prints only sizes where both results
        // exist.
        if (reporter.Ratio("path/tree" + suffix, "path/brute" + suffix, ratio, ours, theirs))
            std::printf("  %d segments: %.3fx (%.0f ns vs %.0f ns; goal at most 0.05x at 100,000)\n", n, ratio, ours,
                        theirs);
    }
    return 0;
}
