// Curve evaluation against a hand-written cubic Hermite loop over plain
// arrays giving the same values: 1,000,000 evaluations of a 64-knot curve
// with tangent knots, in repeat mode over three periods. Goal: at most 1.5x.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "scene/nCurve.h"

namespace {

constexpr int kKnots = 64;
constexpr int kEvaluations = 1000000;

struct Plain
{
    std::vector<float> time, value, tangent;
};

float Tangent(int i)
{
    return std::sin(float(i) * 0.7f) * 3.0f;
}

void Build(nCurve& curve, Plain& plain)
{
    curve.SetKnotCount(kKnots);
    for (int i = 0; i < kKnots; ++i)
    {
        nCurvePoint k;
        k.type = nKnotType::Hermite;
        k.time = float(i);
        k.value = std::cos(float(i) * 0.3f) * 10.0f;
        k.P0 = Tangent(i);
        curve.SetKnot(uint32_t(i), k);
        plain.time.push_back(k.time);
        plain.value.push_back(k.value);
        plain.tangent.push_back(k.P0);
    }
}

// The same segment rule as the curve: repeat wrap, first knot not before t,
// tangents scaled by the neighbouring spans.
float PlainEvaluate(const Plain& c, float t)
{
    const float start = c.time.front(), end = c.time.back(), range = end - start;
    if (t < start || t > end)
        t = float(double(t) - std::floor((double(t) - start) / range) * range);
    const auto it = std::lower_bound(c.time.begin() + 1, c.time.end(), t);
    const size_t i = size_t(it - c.time.begin());
    const float t0 = c.time[i - 1], t1 = c.time[i];
    if (t == t0)
        return c.value[i - 1];
    if (t == t1)
        return c.value[i];
    const float span = t1 - t0;
    const float u = (t - t0) / span;
    const float out = i >= 2 ? c.tangent[i - 1] * (span / (t1 - c.time[i - 2])) : c.tangent[i - 1];
    const float in = i + 1 < c.time.size() ? c.tangent[i] * (span / (c.time[i + 1] - t0)) : c.tangent[i];
    const double u2 = double(u) * u, u3 = u2 * u;
    return float((2 * u3 - 3 * u2 + 1) * c.value[i - 1] + (3 * u2 - 2 * u3) * c.value[i] + (u3 - 2 * u2 + u) * out +
                 (u3 - u2) * in);
}

float TimeAt(int n)
{
    return float(n) * (3.0f * (kKnots - 1) / float(kEvaluations));
}

float SumCurve(const nCurve& curve)
{
    float sum = 0.0f;
    for (int n = 0; n < kEvaluations; ++n)
        sum += curve.Evaluate(TimeAt(n), nCurveLoopMode::Repeat);
    return sum;
}

float SumPlain(const Plain& plain)
{
    float sum = 0.0f;
    for (int n = 0; n < kEvaluations; ++n)
        sum += PlainEvaluate(plain, TimeAt(n));
    return sum;
}

void CurveEvaluate(benchmark::State& state)
{
    nCurve curve;
    Plain plain;
    Build(curve, plain);
    for (auto _ : state)
        benchmark::DoNotOptimize(SumCurve(curve));
}

void PlainLoop(benchmark::State& state)
{
    nCurve curve;
    Plain plain;
    Build(curve, plain);
    for (auto _ : state)
        benchmark::DoNotOptimize(SumPlain(plain));
}

constexpr int kRounds = 21;
constexpr int kRunsPerRound = 3;

} // namespace

int main(int argc, char** argv)
{
    {
        // Both sides must compute the same thing for the ratio to mean anything.
        nCurve curve;
        Plain plain;
        Build(curve, plain);
        for (int n = 0; n < kEvaluations; n += 997)
        {
            const float a = curve.Evaluate(TimeAt(n), nCurveLoopMode::Repeat), b = PlainEvaluate(plain, TimeAt(n));
            if (std::fabs(a - b) > 1e-3f)
            {
                std::printf("mismatch at %f: %f vs %f\n", TimeAt(n), a, b);
                return 1;
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("curve/hermite64/nCurve", CurveEvaluate)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("curve/hermite64/plain", PlainLoop)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The goal figure: the two sides timed separately drift apart on a shared
    // machine, so they alternate in short rounds and the median ratio counts.
    nCurve curve;
    Plain plain;
    Build(curve, plain);
    const zzbench::RoundsResult result = zzbench::AlternateRounds(
        kRounds, [&] { return zzbench::Seconds([&] { return SumCurve(curve); }, kRunsPerRound); },
        [&] { return zzbench::Seconds([&] { return SumPlain(plain); }, kRunsPerRound); });
    std::printf("\nCurve against the plain Hermite loop (ours / theirs), median of %d alternating rounds: %.2fx "
                "(goal 1.5x; %.2f ms vs %.2f ms)\n",
                kRounds, result.ratio, result.ours * 1e3, result.theirs * 1e3);
    return 0;
}
