// The octree culling system against a brute-force frustum test of every box:
// 100 000 static boxes in a large field, a camera seeing about 1% of them.
// Ours submits through the tree (built once, as for static content);
// theirs classifies each box with nFrustum::ClassifyMinMax and submits those
// not outside. The counter "speedup" is theirs / ours; the goal is at least 10.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "core/nFrustum.h"
#include "video/nIViewItem.h"
#include "video/nOctreeCullingSystem.h"

namespace {

class Box : public nRenderable
{
public:
    explicit Box(const nMinMax& bounds) : box(bounds) {}
    void GetBounds(nMinMax& out) override { out = box; }
    int Submit(nIViewItem*, nIViewItem*, nPrimitiveStack&, bool, bool) override
    {
        ++submits;
        return 1;
    }

    nMinMax box;
    int submits = 0;
};

class Camera : public nIViewItem
{
public:
    nRegistry* GetRegistry() override { return nullptr; }
    void UpdateViewMatrices() override {}
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return world; }
    void ComputeProjectionMatrix(const float[4], nMatrix4&) override {}
    void ComputeFrustum(const float[4], float, float, nFrustum& out) override { out = frustum; }
    const nFrustum* GetCullingFrustum() const override { return &frustum; }

    nMatrix4 world;
    nFrustum frustum;
};

struct Field
{
    Field()
    {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> position(-1000.0f, 1000.0f);
        std::uniform_real_distribution<float> height(0.0f, 20.0f);
        std::uniform_real_distribution<float> size(0.5f, 4.0f);
        for (int i = 0; i < 100000; ++i)
        {
            const nVector lo(position(random), height(random), position(random));
            boxes.push_back(std::make_unique<Box>(
                nMinMax(lo, nVector(lo.x + size(random), lo.y + size(random), lo.z + size(random)))));
            octree.AddRenderable(boxes.back().get());
        }
        octree.Rebuild();
        // A narrow view along +z from the field's edge sees about 1%.
        camera.world = nMatrix4::FromPosition(nVector(0.0f, 10.0f, -1000.0f));
        camera.frustum.SetPerspective(&camera.world, 0.15f, 0.5f, 700.0f, 1.0f, 1.0f);
    }

    int Ours()
    {
        octree.Submit(&camera, &camera, stack, false, true);
        return 0;
    }
    int Theirs()
    {
        int seen = 0;
        for (const auto& box : boxes)
            if (camera.frustum.ClassifyMinMax(box->box) != nFrustum::Outside)
                seen += box->Submit(&camera, &camera, stack, false, false);
        return seen;
    }

    std::vector<std::unique_ptr<Box>> boxes;
    nOctreeCullingSystem octree;
    Camera camera;
    nPrimitiveStack stack;
};

void OctreeAgainstBruteForce(benchmark::State& state)
{
    Field field;
    for (auto _ : state)
        field.Ours();
    for (auto& box : field.boxes)
        box->submits = 0;
    field.Theirs();
    int inView = 0;
    for (auto& box : field.boxes)
        inView += box->submits;
    double ours = 0.0;
    double theirs = 0.0;
    for (int round = 0; round < 5; ++round)
    {
        ours += zzbench::Seconds([&] { return field.Ours(); }, 50);
        theirs += zzbench::Seconds([&] { return field.Theirs(); }, 10);
    }
    state.counters["in_view_percent"] = 100.0 * inView / double(field.boxes.size());
    state.counters["ours_us"] = ours / 5 * 1e6;
    state.counters["brute_us"] = theirs / 5 * 1e6;
    state.counters["speedup"] = ours > 0.0 ? theirs / ours : 0.0;
}

} // namespace

BENCHMARK(OctreeAgainstBruteForce)->Unit(benchmark::kMicrosecond);
