// Loading a scene file against parsing it, in one run: nScene::LoadFromFile
// of 10,000 objects (each linked under an earlier one, all in one group, the
// first 100 skinned to 8 bones each) against nMetaFile::Load of the same
// file, which only reads the text into tags.
// Goal: the load at most 3 times the parse.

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(ScenePath().c_str());
    return 0;
}
