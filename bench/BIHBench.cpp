// The geometry BIH against Embree 3 on the same 1M-triangle mesh, one thread
// each: the build, and the closest hits of the same rays, cross-checked.
// Goal: our time per ray at most 3 times Embree's; the build ratio is shown.

#include <cmath>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include "../tests/raytracer/RaytracerFixtures.h"
#include "BenchSupport.h"
#include "raytracer/nGeometryBIH.h"
#include "raytracer/nRayHit.h"

namespace {

// 708 vertices a side make 707 cells a side, two triangles per cell, on 708² = 501,264 vertices.
constexpr int kSide = 708; // 2 × 707² ≈ 1M triangles
constexpr int kRays = 50000;
// An odd count, so Median's values[size / 2] picks the true middle round: index 20 of 41.
constexpr int kRounds = 41;
// The rays are split into 5 slices of 50,000 / 5 = 10,000; per-ray figures divide a round's median
// seconds by that slice size.
constexpr int kSlices = 5;

// A rippled height field of triangles: coherent like a real mesh, with
// depth for the rays to work through.
nGeometry* MakeTerrain()
{
    // Vertices go row by row, so vertex (x, y) has index y * kSide + x. Plane coordinates run from
    // 0 to just under 100, and heights stay within ±3.
    std::vector<nVector> v;
    v.reserve(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const float fx = float(x) / kSide * 100.0f, fy = float(y) / kSide * 100.0f;
            v.push_back(nVector(fx, fy, 3.0f * std::sin(fx * 0.7f) * std::cos(fy * 0.5f)));
        }
    std::vector<std::vector<uint32_t>> polys;
    polys.reserve(size_t(kSide - 1) * (kSide - 1) * 2);
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x)
        {
            // a is the cell's corner, b its right neighbour, d the one a row up and c the diagonal
            // one. For x = y = 0 these are 0, 1, 709 and 708, and each cell splits along the a–c
            // diagonal.
            const uint32_t a = uint32_t(y * kSide + x), b = a + 1, c = a + kSide + 1, d = a + kSide;
            polys.push_back({a, b, c});
            polys.push_back({a, c, d});
        }
    return raytests::MakeMesh(v, polys);
}

struct Ray
{
    nVector origin, direction;
};

// The fixed seed gives the same rays to both sides on every run. Each ray starts at height 20,
// well above the ±3 terrain, and aims at a point on z = 0 in the same square, so most rays come
// down onto the field at an angle.
std::vector<Ray> MakeRays()
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 100.0f), s(-1.0f, 1.0f);
    std::vector<Ray> rays;
    for (int i = 0; i < kRays; ++i)
    {
        const nVector origin(u(rng), u(rng), 20.0f);
        const nVector target(u(rng), u(rng), 0.0f);
        rays.push_back({origin, (target - origin).Normalize()});
    }
    return rays;
}

// Build must run before Trace; the destructor releases only the handles Build created.
struct EmbreeScene
{
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    void Build(const nGeometry& g)
    {
        // One thread, so Embree's build and trace match ours.
        device = rtcNewDevice("threads=1");
        scene = rtcNewScene(device);
        RTCGeometry mesh = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Vertices are copied into an Embree-owned buffer of three floats each, stride 12 bytes.
        float* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), g.vertices.GetCount()));
        for (uint32_t i = 0; i < g.vertices.GetCount(); ++i)
        {
            vertices[3 * i] = g.vertices[i].x;
            vertices[3 * i + 1] = g.vertices[i].y;
            vertices[3 * i + 2] = g.vertices[i].z;
        }
        // Three indices per triangle, taken from each polygon's bindings as MakeTerrain laid them
        // out.
        unsigned* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), g.polygons.GetCount()));
        for (uint32_t i = 0; i < g.polygons.GetCount(); ++i)
            for (int k = 0; k < 3; ++k)
                indices[3 * i + k] = g.polygons[i].bindings[k];
        rtcCommitGeometry(mesh);
        rtcAttachGeometry(scene, mesh);
        // The scene holds its own reference after the attach, so the local handle can be released
        // here.
        rtcReleaseGeometry(mesh);
        // Committing the scene builds Embree's hierarchy, which is the work the build timing
        // counts.
        rtcCommitScene(scene);
    }
    ~EmbreeScene()
    {
        if (scene)
            rtcReleaseScene(scene);
        if (device)
            rtcReleaseDevice(device);
    }
    // Returns the distance to the closest hit, or -1 on a miss; primitive receives the hit's
    // primID.
    float Trace(const Ray& ray, unsigned& primitive) const
    {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit rh{};
        rh.ray.org_x = ray.origin.x;
        rh.ray.org_y = ray.origin.y;
        rh.ray.org_z = ray.origin.z;
        rh.ray.dir_x = ray.direction.x;
        rh.ray.dir_y = ray.direction.y;
        rh.ray.dir_z = ray.direction.z;
        rh.ray.tnear = 0.0f;
        rh.ray.tfar = INFINITY;
        rh.ray.mask = ~0u;
        // Starts invalid so that a miss can be told from a hit after the call.
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &rh);
        primitive = rh.hit.primID;
        return rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? -1.0f : rh.ray.tfar;
    }
};

void BM_BIHAgainstEmbree(benchmark::State& state)
{
    // Keeps log lines off the console while the benchmark runs.
    zzbench::SilentLog quiet;
    raytests::MemoryFactory factory;
    // Embree sees both sides: so does ours.
    factory.AddMaterial("m")->renderFlags = nRenderFlagDoubleSided;
    nSharedPtr<nGeometry> mesh(MakeTerrain());
    const std::vector<Ray> rays = MakeRays();
    for (auto _ : state)
    {
        nGeometryBIH tree;
        // The build is timed once. The lambda returns Build's result so that Seconds hands it to
        // DoNotOptimize.
        const double oursBuild = zzbench::Seconds([&] { return tree.Build(&factory, mesh.Get()); }, 1);
        EmbreeScene embree;
        // The scene object is made outside the timing, but device creation happens inside Build,
        // so it counts in Embree's build time.
        const double theirsBuild = zzbench::Seconds([&] { embree.Build(*mesh.Get()); }, 1);

        // An untimed pass records each side's hit distance, -1 for a miss, for the cross-check
        // below. It also sums the BIH's visited count for the triangles-tested figure.
        std::vector<float> oursT(rays.size()), theirsT(rays.size());
        uint64_t tested = 0;
        for (size_t i = 0; i < rays.size(); ++i)
        {
            nRayHit hit;
            tree.Intersect(hit, rays[i].origin, rays[i].direction, 0.0f);
            tested += hit.visited;
            oursT[i] = hit.found ? hit.t : -1.0f;
            unsigned primitive = 0;
            theirsT[i] = embree.Trace(rays[i], primitive);
        }
        // Many short rounds over slices of the rays: on a shared machine the
        // load changes within a second, and a few long rounds keep its
        // swings in the ratio. Each side counts its own rounds, so both trace
        // the same slice in a round whichever goes first.
        int oursRounds = 0, theirsRounds = 0;
        // Post-increments the caller's counter. For example, round 7 gives 7 % 5 = 2, so the slice
        // is [20,000, 30,000).
        const auto slice = [&](int& rounds) {
            const size_t size = rays.size() / kSlices, first = size_t(rounds++ % kSlices) * size;
            return std::make_pair(first, first + size);
        };
        const zzbench::RoundsResult trace = zzbench::AlternateRounds(
            kRounds,
            [&] {
                const std::pair<size_t, size_t> range = slice(oursRounds);
                return zzbench::Seconds(
                    [&] {
                        float sum = 0.0f;
                        for (size_t i = range.first; i < range.second; ++i)
                        {
                            nRayHit hit;
                            tree.Intersect(hit, rays[i].origin, rays[i].direction, 0.0f);
                            // The sum is returned so Seconds passes it to DoNotOptimize and the
                            // loop is not dropped.
                            sum += hit.t;
                        }
                        return sum;
                    },
                    1);
            },
            [&] {
                const std::pair<size_t, size_t> range = slice(theirsRounds);
                return zzbench::Seconds(
                    [&] {
                        float sum = 0.0f;
                        unsigned primitive = 0;
                        for (size_t i = range.first; i < range.second; ++i)
                            sum += embree.Trace(rays[i], primitive);
                        return sum;
                    },
                    1);
            });
        // A ray counts as a disagreement when only one side misses, or when the distances differ
        // by more than 1e-3 × (1 + |t|). For t = 20 that tolerance is 0.021.
        int disagree = 0;
        for (size_t i = 0; i < rays.size(); ++i)
            disagree += (oursT[i] < 0.0f) != (theirsT[i] < 0.0f) ||
                        std::fabs(oursT[i] - theirsT[i]) > 1e-3f * (1.0f + std::fabs(theirsT[i]));
        state.counters["triangles"] = double(mesh->polygons.GetCount());
        state.counters["build_ratio"] = theirsBuild > 0.0 ? oursBuild / theirsBuild : 0.0;
        state.counters["ours_build_ms"] = oursBuild * 1e3;
        state.counters["embree_build_ms"] = theirsBuild * 1e3;
        state.counters["per_ray_ratio"] = trace.ratio;
        // Median round seconds over 10,000 rays, in nanoseconds: for example, 0.005 s gives 500 ns
        // per ray.
        state.counters["ours_ns_per_ray"] = trace.ours / double(rays.size() / kSlices) * 1e9;
        state.counters["embree_ns_per_ray"] = trace.theirs / double(rays.size() / kSlices) * 1e9;
        state.counters["disagreements"] = disagree;
        state.counters["triangles_tested_per_ray"] = double(tested) / double(rays.size());
        state.counters["leaves"] = tree.GetLeafCount();
        state.counters["deepest_leaf"] = tree.GetDeepestLeaf();
        // Met when the median ratio is at most 3 and at most one ray in a thousand disagrees: 50
        // of 50,000.
        state.counters["goal_met"] = trace.ratio <= 3.0 && disagree <= int(rays.size() / 1000) ? 1.0 : 0.0;
    }
}
// A single iteration, because the body does its own repeating through the alternating rounds.
BENCHMARK(BM_BIHAgainstEmbree)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
