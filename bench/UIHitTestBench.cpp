// Cursor pushes over 1 000, 10 000 and 100 000 sprites, on one screen and
// over an area growing with the count, against a brute-force loop over the
// same rectangles. Ours is a whole push through
// the UI scene (mapping, hit test through the scene's index with the
// sprites' own matrices and visibility, widget and event steps with no
// handlers); theirs scans precomputed integer rectangles for the smallest
// ZOrder under the point. Both visit the same 64 cursor positions. The
// counter "ratio" is ours / theirs; the goal is at most 2 at 10 000, and a
// ratio that falls as the count grows (ours does not visit every sprite).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "ui/nUICursor.h"
#include "ui/nUIScene.h"
#include "ui/nUISprite.h"

namespace {

constexpr int kPoints = 64;

struct Box
{
    int32_t x0, y0, x1, y1;
    float z;
};

struct Bench
{
    // spread: the area grows with the count, so that as many sprites lie
    // under each point as with 10 000 on one screen.
    Bench(int sprites, bool spread)
    {
        std::mt19937 random(11);
        const float grow = spread ? std::sqrt(float(sprites) / 10000.0f) : 1.0f;
        std::uniform_real_distribution<float> x(0.0f, 1240.0f * grow), y(0.0f, 920.0f * grow), side(8.0f, 40.0f),
            z(0.0f, 1.0f);
        for (int i = 0; i < sprites; ++i)
        {
            const tVector2<float> at(x(random), y(random)), extent(side(random), side(random));
            nUISprite* sprite = new nUISprite("", &at, &extent);
            sprite->zOrder = z(random);
            scene->AddItem(sprite);
            boxes.push_back(
                {int32_t(at.u), int32_t(at.v), int32_t(at.u + extent.u), int32_t(at.v + extent.v), sprite->zOrder});
        }
        for (int i = 0; i < kPoints; ++i)
            points.push_back({x(random), y(random)});
    }

    int Ours()
    {
        int hits = 0;
        // The scene was never rendered: its output mapping is the identity.
        for (const auto& [px, py] : points)
        {
            cursor->current.x = px;
            cursor->current.y = py;
            scene->SetCursorState(cursor.Get());
            hits += cursor->current.item.IsValid();
        }
        return hits;
    }

    int PushOnce()
    {
        scene->SetCursorState(cursor.Get());
        return cursor->current.item.IsValid();
    }

    int Theirs()
    {
        int hits = 0;
        for (const auto& [px, py] : points)
        {
            const int32_t cx = int32_t(px), cy = int32_t(py);
            const Box* best = nullptr;
            for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
                if (it->x0 < cx && it->y0 < cy && cx < it->x1 && cy < it->y1 && (!best || it->z < best->z))
                    best = &*it;
            hits += best != nullptr;
        }
        return hits;
    }

    nSharedPtr<nUIScene> scene{new nUIScene(nullptr)};
    nSharedPtr<nUICursor> cursor{new nUICursor(1)};
    std::vector<Box> boxes;
    std::vector<std::pair<float, float>> points;
};

void HitTestAgainstBruteForce(benchmark::State& state)
{
    Bench bench(int(state.range(0)), state.range(1) != 0);
    // The scene builds its index on the third push over an unchanged list:
    // made before timing, as a scene that is pushed to every frame has it;
    // its cost is shown apart ("build_us"), like a push after one sprite
    // moved ("moved_us").
    bench.PushOnce();
    bench.PushOnce();
    const double build = zzbench::Seconds([&] { return bench.PushOnce(); }, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Ours());
    if (bench.Ours() != bench.Theirs())
    {
        state.SkipWithError("the two scans disagree on what is hit");
        return;
    }
    double ours = 0.0, theirs = 0.0;
    for (int round = 0; round < 5; ++round)
    {
        ours += zzbench::Seconds([&] { return bench.Ours(); }, 5);
        theirs += zzbench::Seconds([&] { return bench.Theirs(); }, 5);
    }
    int step = 0;
    const double moved = zzbench::Seconds(
        [&] {
            bench.scene->GetItems()[0]->position = tVector2<float>(float(++step % 100), 1.0f);
            return bench.PushOnce();
        },
        50);
    state.counters["build_us"] = build * 1e6;
    state.counters["moved_us"] = moved * 1e6;
    state.counters["ours_us"] = ours / 5 * 1e6 / kPoints;
    state.counters["brute_us"] = theirs / 5 * 1e6 / kPoints;
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
}

} // namespace

// Arguments: sprites, and 0 for one screen (denser as the count grows) or 1
// for an area that grows with the count (as dense as 10 000 on one screen).
BENCHMARK(HitTestAgainstBruteForce)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"sprites", "spread"})
    ->Unit(benchmark::kMillisecond);
