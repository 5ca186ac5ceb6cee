// Loading and closing scenes of 1,000 to 100,000 physical boxes (each an
// object with a dynamic box body in a Bullet world), with Google
// Benchmark's complexity fit over the item count: once as one scene file of
// boxes, once as a fan-out of instances (files of ten instances of the next
// file, three to five deep, the last holding ten boxes), each instance a
// group of its own, set up as the viewer sets up a scene session.
// Goal: O(N) for both; closing once took time quadratic in the bodies, and
// the 100,000 boxes of the fan-out within 5 s for the load and close.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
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

// The fan-out of depth files, written once per depth into a temporary
// folder of its own; the instances stand apart, so no two boxes touch.
const std::string& FanOutPath(int depth)
{
    static std::map<int, std::string> paths;
    std::string& path = paths[depth];
    if (!path.empty())
        return path;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zz_scene_fanout_bench_" + std::to_string(depth));
    std::filesystem::create_directories(folder);
    const char* axes[] = {"Z", "X", "Y", "Z"};
    for (int level = 1; level <= depth; ++level)
    {
        std::ofstream out(folder / (std::to_string(level) + ".nms"), std::ios::binary);
        out << "<Version=1.0>\n<Scene=<Items=\n";
        for (int i = 0; i < 10; ++i)
        {
            if (level == depth)
            {
                out << "<MObject=<MItem=<Id=\"box" << i << "\"><UId=" << i + 1
                    << "><Active><PhysicItem=<Mode=\"Dynamic\"><Shapes=<PhysicShape=<Type=\"Box\"><Dimensions="
                       "<X=1><Y=1><Z=1>><Mass=1>>>>><Object=<Item=<Position=<X="
                    << i * 2 << "><Y=0><Z=0>>>>>\n";
                continue;
            }
            // Each level spreads its instances past the whole of the next.
            const int step = level <= 2 ? 200 : 20;
            out << "<Instance=<MItem=<Id=\"L" << level << "_" << i << "\"><UId=" << i + 1
                << "><Active>><Item=<Position=<" << axes[(level - 1) % 4] << "=" << i * step << ">>><Template=\""
                << (folder / (std::to_string(level + 1) + ".nms")).string() << "\">>\n";
        }
        out << ">>\n";
    }
    path = (folder / "1.nms").string();
    return path;
}

struct Loaded
{
    nScene* scene = nullptr;
    int bodies = 0;
};

// The scene file loaded, its instances loaded and the whole set up.
Loaded LoadScene(const std::string& path)
{
    Loaded loaded;
    loaded.scene = new nScene(nullptr);
    loaded.scene->AddRef();
    auto* world = new nBulletWorld();
    loaded.scene->SetPhysicWorld(world);
    if (loaded.scene->LoadFromFile(path.c_str(), nullptr, SceneLoadAll))
    {
        loaded.scene->SetupInstances();
        loaded.scene->Setup(SceneLoadRuntime);
        loaded.bodies = world->GetBulletWorld() ? world->GetBulletWorld()->getNumCollisionObjects() : 0;
    }
    return loaded;
}

// How many boxes a case loads, and from which file: the fan-out cases are
// given their depth.
struct Case
{
    int count;
    std::string path;
};
using CaseOf = Case (*)(int64_t argument);

Case Boxes(int64_t count)
{
    return {int(count), ScenePath(int(count))};
}

Case FanOut(int64_t depth)
{
    return {int(std::lround(std::pow(10.0, double(depth)))), FanOutPath(int(depth))};
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SceneLoad(benchmark::State& state, CaseOf of)
{
    const Case c = of(state.range(0));
    const int count = c.count;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Loaded loaded = LoadScene(c.path);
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

void SceneClose(benchmark::State& state, CaseOf of)
{
    const Case c = of(state.range(0));
    const int count = c.count;
    for (auto _ : state)
    {
        Loaded loaded = LoadScene(c.path);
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
    const auto timed = [](benchmark::internal::Benchmark* bench) {
        bench->Iterations(2)->UseManualTime()->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
    };
    for (auto* bench : {benchmark::RegisterBenchmark("scene/load_boxes", SceneLoad, &Boxes),
                        benchmark::RegisterBenchmark("scene/close_boxes", SceneClose, &Boxes)})
        timed(bench->RangeMultiplier(10)->Range(1000, 100000));
    // Depth 3 to 5: 1,000 to 100,000 boxes; the fit is over the boxes.
    for (auto* bench : {benchmark::RegisterBenchmark("scene/load_fanout", SceneLoad, &FanOut),
                        benchmark::RegisterBenchmark("scene/close_fanout", SceneClose, &FanOut)})
        timed(bench->DenseRange(3, 5));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int count : {1000, 10000, 100000})
        std::remove(ScenePath(count).c_str());
    for (int depth = 3; depth <= 5; ++depth)
        std::filesystem::remove_all(std::filesystem::path(FanOutPath(depth)).parent_path());
    return 0;
}
