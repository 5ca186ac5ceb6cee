// A 640 x 480 raytraced frame on 0 to 8 job workers. Goal: the speed-up of 8
// workers over none is at least 0.7 × min(8, cores), cores being those this
// process may run on (its affinity mask, as `taskset` sets it).
//
// Beside the wall-clock speed-ups it shows what the process got to run on:
// `busy_N` is the processor time of a frame on N workers over its wall time
// (the threads that actually ran, on average) and `work_N` that processor
// time over the frame's on no worker (1 when sharing the frame costs no
// extra work). On a loaded machine the scheduler shares processors between
// sessions, not threads: a speed-up short of the goal with busy_8 about the
// same as speedup_8 and work_8 near 1 means the processors were not there,
// not that the workers wait on each other.

#include <algorithm>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include <benchmark/benchmark.h>

#include "../tests/raytracer/RaytracerStage.h"
#include "BenchSupport.h"
#include "platform/JobSystem.h"

namespace {

constexpr int kFrames = 3;

struct FrameTime
{
    double wall = 0.0;
    double cpu = 0.0;
};

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

uint32_t AvailableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return uint32_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The median of a few frames: one frame is at the mercy of the machine's
// other work.
FrameTime RenderTime(raytests::Stage& stage, uint32_t workers)
{
    Bv::Threading::JobSystem jobs;
    if (workers)
        jobs.Start(workers);
    nSoftRaytracer tracer(&stage.factory, &jobs);
    tracer.SetScene(stage.scene.Get());
    nPicture picture;
    std::vector<double> walls, cpus;
    for (int i = 0; i < kFrames; ++i)
    {
        const double cpuStart = ProcessSeconds();
        walls.push_back(zzbench::Seconds([&] { return tracer.Render(picture, 640, 480); }, 1));
        cpus.push_back(ProcessSeconds() - cpuStart);
    }
    jobs.Stop();
    return {zzbench::Median(walls), zzbench::Median(cpus)};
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
    const uint32_t cores = AvailableCores();
    for (auto _ : state)
    {
        const FrameTime none = RenderTime(stage, 0);
        for (uint32_t workers : {1u, 2u, 4u, 8u})
        {
            const FrameTime t = RenderTime(stage, workers);
            const std::string n = std::to_string(workers);
            state.counters["speedup_" + n] = t.wall > 0.0 ? none.wall / t.wall : 0.0;
            state.counters["busy_" + n] = t.wall > 0.0 ? t.cpu / t.wall : 0.0;
            state.counters["work_" + n] = none.cpu > 0.0 ? t.cpu / none.cpu : 0.0;
        }
        state.counters["ms_0_workers"] = none.wall * 1e3;
        state.counters["cores"] = cores;
        const double goal = 0.7 * double(std::min(8u, cores));
        state.counters["speedup_goal"] = goal;
        state.counters["goal_met"] = state.counters["speedup_8"] >= goal ? 1.0 : 0.0;
    }
}
BENCHMARK(BM_RaytraceFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
