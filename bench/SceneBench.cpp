// The scene's frame update and lookups against the plain alternatives, on
// 10,000 items in the same run:
// - nScene::Update with every local transform changed, against a std::vector
//   loop that computes the same local, world and previous matrices with
//   nMatrix4, flat (10,000 roots) and deep (chains of 100, parents first);
// - the same with 1,000 items deactivated and reactivated through the queues
//   every frame (two updates per round on both sides);
// - nScene::FindItemByUid and nScene::FindItem on a plain name against
//   std::unordered_map lookups.
// Goals: updates at most 1.5 times the loop, lookups at most twice the map.
// Each pair runs in alternating rounds (one side, then the other, the order
// swapped every round) and keeps the median ratio: two separately timed runs
// on a shared machine drift apart by more than the margins measured here.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchSupport.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"

#include "../tests/support/PlainItem.h"

namespace {

constexpr int kItems = 10000;
constexpr int kChain = 100;
constexpr int kToggled = 1000;

using BenchItem = zztest::PlainItem;

// What the alternative keeps per item: the components and the matrices.
struct PlainItem
{
    nVector position;
    nVector rotation;
    nVector scale{1.0f, 1.0f, 1.0f, 1.0f};
    nMatrix4 offset;
    nMatrix4 local;
    nMatrix4 world;
    nMatrix4 previous;
    int parent = -1; // index of an earlier item, or -1
    bool active = true;
};

int ParentOf(int i, bool deep)
{
    return deep && i % kChain != 0 ? i - 1 : -1;
}

struct SceneSetup
{
    explicit SceneSetup(bool deep)
    {
        scene = new nScene(nullptr);
        scene->AddRef();
        for (int i = 0; i < kItems; ++i)
        {
            BenchItem* item = new BenchItem(("item" + std::to_string(i)).c_str());
            const int parent = ParentOf(i, deep);
            if (parent >= 0)
                item->GetItem()->SetParent(items[size_t(parent)]->GetItem());
            scene->AddItem(item, false);
            items.push_back(item);
        }
        scene->Update();
    }
    ~SceneSetup() { nSharedObject::Release(scene); }

    void Move(float t)
    {
        for (int i = 0; i < kItems; ++i)
            items[size_t(i)]->GetItem()->SetPosition(nVector(t, float(i & 7), 1.0f));
    }

    nScene* scene;
    std::vector<nMItem*> items; // held by the scene
};

void PlainUpdate(std::vector<PlainItem>& items)
{
    for (PlainItem& item : items)
    {
        if (!item.active)
            continue;
        const nMatrix4 trs = nMatrix4::Compose(item.position, nMatrix3::FromEuler(item.rotation, 4), item.scale);
        nMatrix4::Multiply(item.local, trs, item.offset);
        if (item.parent >= 0)
            nMatrix4::Multiply(item.world, items[size_t(item.parent)].world, item.local);
        else
            item.world = item.local;
        item.previous = item.world;
    }
}

std::vector<PlainItem> MakePlain(bool deep)
{
    std::vector<PlainItem> items(kItems);
    for (int i = 0; i < kItems; ++i)
        items[size_t(i)].parent = ParentOf(i, deep);
    return items;
}

void MovePlain(std::vector<PlainItem>& items, float t)
{
    for (int i = 0; i < kItems; ++i)
        items[size_t(i)].position = nVector(t, float(i & 7), 1.0f);
}

// Frames of the scene: the moves, the queue round trip when toggling, and the
// update, as a frame of a running scene sees them.
void SceneFrame(SceneSetup& setup, float t, bool toggle)
{
    setup.Move(t);
    if (toggle)
    {
        for (int i = 0; i < kToggled; ++i)
            setup.scene->SetItemActive(setup.items[size_t(i * 10)], false, false);
        setup.scene->Update();
        for (int i = 0; i < kToggled; ++i)
            setup.scene->SetItemActive(setup.items[size_t(i * 10)], true, false);
    }
    setup.scene->Update();
    benchmark::DoNotOptimize(setup.items.back()->GetItem()->PeekMatrix());
}

void PlainFrame(std::vector<PlainItem>& items, float t, bool toggle)
{
    MovePlain(items, t);
    if (toggle)
    {
        for (int i = 0; i < kToggled; ++i)
            items[size_t(i * 10)].active = false;
        PlainUpdate(items);
        for (int i = 0; i < kToggled; ++i)
            items[size_t(i * 10)].active = true;
    }
    PlainUpdate(items);
    benchmark::DoNotOptimize(items.back().world);
}

constexpr int kRounds = 21;
constexpr int kFramesPerRound = 20;
constexpr int kLookupsPerBatch = 1000;
constexpr int kBatchesPerRound = 50;

struct PairResult
{
    PairResult(const char* what, double most) : label(what), goal(most) {}
    const char* label;
    double goal;
    bool ran = false;
    zzbench::RoundsResult result;
    double unit = 1.0; // what one timed run stands for, for the ns figures
};

PairResult g_results[] = {
    {"update, flat", 1.5}, {"update, chains of 100", 1.5}, {"update, 1,000 toggled", 1.5},
    {"find by uid", 2.0},  {"find by name", 2.0},
};

void Record(benchmark::State& state, PairResult& pair, const zzbench::RoundsResult& result, double unit)
{
    pair.ran = true;
    pair.result = result;
    pair.unit = unit;
    state.counters["ratio"] = result.ratio;
}

// Rounds of each side alternating, each round timing `runs` runs of its body.
template <typename Ours, typename Theirs>
zzbench::RoundsResult AlternateTimed(int runs, Ours ours, Theirs theirs)
{
    return zzbench::AlternateRounds(
        kRounds, [&] { return zzbench::Seconds(ours, runs); }, [&] { return zzbench::Seconds(theirs, runs); });
}

void UpdatePair(benchmark::State& state, PairResult* pair, bool deep, bool toggle)
{
    SceneSetup setup(deep);
    std::vector<PlainItem> items = MakePlain(deep);
    float ours = 0.0f, theirs = 0.0f;
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = AlternateTimed(
            kFramesPerRound, [&] { SceneFrame(setup, ours += 0.001f, toggle); },
            [&] { PlainFrame(items, theirs += 0.001f, toggle); });
    Record(state, *pair, result, 1.0);
}

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (int i = 0; i < kItems; ++i)
        names.push_back("item" + std::to_string(i));
    return names;
}

void FindByUidPair(benchmark::State& state, PairResult* pair)
{
    SceneSetup setup(false);
    std::unordered_map<int32_t, nMItem*> map;
    for (nMItem* item : setup.items)
        map.emplace(item->GetUid(), item);
    int32_t ourUid = 0, theirUid = 0;
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = AlternateTimed(
            kBatchesPerRound,
            [&] {
                for (int i = 0; i < kLookupsPerBatch; ++i)
                {
                    benchmark::DoNotOptimize(setup.scene->FindItemByUid(ourUid));
                    ourUid = (ourUid + 7919) % kItems;
                }
            },
            [&] {
                for (int i = 0; i < kLookupsPerBatch; ++i)
                {
                    auto found = map.find(theirUid);
                    benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
                    theirUid = (theirUid + 7919) % kItems;
                }
            });
    Record(state, *pair, result, kLookupsPerBatch);
}

void FindByNamePair(benchmark::State& state, PairResult* pair)
{
    SceneSetup setup(false);
    const std::vector<std::string> names = Names();
    std::unordered_map<std::string, nMItem*> map;
    for (nMItem* item : setup.items)
        map.emplace(item->GetName().GetText(), item);
    size_t ours = 0, theirs = 0;
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = AlternateTimed(
            kBatchesPerRound,
            [&] {
                for (int i = 0; i < kLookupsPerBatch; ++i)
                {
                    benchmark::DoNotOptimize(setup.scene->FindItem(nullptr, names[ours].c_str()));
                    ours = (ours + 7919) % names.size();
                }
            },
            [&] {
                for (int i = 0; i < kLookupsPerBatch; ++i)
                {
                    // From the caller's C string, as a script hands it over.
                    auto found = map.find(std::string(names[theirs].c_str()));
                    benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
                    theirs = (theirs + 7919) % names.size();
                }
            });
    Record(state, *pair, result, kLookupsPerBatch);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    auto each = [](benchmark::internal::Benchmark* bench) {
        bench->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    each(benchmark::RegisterBenchmark("update/flat/scene_vs_vector", UpdatePair, &g_results[0], false, false));
    each(benchmark::RegisterBenchmark("update/deep/scene_vs_vector", UpdatePair, &g_results[1], true, false));
    each(benchmark::RegisterBenchmark("update/toggled/scene_vs_vector", UpdatePair, &g_results[2], false, true));
    each(benchmark::RegisterBenchmark("find/uid/scene_vs_unordered_map", FindByUidPair, &g_results[3]));
    each(benchmark::RegisterBenchmark("find/name/scene_vs_unordered_map", FindByNamePair, &g_results[4]));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nScene against the plain alternatives (ours / theirs), median of %d alternating rounds:\n", kRounds);
    for (const PairResult& pair : g_results)
    {
        if (pair.ran)
            std::printf("  %s: %.2fx (goal %.1fx; %.0f ns vs %.0f ns)\n", pair.label, pair.result.ratio, pair.goal,
                        pair.result.ours * 1e9 / pair.unit, pair.result.theirs * 1e9 / pair.unit);
    }
    return 0;
}
