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

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "TimeKeepingReporter.h"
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

void SceneUpdate(benchmark::State& state, bool deep, bool toggle)
{
    SceneSetup setup(deep);
    float t = 0.0f;
    for (auto _ : state)
    {
        setup.Move(t += 0.001f);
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
}

void PlainLoop(benchmark::State& state, bool deep, bool toggle)
{
    std::vector<PlainItem> items = MakePlain(deep);
    float t = 0.0f;
    for (auto _ : state)
    {
        MovePlain(items, t += 0.001f);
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
}

void SceneFindByUid(benchmark::State& state)
{
    SceneSetup setup(false);
    int32_t uid = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(setup.scene->FindItemByUid(uid));
        uid = (uid + 7919) % kItems;
    }
}

void MapFindByUid(benchmark::State& state)
{
    SceneSetup setup(false);
    std::unordered_map<int32_t, nMItem*> map;
    for (nMItem* item : setup.items)
        map.emplace(item->GetUid(), item);
    int32_t uid = 0;
    for (auto _ : state)
    {
        auto found = map.find(uid);
        benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
        uid = (uid + 7919) % kItems;
    }
}

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (int i = 0; i < kItems; ++i)
        names.push_back("item" + std::to_string(i));
    return names;
}

void SceneFindByName(benchmark::State& state)
{
    SceneSetup setup(false);
    const std::vector<std::string> names = Names();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(setup.scene->FindItem(nullptr, names[i].c_str()));
        i = (i + 7919) % names.size();
    }
}

void MapFindByName(benchmark::State& state)
{
    SceneSetup setup(false);
    const std::vector<std::string> names = Names();
    std::unordered_map<std::string, nMItem*> map;
    for (nMItem* item : setup.items)
        map.emplace(item->GetName().GetText(), item);
    size_t i = 0;
    for (auto _ : state)
    {
        // From the caller's C string, as a script hands it over.
        auto found = map.find(std::string(names[i].c_str()));
        benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
        i = (i + 7919) % names.size();
    }
}

const TimeKeepingReporter::GoalPair kPairs[] = {
    {"update, flat", "update/flat/scene", "update/flat/vector", 1.5},
    {"update, chains of 100", "update/deep/scene", "update/deep/vector", 1.5},
    {"update, 1,000 toggled", "update/toggled/scene", "update/toggled/vector", 1.5},
    {"find by uid", "find/uid/scene", "find/uid/unordered_map", 2.0},
    {"find by name", "find/name/scene", "find/name/unordered_map", 2.0},
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Ours and theirs alternate, so a busy machine weighs on both.
    benchmark::RegisterBenchmark("update/flat/scene", SceneUpdate, false, false);
    benchmark::RegisterBenchmark("update/flat/vector", PlainLoop, false, false);
    benchmark::RegisterBenchmark("update/deep/scene", SceneUpdate, true, false);
    benchmark::RegisterBenchmark("update/deep/vector", PlainLoop, true, false);
    benchmark::RegisterBenchmark("update/toggled/scene", SceneUpdate, false, true);
    benchmark::RegisterBenchmark("update/toggled/vector", PlainLoop, false, true);
    benchmark::RegisterBenchmark("find/uid/scene", SceneFindByUid);
    benchmark::RegisterBenchmark("find/uid/unordered_map", MapFindByUid);
    benchmark::RegisterBenchmark("find/name/scene", SceneFindByName);
    benchmark::RegisterBenchmark("find/name/unordered_map", MapFindByName);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintPairs("Scene against the plain alternatives (ours / theirs):", kPairs);
    return 0;
}
