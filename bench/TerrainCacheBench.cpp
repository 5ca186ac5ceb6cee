// The terrain page cache against refilling every node at every draw, on a
// slow fly-over of a 1024 x 1024 synthetic terrain: each frame draws the 5 x 5
// step-1 nodes around a point moving one cell a frame. Rounds alternate;
// the ratio is taken between the medians (goal: ours at most 0.25x).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "../tests/video/TerrainTestSupport.h"
#include "video/testing/nRecordingGPURenderer.h"
#include "video/nIRenderItem.h"

#include "RenderBenchSupport.h"

namespace {

using renderbench::Item;
using renderbench::Median;
using Clock = std::chrono::steady_clock;
constexpr int32_t kCells = 1024;
constexpr int kFrames = 200;
constexpr int kRounds = 5;


// The nodes a frame needs: 5 x 5 of 64 cells around the moving point.
std::vector<terraintest::TestNode> FrameNodes(const terraintest::TestGrid& grid, int frame)
{
    std::vector<terraintest::TestNode> nodes;
    const int32_t centreX = (200 + frame) / 64;
    const int32_t centreZ = (300 + frame / 2) / 64;
    for (int32_t dz = -2; dz <= 2; ++dz)
        for (int32_t dx = -2; dx <= 2; ++dx)
        {
            const int32_t x = std::clamp(centreX + dx, 0, kCells / 64 - 1);
            const int32_t z = std::clamp(centreZ + dz, 0, kCells / 64 - 1);
            nodes.emplace_back(&grid, x * 64, z * 64, 1);
        }
    return nodes;
}


void BM_TerrainCache(benchmark::State& state)
{
    nRecordingGPURenderer renderer;
    renderer.recording = false;
    renderer.Open(64, 64, 32, false, nullptr);
    renderer.SetupTerrainCache();
    terraintest::TestGrid grid(kCells, kCells, 1.0f);
    Item item;
    nGPURenderPass pass;
    std::vector<double> ours;
    std::vector<double> refill;
    uint32_t requests = 0;
    uint32_t uploads = 0;
    for (auto _ : state)
    {
        for (int round = 0; round < kRounds; ++round)
        {
            renderer.SetupTerrainCache();
            const uint32_t requestsBefore = renderer.GetBatchStatistics().terrainPageRequests;
            const uint32_t uploadsBefore = renderer.GetBatchStatistics().terrainPageUploads;
            auto start = Clock::now();
            for (int frame = 0; frame < kFrames; ++frame)
            {
                renderer.AgeTerrainPages();
                for (terraintest::TestNode& node : FrameNodes(grid, frame))
                    renderer.DrawTerrainPage(pass, &node, &item);
            }
            ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            requests = renderer.GetBatchStatistics().terrainPageRequests - requestsBefore;
            uploads = renderer.GetBatchStatistics().terrainPageUploads - uploadsBefore;

            // The same frames with every node filled again into one page
            // of its own.
            nGPURenderer::TerrainPage page;
            page.displayList.reset(renderer.NewDisplayList());
            page.displayList->vertexBuffer = renderer.NewVBO();
            page.displayList->vertexBuffer->Create(nGPURenderer::kTerrainPageBytes, nGPUBufferKind::Vertex,
                                                   nGPUBufferUsage::Stream);
            start = Clock::now();
            for (int frame = 0; frame < kFrames; ++frame)
                for (terraintest::TestNode& node : FrameNodes(grid, frame))
                {
                    nTerrainPageKey key;
                    node.GetPageKey(key);
                    renderer.FillTerrainPage(page, key, grid);
                }
            refill.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            page.displayList.reset();
        }
    }
    const double ratio = Median(ours) / Median(refill);
    std::printf("terrain cache: %.2f ms, refilling %.2f ms, ours/theirs %.3f (goal <= 0.25), hit rate %.1f %%\n",
                Median(ours), Median(refill), ratio, 100.0 * (1.0 - double(uploads) / double(std::max(requests, 1u))));
    state.counters["ratio"] = ratio;
}

BENCHMARK(BM_TerrainCache)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
