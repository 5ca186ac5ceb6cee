// Loading a scene file against parsing it, in one run: nScene::LoadFromFile
// of 10,000 objects (each linked under an earlier one, all in one group, the
// first 100 skinned to 8 bones each) against nMetaFile::Load of the same
// file, which only reads the text into tags.
// Goal: the load at most 3 times the parse.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "TimeKeepingReporter.h"
#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nSharedPtr.h"
#include "scene/nItemKinds.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "scene/nStandardItemKinds.h"

namespace {

// The loads log a line or more each: printing them would be measured too.
class QuietLog : public Bv::Log
{
public:
    void Output(const char*, int8_t) override {}
};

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

void SceneLoad(benchmark::State& state)
{
    nItemKinds::Clear();
    nStandardItemKinds::Register();
    const std::string& path = ScenePath();
    uint32_t loaded = 0;
    for (auto _ : state)
    {
        nSharedPtr<nScene> scene(new nScene(nullptr));
        if (!scene->LoadFromFile(path.c_str(), nullptr, SceneLoadAll))
            state.SkipWithError("the scene did not load");
        loaded = scene->GetItemCount();
        state.PauseTiming();
        scene = nullptr;
        state.ResumeTiming();
    }
    // The objects and the default camera.
    if (loaded != uint32_t(kItems) + 1)
        state.SkipWithError("the scene lost items");
    state.SetItemsProcessed(state.iterations() * kItems);
}

void MetaFileLoad(benchmark::State& state)
{
    const std::string& path = ScenePath();
    for (auto _ : state)
    {
        // The tags are freed inside the timing: LoadFromFile frees the
        // document it read before it returns too.
        nMetaFile file;
        if (!nMetaFile::Load(path.c_str(), file, true))
            state.SkipWithError("the file did not parse");
        benchmark::DoNotOptimize(file.GetTag("Scene"));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QuietLog log;
    Bv::Log::SetCurrent(&log);
    benchmark::RegisterBenchmark("scene/LoadFromFile", SceneLoad)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("scene/nMetaFile::Load", MetaFileLoad)->Unit(benchmark::kMillisecond);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Bv::Log::SetCurrent(nullptr);
    std::printf("\nScene load against the NML parse (ours / theirs):\n");
    double ratio = 0.0, ours = 0.0, theirs = 0.0;
    if (reporter.Ratio("scene/LoadFromFile", "scene/nMetaFile::Load", ratio, ours, theirs))
        std::printf("  10,000 items, links, a group, 100 skins: %.2fx (goal 3.0x; %.2f ms vs %.2f ms)\n", ratio,
                    ours, theirs);
    std::remove(ScenePath().c_str());
    return 0;
}
