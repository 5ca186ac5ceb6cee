// A 640 x 480 raytraced frame on 0 to 8 job workers. Goal: the speed-up of 8
// workers over none is at least 0.7 × min(8, cores).

#include <algorithm>
#include <thread>

#include <benchmark/benchmark.h>

#include "../tests/raytracer/RaytracerStage.h"
#include "BenchSupport.h"
#include "platform/JobSystem.h"

namespace {

double RenderSeconds(raytests::Stage& stage, uint32_t workers)
{
    Bv::Threading::JobSystem jobs;
    if (workers)
        jobs.Start(workers);
    nSoftRaytracer tracer(&stage.factory, &jobs);
    tracer.SetScene(stage.scene.Get());
    nPicture picture;
    const double seconds = zzbench::Seconds([&] { return tracer.Render(picture, 640, 480); }, 1);
    jobs.Stop();
    return seconds;
}

void BM_RaytraceFrame(benchmark::State& state)
{
    zzbench::SilentLog quiet;
    raytests::Stage stage;
    stage.Material("m", nColor(0.8f, 0.6f, 0.4f))->reflection = 0.3f;
    stage.Material("floor", nColor(0.7f, 0.7f, 0.7f));
    stage.Object("ball", raytests::MakeSphere(2.0f, 32, 48, "m"), nVector(0, 0, 8));
    stage.Object("wall", raytests::Wall(50.0f, 12.0f, "floor"));
    stage.Light(nVector(3, 3, 0), true);
    const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
    for (auto _ : state)
    {
        const double none = RenderSeconds(stage, 0);
        for (uint32_t workers : {1u, 2u, 4u, 8u})
        {
            const double t = RenderSeconds(stage, workers);
            state.counters["speedup_" + std::to_string(workers)] = t > 0.0 ? none / t : 0.0;
        }
        state.counters["ms_0_workers"] = none * 1e3;
        const double goal = 0.7 * double(std::min(8u, cores));
        state.counters["speedup_goal"] = goal;
        state.counters["goal_met"] = state.counters["speedup_8"] >= goal ? 1.0 : 0.0;
    }
}
BENCHMARK(BM_RaytraceFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
