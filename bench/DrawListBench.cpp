// The GPU renderer's frame lists against a plain sort: collecting 10 000 and
// 100 000 primitives from the render queue, bucketing them and sorting each
// bucket by material and display list (ours), against std::sort of the same
// number of {key, primitive} pairs (theirs). The counter "ratio" is ours /
// theirs over alternating rounds; the goal is at most 1.5.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "core/Log.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUGeometry.h"
#include "video/gpu_base/nGPUMaterial.h"
#include "video/testing/nRecordingGPURenderer.h"
#include "video/nIRenderItem.h"
#include "video/nRenderable.h"

namespace {

class Item : public nIRenderItem
{
public:
    const nMatrix4& GetWorldMatrix() const override { return matrix; }
    const nMatrix4& GetInverseWorldMatrix() const override { return matrix; }
    const nMatrix4& GetPreviousWorldMatrix() const override { return matrix; }
    float GetOpacity() const override { return opacity; }

    nMatrix4 matrix;
    float opacity = 1.0f;
};

// One renderable submitting every item with its geometry, as a culling
// system full of objects would.
class Scene : public nRenderable
{
public:
    void GetBounds(nMinMax&) override {}
    int Submit(nIViewItem*, nIViewItem*, nPrimitiveStack& stack, bool, bool) override
    {
        for (size_t i = 0; i < items.size(); ++i)
            stack.Push(new nRenderablePrimitive(&items[i], geometries[i]));
        return int(items.size());
    }

    std::vector<Item> items;
    std::vector<nRenderGeometry*> geometries;
};

// 64 materials (a few blended), 4 geometries of one list each per material,
// and count items spread over them at random.
struct Fixture
{
    explicit Fixture(size_t count)
    {
        std::mt19937 random(1);
        for (int m = 0; m < 64; ++m)
        {
            auto* material = static_cast<nGPUMaterial*>(renderer.NewMaterial("material"));
            material->AddRef();
            material->blendOp = m % 16 == 0 ? nBlendOpAlpha : nBlendOpNone;
            materials.push_back(material);
            for (int g = 0; g < 4; ++g)
            {
                auto* geometry = static_cast<nGPUGeometry*>(renderer.NewGeometry("geometry"));
                geometry->AddRef();
                geometry->displayLists.Resize(1);
                nGPUDisplayList* list = renderer.NewDisplayList();
                list->material = material;
                geometry->displayLists[0] = list;
                geometries.push_back(geometry);
            }
        }
        scene.items.resize(count);
        for (size_t i = 0; i < count; ++i)
            scene.geometries.push_back(geometries[random() % geometries.size()]);
        renderer.AddToQueue(&scene);
        pairs.resize(count);
        for (size_t i = 0; i < count; ++i)
            pairs[i] = {uint32_t(random()), &scene.items[i]};
    }
    ~Fixture()
    {
        renderer.GetFrameSet().Clear();
        renderer.ResetQueue();
        for (nGPUGeometry* geometry : geometries)
            geometry->Release();
        for (nGPUMaterial* material : materials)
            material->Release();
    }

    void Ours()
    {
        nGPUPrimitiveSet& set = renderer.GetFrameSet();
        renderer.CollectQueue(set.collected, nullptr, nullptr, false);
        renderer.ClassifyPrimitives(set);
        benchmark::DoNotOptimize(set.buckets[0].GetData());
        set.Clear();
    }
    void Theirs()
    {
        sorted = pairs;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(sorted.data());
    }

    zzbench::SilentLog log;
    nRecordingGPURenderer renderer;
    std::vector<nGPUMaterial*> materials;
    std::vector<nGPUGeometry*> geometries;
    Scene scene;
    std::vector<std::pair<uint32_t, Item*>> pairs;
    std::vector<std::pair<uint32_t, Item*>> sorted;
};

void DrawListAgainstSort(benchmark::State& state)
{
    Fixture fixture(size_t(state.range(0)));
    for (auto _ : state)
        fixture.Ours();
    // Rounds alternate, each starting with the other side, so a busy machine
    // slows both sides alike; the median ratio counts.
    const int runs = state.range(0) > 50000 ? 5 : 40;
    const zzbench::RoundsResult result = zzbench::AlternateRounds(
        9, [&] { return zzbench::Seconds([&] { fixture.Ours(); }, runs); },
        [&] { return zzbench::Seconds([&] { fixture.Theirs(); }, runs); });
    // Where our time goes, for whoever tunes it.
    nGPUPrimitiveSet& set = fixture.renderer.GetFrameSet();
    state.counters["collect_ms"] = zzbench::Seconds([&] {
        fixture.renderer.CollectQueue(set.collected, nullptr, nullptr, false);
        set.collected.Clear(false);
    }, runs) * 1e3;
    state.counters["ours_ms"] = result.ours * 1e3;
    state.counters["std_sort_ms"] = result.theirs * 1e3;
    state.counters["ratio"] = result.ratio;
}

} // namespace

BENCHMARK(DrawListAgainstSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
