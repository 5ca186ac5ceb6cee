// Loading a scene file against parsing it, in one run: nScene::LoadFromFile
// of 10,000 objects (each linked under an earlier one, all in one group, the
// first 100 skinned to 8 bones each) against nMetaFile::Load of the same
// file, which only reads the text into tags.
// Goal: the load at most 3 times the parse.
// Then scenes of one object carrying one motion of 10,000 and of 160,000
// knots (its curve, its rotation keys and its data points each that long):
// the load's cost per knot, which must stay flat as the motion grows.
// Goal: the larger motion's cost per knot at most 1.5 times the smaller's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nSharedPtr.h"
#include "scene/nMItem.h"
#include "scene/nMotion.h"
#include "scene/nItemKinds.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "scene/SceneServices.h"

namespace {

constexpr int kItems = 10000;
constexpr int kSkins = 100;
constexpr int kBones = 8;

// The scene file, written once into the temporary directory.
const std::string& ScenePath()
{
    static const std::string path = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "zz_scene_load_bench.nms";
        std::ofstream out(file, std::ios::binary);
        out << "<Version=1.0>\n<Scene=\n\t<Items=\n";
        for (int i = 0; i < kItems; ++i)
        {
            out << "\t\t<MObject=\n\t\t\t<MItem=\n\t\t\t\t<Id=\"item" << i << "\">\n\t\t\t\t<UId=" << i + 1
                << ">\n\t\t\t\t<Active>\n\t\t\t>\n\t\t\t<Object=\n\t\t\t\t<Item=\n\t\t\t\t\t<Position=\n\t\t\t\t\t\t<X="
                << float(i % 100) << ">\n\t\t\t\t\t\t<Y=0.0>\n\t\t\t\t\t\t<Z=" << float(i / 100)
                << ">\n\t\t\t\t\t>\n\t\t\t\t>\n\t\t\t>\n\t\t>\n";
        }
        out << "\t>\n\t<Links=\n";
        // Item 1 is the root; every other item hangs under an earlier one.
        for (int i = 2; i <= kItems; ++i)
            out << "\t\t<Link=\n\t\t\t<Item=" << i << ">\n\t\t\t<Link=" << i / 2 << ">\n\t\t>\n";
        out << "\t>\n\t<Skins=\n";
        for (int s = 0; s < kSkins; ++s)
        {
            out << "\t\t<Skin=\n\t\t\t<UId=" << s + 1 << ">\n";
            for (int b = 0; b < kBones; ++b)
                out << "\t\t\t<Bone=\n\t\t\t\t<Index=" << b << ">\n\t\t\t\t<UId=" << kSkins + s * kBones + b + 1
                    << ">\n\t\t\t>\n";
            out << "\t\t>\n";
        }
        out << "\t>\n\t<Groups=\n\t\t<Group=\n\t\t\t<Id=\"all\">\n";
        for (int i = 1; i <= kItems; ++i)
            out << "\t\t\t<Item=" << i << ">\n";
        out << "\t\t>\n\t>\n>\n";
        return file.string();
    }();
    return path;
}

// Seconds of one scene load; the scene's deletion is left out of the timing.
double TimeSceneLoad(const std::string& path, uint32_t& loaded)
{
    nSharedPtr<nScene> scene(new nScene(nullptr));
    const auto start = std::chrono::steady_clock::now();
    const bool read = scene->LoadFromFile(path.c_str(), nullptr, SceneLoadAll);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    loaded = read ? scene->GetItemCount() : 0;
    return seconds;
}

// Seconds of one parse. The tags are freed inside the timing: LoadFromFile
// frees the document it read before it returns too.
double TimeParse(const std::string& path, bool& parsed)
{
    const auto start = std::chrono::steady_clock::now();
    {
        nMetaFile file;
        parsed = nMetaFile::Load(path.c_str(), file, true);
        benchmark::DoNotOptimize(file.GetTag("Scene"));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kRounds = 15;

void SceneLoadAgainstParse(benchmark::State& state)
{
    nItemKinds::Clear();
    InstallSceneServices(nullptr);
    const std::string& path = ScenePath();
    bool whole = true;
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = zzbench::AlternateRounds(
            kRounds,
            [&] {
                uint32_t loaded = 0;
                const double seconds = TimeSceneLoad(path, loaded);
                // The objects and the default camera.
                whole = whole && loaded == uint32_t(kItems) + 1;
                return seconds;
            },
            [&] {
                bool parsed = false;
                const double seconds = TimeParse(path, parsed);
                whole = whole && parsed;
                return seconds;
            });
    if (!whole)
    {
        state.SkipWithError("the scene did not load whole");
        return;
    }
    state.counters["ratio"] = result.ratio;
    std::printf("\nScene load against the NML parse (ours / theirs), median of %d alternating rounds:\n"
                "  10,000 items, links, a group, 100 skins: %.2fx (goal 3.0x; %.2f ms vs %.2f ms)\n",
                kRounds, result.ratio, result.ours * 1e3, result.theirs * 1e3);
}

constexpr int kSmallMotion = 10000;
constexpr int kLargeMotion = 160000;
constexpr int kMotionRounds = 5;

std::string MotionScenePath(int knots)
{
    return (std::filesystem::temp_directory_path() / ("zz_scene_load_bench_motion" + std::to_string(knots) + ".nms"))
        .string();
}

// One object whose motion has knots curve knots, rotation keys and data
// points, in the text form a scene is saved in.
void WriteMotionScene(int knots)
{
    std::ofstream out(MotionScenePath(knots), std::ios::binary);
    out << "<Version=1.0>\n<Scene=\n<Items=\n<MObject=\n<MItem=\n<Id=\"mover\">\n<UId=1>\n<Active>\n"
           "<MotionPlayer=<Motions=<Motion=\n<Id=\"long\">\n<UseQuaternion=1>\n<Channel=<Curve=<Knot=<Count="
        << knots << ">\n";
    for (int i = 0; i < knots; ++i)
        out << "<Knot=\"" << i << ":" << float(i % 97) * 0.5f << "\">\n";
    out << ">><Id=\"PositionX\">>\n<QChannel=<Keys=\n";
    for (int i = 0; i < knots; ++i)
        out << "<Key=\"" << i << ":0,0,0,1\">\n";
    out << ">>\n<DataKnot=\n<Count=" << knots << ">\n";
    for (int i = 0; i < knots; ++i)
        out << "<Knot=\"" << i << ":d\">\n";
    out << ">\n>>>\n>\n<Object=<Item=<Position=<X=0><Y=0><Z=0>>>>\n>\n>\n>\n";
}

// Seconds of one load of the motion scene; false in whole when the motion
// did not come back with every knot.
double TimeMotionLoad(int knots, bool& whole)
{
    nSharedPtr<nScene> scene(new nScene(nullptr));
    const auto start = std::chrono::steady_clock::now();
    const bool read = scene->LoadFromFile(MotionScenePath(knots).c_str(), nullptr, SceneLoadAll);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const nMItem* item = read ? scene->FindItem(nullptr, "mover") : nullptr;
    const auto* node = item ? item->GetMotionPlayer()->GetMotions().GetHead() : nullptr;
    nMotion* motion = node ? node->value : nullptr;
    const auto* channel = motion ? motion->GetChannel(0) : nullptr;
    whole = whole && channel && channel->GetKnotCount() == uint32_t(knots) &&
            motion->GetQuaternionChannel().GetKeyCount() == uint32_t(knots) &&
            motion->GetDataPointCount() == uint32_t(knots);
    return seconds;
}

void MotionLoadPerKnot(benchmark::State& state)
{
    nItemKinds::Clear();
    InstallSceneServices(nullptr);
    WriteMotionScene(kSmallMotion);
    WriteMotionScene(kLargeMotion);
    bool whole = true;
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = zzbench::AlternateRounds(
            kMotionRounds, [&] { return TimeMotionLoad(kLargeMotion, whole) / kLargeMotion; },
            [&] { return TimeMotionLoad(kSmallMotion, whole) / kSmallMotion; });
    std::remove(MotionScenePath(kSmallMotion).c_str());
    std::remove(MotionScenePath(kLargeMotion).c_str());
    if (!whole)
    {
        state.SkipWithError("a motion did not load whole");
        return;
    }
    state.counters["ratio"] = result.ratio;
    std::printf("\nMotion load, cost per knot (160,000 knots / 10,000 knots), median of %d alternating rounds:\n"
                "  %.2fx (goal 1.5x; %.3f us vs %.3f us per knot, %.1f ms vs %.1f ms a load)\n",
                kMotionRounds, result.ratio, result.ours * 1e6, result.theirs * 1e6, result.ours * kLargeMotion * 1e3,
                result.theirs * kSmallMotion * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    zzbench::SilentLog log;
    benchmark::RegisterBenchmark("scene/LoadFromFile_vs_nMetaFile::Load", SceneLoadAgainstParse)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("scene/LoadFromFile_motion_per_knot_160000_vs_10000", MotionLoadPerKnot)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(ScenePath().c_str());
    return 0;
}
