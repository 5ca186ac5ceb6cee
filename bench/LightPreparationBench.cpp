// Light preparation through the forward technique's jobs against a plain
// single-threaded loop doing the same selection into the same stacks: 256
// point lights over 10,000 primitives. Rounds alternate so that a busy
// machine slows both sides alike; the ratio is taken between the medians
// (goal: the jobs at least twice as fast on four or more cores).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/JobSystem.h"
#include "video/gpu_base/GPUPrepareLightJob.h"
#include "video/testing/nRecordingGPURenderer.h"
#include "video/nIRenderItem.h"

#include "RenderBenchSupport.h"
#include "video/nIRenderLight.h"

namespace {

using renderbench::Item;
using renderbench::Median;
using Clock = std::chrono::steady_clock;
// 256 lights over 10,000 primitives gives 2,560,000 light–primitive slots in litStorage, one
// 10,000-slot run per light.
constexpr int kLights = 256;
constexpr int kPrimitives = 10000;
// Each side gets nine timed samples, because the benchmark body runs once (Iterations(1)) and this
// loop runs inside it.
constexpr int kRounds = 9;


// A fixed point light of range 12 at the given position. It is always active, has priority 1, has
// no render data and keeps a default-constructed frustum, so no light differs from another except
// in where it stands.
class Light : public nIRenderLight
{
public:
    explicit Light(const nVector& position)
    {
        parameters.type = nLightType::Point;
        parameters.range = 12.0f;
        world = nMatrix4::FromPosition(position);
        // The inverse is computed once here, so every GetInverseWorldMatrix call returns a stored
        // matrix and adds no work inside the timed passes.
        inverse = nMatrix4::InverseTransform(world);
    }
    const nLightParameters& GetLightParameters() const override { return parameters; }
    void UpdateLight() override {}
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return inverse; }
    const nFrustum& GetFrustum() const override { return frustum; }
    bool IsLightActive() const override { return true; }
    float GetPriority() const override { return 1.0f; }
    nLightRenderData* GetRenderData() const override { return nullptr; }
    nLightParameters parameters;
    nMatrix4 world;
    nMatrix4 inverse;
    nFrustum frustum;
};

// Builds the primitives, bucket and lights once. Reset then rebinds the per-light preparations
// before each side's pass, so the jobs and the plain loop start from the same bindings.
struct Scene
{
    Scene()
    {
        // The fixed seed places the same primitives and lights on every run, so lit counts and
        // times can be compared between runs.
        std::mt19937 random(7);
        // x and z fall in -100..100; primitives sit at y 0 and lights at y 2 (see the light loop
        // below).
        std::uniform_real_distribution<float> spread(-100.0f, 100.0f);
        for (int i = 0; i < kPrimitives; ++i)
        {
            items.push_back(std::make_unique<Item>(nVector(spread(random), 0.0f, spread(random))));
            lists.push_back(std::make_unique<nRecordingGPUDisplayList>(&renderer, uint32_t(i)));
            // Each display list is tagged with its index and bounded by a 2-unit cube around its
            // item.
            lists.back()->boundsMin = nVector(-1.0f, -1.0f, -1.0f);
            lists.back()->boundsMax = nVector(1.0f, 1.0f, 1.0f);
            primitives.push_back({PrimitiveGeometry, items.back().get(), lists.back().get(), nullptr});
        }
        // The bucket takes addresses of vector elements, so they are pushed only once the vector
        // is complete. Pushing inside the first loop would leave earlier pointers dangling
        // whenever push_back grew the vector.
        for (nGPURenderPrimitive& primitive : primitives)
            bucket.Push(&primitive);
        for (int i = 0; i < kLights; ++i)
            lights.push_back(std::make_unique<Light>(nVector(spread(random), 2.0f, spread(random))));
        // One preparation per light, indexed like lights.
        preparations.reset(new nGPULightPreparation[kLights]);
        // 256 × 10,000 = 2,560,000 pointers, so a light that lights every primitive still stays
        // inside its own slice.
        litStorage.resize(size_t(kLights) * kPrimitives);
    }
    void Reset()
    {
        for (int i = 0; i < kLights; ++i)
        {
            preparations[i].light = lights[size_t(i)].get();
            // Light i's lit list starts at i × 10,000 in litStorage (light 3 at 30,000) with room
            // for 10,000 entries.
            preparations[i].litPrimitives.Assign(litStorage.data() + size_t(i) * kPrimitives, kPrimitives);
        }
    }
    // Sums the lit entries of all lights. The benchmark prints this for both sides so a mismatch
    // in selection shows next to the timings.
    size_t LitCount() const
    {
        size_t total = 0;
        for (int i = 0; i < kLights; ++i)
            total += preparations[i].litPrimitives.GetCount();
        return total;
    }

    nRecordingGPURenderer renderer{false};
    std::vector<std::unique_ptr<Item>> items;
    std::vector<std::unique_ptr<nRecordingGPUDisplayList>> lists;
    std::vector<nGPURenderPrimitive> primitives;
    nGPUPrimitiveBucket bucket;
    std::vector<std::unique_ptr<Light>> lights;
    std::unique_ptr<nGPULightPreparation[]> preparations;
    // Each light's lit list, room for every primitive.
    std::vector<nGPURenderPrimitive*> litStorage;
    // One default view, shared by every job and every plain call.
    nLightJobView view;
};


void BM_LightPreparation(benchmark::State& state)
{
    Scene scene;
    // hardware_concurrency may return 0; the max keeps the count at least 1.
    const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
    Bv::Threading::JobSystem jobs;
    // One fewer worker than cores, because the main thread also runs jobs through RunOne below.
    // For example, 8 cores give 7 workers plus the main thread.
    jobs.Start(cores > 1 ? cores - 1 : 0);
    std::vector<double> ours;
    std::vector<double> plain;
    size_t litJobs = 0;
    size_t litPlain = 0;
    for (auto _ : state)
    {
        for (int round = 0; round < kRounds; ++round)
        {
            scene.Reset();
            auto start = Clock::now();
            // The jobs are owned here until the round ends. Creating them falls inside the timed
            // span, just as the plain loop's setup does.
            std::vector<std::unique_ptr<GPUPrepareLightJob>> batch;
            for (int i = 0; i < kLights; ++i)
            {
                nGPURenderer& renderer = scene.renderer;
                batch.emplace_back(
                    renderer.NewLightJob(&scene.preparations[i], &scene.bucket, PassModeOpaque, &scene.view));
                // Each job is submitted as soon as it is made, so workers can start before the
                // rest of the batch exists.
                jobs.Submit(batch.back().get());
            }
            for (auto& job : batch)
            {
                // While this job is unfinished, the main thread keeps running queued jobs as long
                // as RunOne(0) returns true. Wait then covers a job still running on a worker.
                while (!job->IsDone() && jobs.RunOne(0))
                {
                }
                jobs.Wait(job.get());
            }
            ours.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            // Overwritten each round, so the printed count is the last round's.
            litJobs = scene.LitCount();

            scene.Reset();
            start = Clock::now();
            // The same selection, made by direct calls on the main thread with the same bucket,
            // pass mode and view.
            for (int i = 0; i < kLights; ++i)
                scene.renderer.PrepareLight(scene.preparations[i], scene.bucket, PassModeOpaque, scene.view);
            plain.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            litPlain = scene.LitCount();
        }
    }
    jobs.Stop();
    // The ratio is jobs over plain: 0.5 means the jobs took half the plain loop's time.
    const double ratio = Median(ours) / Median(plain);
    std::printf("light preparation: jobs %.0f us, plain loop %.0f us, ours/theirs %.3f on %u cores "
                "(goal <= 0.5 on 4+), %zu / %zu lit pairs\n",
                Median(ours), Median(plain), ratio, cores, litJobs, litPlain);
    state.counters["ratio"] = ratio;
    state.counters["cores"] = cores;
}

// One pass of the state loop holds all nine alternating rounds of both sides.
BENCHMARK(BM_LightPreparation)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
