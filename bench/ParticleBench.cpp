// nEmitter::Update over 100,000 live particles shaped by six 8-knot curves,
// against a plain structure-of-arrays loop doing the same work (ageing,
// motion, damping, gravity, the six curves with the same segment rule).
// Goal: at most 1.5x. SortParticles against std::sort of the same keys is
// reported too.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "TimeKeepingReporter.h"
#include "scene/nEmitter.h"

namespace {

constexpr uint32_t kParticles = 100000;
constexpr int kCurveKnots = 8;
constexpr float kStep = 1.0f / 60.0f;

// The same knot value feeds both sides, so they interpolate identical numbers. Values stay within
// [0.1, 0.9]; curve 0, knot 0 gives 0.5.
float KnotValue(int curve, int k)
{
    return 0.5f + 0.4f * std::sin(float(curve * 3 + k));
}

// Knots fall at times 0, 0.5, …, 3.5. The caller manages the model's reference count.
nParticleModel* MakeModel()
{
    nParticleModel* model = new nParticleModel;
    model->timeToLive = 1e9f; // nobody dies during the measurement
    model->damping = 0.8f;
    model->gravity = nVector(0, -9.8f, 0);
    for (int c = 0; c < nParticleModel::CurveCount; ++c)
        for (int k = 0; k < kCurveKnots; ++k)
            model->GetCurve(nParticleModel::CurveSlot(c))
                .AppendKnot(new nCurvePoint{nKnotType::Linear, float(k) * 0.5f, KnotValue(c, k)});
    return model;
}

// A birth rate equal to the pool size per second lets the one-second update bring up to the whole
// pool to life.
void Fill(nEmitter& emitter, nParticleModel* model)
{
    emitter.SetModel(model);
    emitter.SetPoolSize(kParticles);
    emitter.AllocatePool();
    emitter.birthRate = float(kParticles);
    emitter.SetVisible(true);
    emitter.Update(1.0f); // fills the pool; from here on births stop
}

void EmitterUpdate(benchmark::State& state)
{
    nParticleModel* model = MakeModel();
    // The reference keeps the model alive while the emitter, in the inner scope, is destroyed
    // first.
    model->AddRef();
    {
        nEmitter emitter;
        Fill(emitter, model);
        // With no births the live count holds steady, so each iteration does the same work.
        emitter.birthRate = 0.0f;
        for (auto _ : state)
        {
            emitter.SetVisible(true);
            emitter.Update(kStep);
        }
    }
    model->Release();
}

// The plain side: the same records as arrays, the same curves as arrays.
struct Plain
{
    // One array per particle field, the structure-of-arrays layout that nEmitter is weighed
    // against.
    std::vector<float> age, px, py, pz, vx, vy, vz, size, angle, r, g, b, a, opacityScale, sizeScale;
    float times[kCurveKnots];
    float values[6][kCurveKnots];
};

float PlainCurve(const Plain& p, int c, float t)
{
    // Constant outside, linear inside: the curve rule for linear knots.
    if (t <= p.times[0])
        return p.values[c][0];
    if (t >= p.times[kCurveKnots - 1])
        return p.values[c][kCurveKnots - 1];
    int i = 1;
    // This cannot run off the end, because t is already below the last knot time. For t = 0.75 it
    // stops at i = 2, so u = 0.5.
    while (p.times[i] < t)
        ++i;
    const float u = (t - p.times[i - 1]) / (p.times[i] - p.times[i - 1]);
    return p.values[c][i - 1] + u * (p.values[c][i] - p.values[c][i - 1]);
}

void PlainLoop(benchmark::State& state)
{
    Plain p;
    for (auto* v : {&p.age, &p.px, &p.py, &p.pz, &p.vx, &p.vy, &p.vz, &p.size, &p.angle, &p.r, &p.g, &p.b, &p.a,
                    &p.opacityScale, &p.sizeScale})
        v->assign(kParticles, 1.0f);
    // Ages from 0 up to just under 1 spread the curve lookups across several segments.
    for (uint32_t i = 0; i < kParticles; ++i)
        p.age[i] = float(i) / float(kParticles);
    for (int k = 0; k < kCurveKnots; ++k)
    {
        p.times[k] = float(k) * 0.5f;
        for (int c = 0; c < 6; ++c)
            p.values[c][k] = KnotValue(c, k);
    }
    const float ttl = 1e9f, gy = -9.8f;
    for (auto _ : state)
    {
        // Damping of 0.8 per second scaled down to one step: 0.8^(1/60) ≈ 0.9963.
        const float k = std::pow(0.8f, kStep);
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            // A negative age marks a dead particle.
            if (p.age[i] < 0.0f)
                continue;
            p.age[i] += kStep;
            if (p.age[i] >= ttl)
            {
                p.age[i] = -1.0f;
                continue;
            }
            p.px[i] += p.vx[i] * kStep;
            p.py[i] += p.vy[i] * kStep;
            p.pz[i] += p.vz[i] * kStep;
            p.vx[i] = k * p.vx[i];
            // Gravity is added to y before damping, and damping then applies to all three axes.
            p.vy[i] = k * (p.vy[i] + gy * kStep);
            p.vz[i] = k * p.vz[i];
            const float t = p.age[i];
            p.angle[i] = PlainCurve(p, 0, t);
            p.size[i] = PlainCurve(p, 1, t) * p.sizeScale[i];
            p.r[i] = PlainCurve(p, 2, t);
            p.g[i] = PlainCurve(p, 3, t);
            p.b[i] = PlainCurve(p, 4, t);
            p.a[i] = PlainCurve(p, 5, t) * p.opacityScale[i];
        }
        // Keeps the compiler from discarding the array stores.
        benchmark::ClobberMemory();
    }
}

void EmitterSort(benchmark::State& state)
{
    nParticleModel* model = MakeModel();
    model->AddRef();
    {
        nEmitter emitter;
        Fill(emitter, model);
        const nMatrix4 camera = nMatrix4::FromPosition(nVector(0, 0, -20));
        for (auto _ : state)
        {
            emitter.SetVisible(true);
            emitter.SortParticles(camera);
        }
    }
    model->Release();
}

void StdSort(benchmark::State& state)
{
    nParticleModel* model = MakeModel();
    model->AddRef();
    std::vector<std::pair<float, uint32_t>> keys(kParticles);
    {
        nEmitter emitter;
        Fill(emitter, model);
        for (auto _ : state)
        {
            // The keys are rebuilt on every iteration, so each sort starts from pool order rather
            // than from an already sorted array.
            for (uint32_t i = 0; i < kParticles; ++i)
                keys[i] = {emitter.GetPoolParticle(i).position.z + 20.0f, i};
            std::sort(keys.begin(), keys.end());
            benchmark::DoNotOptimize(keys.data());
        }
    }
    model->Release();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("particles/update/nEmitter", EmitterUpdate)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/update/plain", PlainLoop)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/sort/nEmitter", EmitterSort)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/sort/std::sort", StdSort)->Unit(benchmark::kMillisecond);
    // Records each run's time so the ratios can be printed after the benchmarks finish. A line
    // appears only when Ratio returns true.
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nEmitter against the plain alternatives (ours / theirs):\n");
    double ratio = 0.0, ours = 0.0, theirs = 0.0;
    if (reporter.Ratio("particles/update/nEmitter", "particles/update/plain", ratio, ours, theirs))
        std::printf("  update of %u particles: %.2fx (goal 1.5x)\n", kParticles, ratio);
    if (reporter.Ratio("particles/sort/nEmitter", "particles/sort/std::sort", ratio, ours, theirs))
        std::printf("  sort: %.2fx (reported)\n", ratio);
    return 0;
}
