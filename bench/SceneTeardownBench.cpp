// Loading and closing scenes of 1,000 to 100,000 physical boxes (each an
// object with a dynamic box body in a Bullet world), with Google
// Benchmark's complexity fit over the item count.
// Goal: O(N) for both; closing once took time quadratic in the bodies.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "physics/nBulletWorld.h"
#include "scene/nItemKinds.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "scene/SceneServices.h"

#include <btBulletDynamicsCommon.h>

namespace {

// The scene file of count boxes, written once per count into the
// temporary directory; the boxes stand apart so no two touch.
const std::string& ScenePath(int count)
{
    static std::map<int, std::string> paths;
    std::string& path = paths[count];
    if (!path.empty())
        return path;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("zz_scene_teardown_bench_" + std::to_string(count) + ".nms");
    std::ofstream out(file, std::ios::binary);
    out << "<Version=1.0>\n<Scene=\n<Items=\n";
    for (int i = 0; i < count; ++i)
    {
        out << "<MObject=<MItem=<Id=\"box" << i << "\"><UId=" << i + 1
            << "><Active><PhysicItem=<Mode=\"Dynamic\"><Shapes=<PhysicShape=<Type=\"Box\"><Dimensions=<X=1.0><Y=1.0>"
               "<Z=1.0>><Mass=1.0>>>>><Object=<Item=<Position=<X="
            << float(i % 300) * 3.0f << "><Y=" << float(i / 90000) * 3.0f << "><Z=" << float((i / 300) % 300) * 3.0f
            << ">>>>>\n";
    }
    out << ">\n>\n";
    path = file.string();
    return path;
}

struct Loaded
{
    nScene* scene = nullptr;
    int bodies = 0;
};

Loaded LoadBoxes(int count)
{
    Loaded loaded;
    loaded.scene = new nScene(nullptr);
    loaded.scene->AddRef();
    auto* world = new nBulletWorld();
    loaded.scene->SetPhysicWorld(world);
    if (loaded.scene->LoadFromFile(ScenePath(count).c_str(), nullptr, SceneLoadAll))
    {
        loaded.scene->Setup(SceneLoadRuntime);
        loaded.bodies = world->GetBulletWorld() ? world->GetBulletWorld()->getNumCollisionObjects() : 0;
    }
    return loaded;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SceneLoad(benchmark::State& state)
{
    const int count = int(state.range(0));
    ScenePath(count);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Loaded loaded = LoadBoxes(count);
        state.SetIterationTime(Seconds(start));
        const bool whole = loaded.bodies == count;
        nSharedObject::Release(loaded.scene);
        if (!whole)
        {
            state.SkipWithError("the boxes did not all get bodies");
            return;
        }
    }
    state.SetComplexityN(count);
}

void SceneClose(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        Loaded loaded = LoadBoxes(count);
        if (loaded.bodies != count)
        {
            state.SkipWithError("the boxes did not all get bodies");
            nSharedObject::Release(loaded.scene);
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        nSharedObject::Release(loaded.scene);
        state.SetIterationTime(Seconds(start));
    }
    state.SetComplexityN(count);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    zzbench::SilentLog log;
    nItemKinds::Clear();
    InstallSceneServices(nullptr);
    for (auto* bench : {benchmark::RegisterBenchmark("scene/load_boxes", SceneLoad),
                        benchmark::RegisterBenchmark("scene/close_boxes", SceneClose)})
        bench->RangeMultiplier(10)
            ->Range(1000, 100000)
            ->Iterations(2)
            ->UseManualTime()
            ->Complexity(benchmark::oN)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int count : {1000, 10000, 100000})
        std::remove(ScenePath(count).c_str());
    return 0;
}
