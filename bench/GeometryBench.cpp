// Geometry reading against a plain copy of the same bytes, and triangle-list
// building on a 100 000-polygon mesh as the material slot count grows.
// "x_memcpy" is the read time over the copy time; "x_one_slot" is a list
// build over the one-slot build, which should grow no faster than the slot
// count (the goal is linear growth). The tables of one polygon of 65 535
// corners should cost about as much as those of 65 535 small polygons.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "core/Log.h"
#include "core/nMetaTag.h"
#include "resources/nGeometry.h"
#include "resources/nTrilist.h"

namespace {

zzbench::SilentLog& Silence()
{
    static zzbench::SilentLog log;
    return log;
}

// A grid of quads, side × side, spread over `slots` materials in stripes.
void BuildGrid(nGeometry& g, uint32_t side, uint32_t slots)
{
    g.Clear();
    const uint32_t row = side + 1;
    g.SetVertexCount(row * row);
    for (uint32_t y = 0; y < row; ++y)
        for (uint32_t x = 0; x < row; ++x)
            g.vertices[y * row + x] = nVector(float(x), 0.0f, float(y));
    g.SetPolygonCount(side * side);
    for (uint32_t p = 0; p < side * side; ++p)
    {
        g.polygons[p].count = 4;
        g.polygons[p].material = uint16_t(p % slots);
    }
    g.SetupPolygonBindings();
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
        {
            uint32_t* b = g.polygons[y * side + x].bindings;
            b[0] = y * row + x;
            b[1] = y * row + x + 1;
            b[2] = (y + 1) * row + x + 1;
            b[3] = (y + 1) * row + x;
        }
    g.materialSlots.Resize(slots);
    g.uvs[0].Resize(g.GetTotalBindingCount());
    for (uint32_t i = 0; i < g.uvs[0].GetCount(); ++i)
        g.uvs[0][i] = tVector2<float>(float(i & 1), float((i >> 1) & 1));
}

double g_memcpySeconds = 0.0;
double g_oneSlotSeconds = 0.0;

// Seconds per iteration of the loop body.
template <class Body>
double TimeLoop(benchmark::State& state, Body body)
{
    const auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state)
    {
        body();
        ++n;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return n ? elapsed.count() / double(n) : 0.0;
}

void BM_CopyGeometryBytes(benchmark::State& state)
{
    Silence();
    nGeometry g;
    BuildGrid(g, 300, 1);
    g.ComputeVertexTangentFrame();
    std::unique_ptr<nMetaTag> tag(g.ToMetaTag());
    size_t bytes = 0;
    for (const nMetaTag* chunk : tag->GetChildren())
        for (const nMetaTag* c : chunk->GetChildren())
            bytes += c->GetValue().GetSize();
    std::vector<char> source(bytes, 1), target(bytes);
    g_memcpySeconds = TimeLoop(state, [&] {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_CopyGeometryBytes)->Unit(benchmark::kMicrosecond);

void BM_ReadGeometry(benchmark::State& state)
{
    Silence();
    nGeometry g;
    BuildGrid(g, 300, 1);
    g.ComputeVertexTangentFrame();
    std::unique_ptr<nMetaTag> tag(g.ToMetaTag());
    nGeometry out;
    const double seconds = TimeLoop(state, [&] {
        out.FromMetaTag(*tag);
        benchmark::DoNotOptimize(out.vertices.GetData());
    });
    if (g_memcpySeconds > 0.0)
        state.counters["x_memcpy"] = seconds / g_memcpySeconds;
}
BENCHMARK(BM_ReadGeometry)->Unit(benchmark::kMicrosecond);

void BM_BuildTrilists(benchmark::State& state)
{
    Silence();
    const uint32_t slots = uint32_t(state.range(0));
    nGeometry g;
    BuildGrid(g, 316, slots); // 99 856 quads
    const double seconds = TimeLoop(state, [&] {
        nAutoList<nTrilist*> lists;
        BuildTrilists(g, lists);
        benchmark::DoNotOptimize(lists.GetCount());
    });
    if (slots == 1)
        g_oneSlotSeconds = seconds;
    state.counters["slots"] = slots;
    if (g_oneSlotSeconds > 0.0)
        state.counters["x_one_slot"] = seconds / g_oneSlotSeconds;
}
BENCHMARK(BM_BuildTrilists)->Arg(1)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// One polygon of 65 535 corners round a circle; with `hub` set, every other
// corner names vertex 0 instead of a vertex of its own.
void BuildHugePolygon(nGeometry& g, bool hub)
{
    constexpr uint32_t kCorners = 65535;
    g.Clear();
    g.SetVertexCount(kCorners);
    for (uint32_t i = 0; i < kCorners; ++i)
    {
        const float a = 6.2831853f * float(i) / float(kCorners);
        g.vertices[i] = nVector(std::cos(a), std::sin(a), 0.0f);
    }
    g.SetPolygonCount(1);
    g.polygons[0].count = uint16_t(kCorners);
    g.polygons[0].material = 0;
    g.SetupPolygonBindings();
    for (uint32_t i = 0; i < kCorners; ++i)
        g.polygons[0].bindings[i] = hub && (i & 1) == 0 ? 0 : i;
    g.materialSlots.Resize(1);
    g.uvs[0].Resize(kCorners);
    for (uint32_t i = 0; i < kCorners; ++i)
        g.uvs[0][i] = tVector2<float>(float(i & 1), 0.0f);
}

// Every derived table a loaded geometry may need, built from scratch.
void DeriveTables(nGeometry& g)
{
    nArray<uint32_t> offsets;
    nArray<nVertexPolygonList> table;
    nArray<nArray<nVertexPair>> pairs;
    nArray<uint8_t> homogeneous;
    g.ComputePolygonBindingOffsets(offsets);
    g.ComputeVertexPolygonTable(table);
    g.ComputeVertexToVertexTable(pairs, &table);
    g.ComputeHomogeneousVertexTable(homogeneous, offsets, table, -1);
    g.vertexNormals.Free();
    g.vertexTangentFrames.Free();
    g.polygonTangentFrames.Free();
    g.ComputeVertexTangentFrame();
    benchmark::DoNotOptimize(pairs.GetData());
    benchmark::DoNotOptimize(homogeneous.GetData());
}

void BM_HugePolygonTables(benchmark::State& state)
{
    Silence();
    nGeometry g;
    BuildHugePolygon(g, state.range(0) != 0);
    for (auto _ : state)
        DeriveTables(g);
    state.counters["hub"] = double(state.range(0));
}
BENCHMARK(BM_HugePolygonTables)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 65 535 triangles round one hub, the rim rippled so that every triangle has
// a normal and a tangent of its own: the hub's uses all share one crowded
// vertex-to-polygon list.
void BM_CrowdedHubTables(benchmark::State& state)
{
    Silence();
    constexpr uint32_t kTriangles = 65535;
    nGeometry g;
    g.SetVertexCount(kTriangles + 1);
    g.vertices[0] = nVector(0.0f, 0.0f, 0.5f);
    for (uint32_t i = 0; i < kTriangles; ++i)
    {
        const float a = 6.2831853f * float(i) / float(kTriangles);
        g.vertices[1 + i] = nVector(std::cos(a), std::sin(a), 0.3f * std::sin(7.0f * a));
    }
    g.SetPolygonCount(kTriangles);
    for (nPolygon& p : g.polygons)
    {
        p.count = 3;
        p.material = 0;
    }
    g.SetupPolygonBindings();
    for (uint32_t i = 0; i < kTriangles; ++i)
    {
        g.polygons[i].bindings[0] = 0;
        g.polygons[i].bindings[1] = 1 + i;
        g.polygons[i].bindings[2] = 1 + (i + 1) % kTriangles;
    }
    g.materialSlots.Resize(1);
    g.uvs[0].Resize(3 * kTriangles);
    for (uint32_t b = 0; b < 3 * kTriangles; ++b)
    {
        const nVector& p = g.vertices[g.bindings[b]];
        g.uvs[0][b] = tVector2<float>(p.x, p.y);
    }
    for (auto _ : state)
        DeriveTables(g);
}
BENCHMARK(BM_CrowdedHubTables)->Unit(benchmark::kMillisecond);

} // namespace
