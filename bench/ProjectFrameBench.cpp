// A project's frame against the scenes' own frames, in one run: nProject's
// Update and Render over 8 layers of 1,000 objects each on the null
// renderer, against a hand loop over the same scenes calling
// SetScriptGlobals, Update and Render on each.
// Goal: the project at most 1.05 times the loop.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/Log.h"
#include "scene/nItemKinds.h"
#include "scene/nProject.h"
#include "scene/nScene.h"
#include "scene/SceneServices.h"
#include "video/nNullRenderer.h"

namespace {

constexpr int kLayers = 8;
constexpr int kItems = 1000;

std::string ScenePath(int layer)
{
    return (std::filesystem::temp_directory_path() / ("zz_project_frame_bench_" + std::to_string(layer) + ".nms"))
        .string();
}

void WriteScenes()
{
    for (int layer = 0; layer < kLayers; ++layer)
    {
        std::ofstream out(ScenePath(layer), std::ios::binary);
        out << "<Version=1.0>\n<Scene=\n\t<Items=\n";
        for (int i = 0; i < kItems; ++i)
        {
            out << "\t\t<MObject=\n\t\t\t<MItem=\n\t\t\t\t<Id=\"item" << i << "\">\n\t\t\t\t<UId=" << i + 1
                << ">\n\t\t\t\t<Active>\n\t\t\t>\n\t\t\t<Object=\n\t\t\t\t<Item=\n\t\t\t\t\t<Position=\n\t\t\t\t\t\t<X="
                << float(i % 32) << ">\n\t\t\t\t\t\t<Y=" << float(layer) << ">\n\t\t\t\t\t\t<Z=" << float(i / 32)
                << ">\n\t\t\t\t\t>\n\t\t\t\t>\n\t\t\t>\n\t\t>\n";
        }
        out << "\t>\n>\n";
    }
}

// A project with one layer per scene file, z orders given out of order.
struct ProjectSetup
{
    ProjectSetup() : project(nullptr, nullptr)
    {
        nItemKinds::Clear();
        InstallSceneServices(nullptr);
        renderer.Open(640, 480, 32, false, nullptr);
        for (int layer = 0; layer < kLayers; ++layer)
        {
            nProjectSceneInstance* instance = project.Instantiate(ScenePath(layer).c_str());
            if (!instance || !instance->scene)
                continue;
            project.AddLayer(instance, float((layer * 3) % kLayers));
            scenes.push_back(instance->scene);
        }
    }
    bool Complete() const { return scenes.size() == size_t(kLayers); }

    nNullRenderer renderer;
    nProject project;
    std::vector<nScene*> scenes; // the project's
};

// One project for both sides: the same scenes in the same memory.
ProjectSetup& Shared()
{
    static ProjectSetup setup;
    return setup;
}

void ProjectStep(ProjectSetup& setup)
{
    setup.project.Update();
    setup.project.Render(&setup.renderer);
}

void LoopStep(ProjectSetup& setup)
{
    for (nScene* scene : setup.scenes)
    {
        scene->SetScriptGlobals(nullptr);
        scene->Update();
    }
    for (nScene* scene : setup.scenes)
        scene->Render(&setup.renderer);
}

constexpr int kRounds = 21;
constexpr int kFramesPerRound = 50;

void FrameAgainstLoop(benchmark::State& state)
{
    ProjectSetup& setup = Shared();
    if (!setup.Complete())
    {
        state.SkipWithError("a scene did not load");
        return;
    }
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = zzbench::AlternateRounds(
            kRounds, [&] { return zzbench::Seconds([&] { ProjectStep(setup); }, kFramesPerRound); },
            [&] { return zzbench::Seconds([&] { LoopStep(setup); }, kFramesPerRound); });
    state.counters["ratio"] = result.ratio;
    std::printf("\nProject frame against the hand loop (ours / theirs), median of %d alternating rounds:\n"
                "  8 layers x 1,000 items: %.3fx (goal 1.05x; %.0f ns vs %.0f ns)\n",
                kRounds, result.ratio, result.ours * 1e9, result.theirs * 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    zzbench::SilentLog log;
    WriteScenes();
    benchmark::RegisterBenchmark("frame/nProject_vs_loop", FrameAgainstLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int layer = 0; layer < kLayers; ++layer)
        std::remove(ScenePath(layer).c_str());
    return 0;
}
