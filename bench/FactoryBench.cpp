// The renderer resource cache at 10 000 entries: loading every texture by
// path, then looking each one up again, against a std::unordered_map of the
// same keys. "x_map" is the cache lookup over the map lookup (goal: 2 or
// less); the cache also normalises each path it is given.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchSupport.h"
#include "core/Log.h"
#include "core/nArray.h"
#include "core/nSharedPtr.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "platform/io/Memory.h"
#include "resources/PictureCodec.h"
#include "resources/ResourceServices.h"
#include "video/nCachedRendererResourceFactory.h"
#include "video/testing/nRecordingRenderer.h"

namespace {

// Sets both the number of distinct paths written and the cache size the load benchmark expects.
constexpr int kResourceCount = 10000;

// 2 x 2 opaque grey, uncompressed 32-bit TGA.
std::string SmallTga()
{
    // A zero-filled 18-byte header with a few fields set. Four 4-byte pixels are appended, giving
    // 34 bytes in all.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 8;
    for (int i = 0; i < 4; ++i)
        tga += std::string("\x80\x80\x80\xff", 4);
    return tga;
}

// An in-memory file system holding kResourceCount copies of the same small TGA under distinct
// paths, installed for file access and resource loading.
struct World
{
    World()
    {
        memory = new Bv::IO::Memory();
        // Every path below starts with this mount prefix, so loads resolve into the in-memory
        // store.
        fileSystem.Mount(memory, "@bench/");
        Bv::IO::FileSystemAccess::Install(&fileSystem);
        InstallResourceServices(&fileSystem);
        const std::string tga = SmallTga();
        // SaveFile takes an nArray, so the string's bytes are copied into one.
        nArray<char> data(uint32_t(tga.size()));
        for (size_t i = 0; i < tga.size(); ++i)
            data[uint32_t(i)] = tga[i];
        for (int i = 0; i < kResourceCount; ++i)
        {
            // Paths run from texture_0 to texture_9999. Because they are distinct, the cache
            // should end with exactly kResourceCount entries.
            paths.push_back("@bench/maps/texture_" + std::to_string(i) + ".tga");
            fileSystem.SaveFile(data, paths.back().c_str());
        }
    }
    // Undoes the global installs, codecs and services first, before the file system they point at
    // is unmounted.
    ~World()
    {
        UnregisterPictureCodecs();
        InstallResourceServices(nullptr);
        Bv::IO::FileSystemAccess::Install(nullptr);
        fileSystem.UnmountAll();
    }

    zzbench::SilentLog log;
    Bv::IO::FileSystem fileSystem;
    nSharedPtr<Bv::IO::Memory> memory;
    std::vector<std::string> paths;
};

// Built once on first use and shared by both benchmarks, so the 10 000 files are written only once
// per process.
World& GetWorld()
{
    static World world;
    return world;
}

void BM_LoadTenThousand(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
    {
        // A fresh renderer and factory on each iteration, so every load misses the cache.
        nRecordingRenderer renderer;
        nCachedRendererResourceFactory factory(&renderer);
        for (const std::string& path : world.paths)
            benchmark::DoNotOptimize(factory.LoadTexture(path.c_str(), false, nullptr));
        // Catches loads that failed or paths that the cache merged into one entry.
        if (factory.GetCount() != kResourceCount)
            state.SkipWithError("not every texture was cached");
    }
    // kIsRate divides the load count by elapsed seconds. kInvert turns that into seconds per load.
    state.counters["us_per_load"] =
        benchmark::Counter(double(kResourceCount) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadTenThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LookupAgainstUnorderedMap(benchmark::State& state)
{
    World& world = GetWorld();
    nRecordingRenderer renderer;
    nCachedRendererResourceFactory factory(&renderer);
    // Filled from the same factory, so every LoadTexture in the timed loop hits the cache.
    std::unordered_map<std::string, nRenderTexture*> map;
    for (const std::string& path : world.paths)
        map.emplace(path, factory.LoadTexture(path.c_str(), false, nullptr));

    double cacheSeconds = 0.0;
    double mapSeconds = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        auto start = Clock::now();
        for (const std::string& path : world.paths)
            benchmark::DoNotOptimize(factory.LoadTexture(path.c_str(), false, nullptr));
        auto middle = Clock::now();
        for (const std::string& path : world.paths)
            benchmark::DoNotOptimize(map.find(path.c_str()));
        auto end = Clock::now();
        cacheSeconds += std::chrono::duration<double>(middle - start).count();
        mapSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double lookups = double(kResourceCount) * double(state.iterations());
    state.counters["cache_ns"] = cacheSeconds * 1e9 / lookups;
    state.counters["map_ns"] = mapSeconds * 1e9 / lookups;
    // For example, 60 ns per cache lookup against 30 ns per map lookup gives 2.0.
    state.counters["x_map"] = mapSeconds > 0.0 ? cacheSeconds / mapSeconds : 0.0;
}
BENCHMARK(BM_LookupAgainstUnorderedMap)->Unit(benchmark::kMillisecond);

} // namespace
