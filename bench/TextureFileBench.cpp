// An uncompressed DDS texture from its file to its upload plan, the device
// stubbed (the surfaces are handed to a function that only looks at them),
// against a plain memcpy of the same payload: a 1024 x 1024 A8R8G8B8 file
// with its 11 levels, 5.6 MB. Rounds alternate; the ratio is taken between
// the medians (goal: ours at most 1.5x).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/video/TextureFileBytes.h"
#include "video/nTextureFilePlan.h"

#include "RenderBenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kSide = 1024;
constexpr uint32_t kLevels = 11;
constexpr int kLoads = 8;
constexpr int kRounds = 31;

// What the device would be handed: every surface's bytes.
void StubUpload(const nTexturePlan& plan, const uint8_t* file)
{
    for (const nTextureSurface& surface : plan.surfaces)
    {
        const uint8_t* data = file + surface.offset;
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(surface.size);
    }
    benchmark::ClobberMemory();
}

void BM_TextureFile(benchmark::State& state)
{
    uint64_t payloadSize = 0;
    for (uint32_t level = 0, side = kSide; level < kLevels; ++level, side = std::max(side / 2, 1u))
        payloadSize += uint64_t(side) * side * 4;
    const texfile::Bytes payload = texfile::Sequence(size_t(payloadSize));
    const texfile::Bytes header = texfile::Dds(kSide, kSide, 0x4, 21, 0, {}, kLevels);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zz_bench_texture.dds";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), long(header.size()));
    out.write(reinterpret_cast<const char*>(payload.data()), long(payload.size()));
    out.close();

    renderbench::SilentLog log;
    std::vector<double> ours;
    std::vector<double> copies;
    std::vector<uint8_t> destination(payload.size());
    bool accepted = true;
    for (auto _ : state)
    {
        for (int round = 0; round < kRounds; ++round)
        {
            auto start = Clock::now();
            for (int load = 0; load < kLoads; ++load)
            {
                nTextureFileBytes bytes;
                nTexturePlan plan;
                accepted = ReadTextureFileBytes(path.string().c_str(), bytes) &&
                           ReadDDSPlan(bytes.data(), bytes.size(), "bench", 16384, plan) ==
                               nTextureFileResult::Accepted &&
                           accepted;
                StubUpload(plan, bytes.data());
            }
            ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kLoads);

            start = Clock::now();
            for (int load = 0; load < kLoads; ++load)
            {
                std::memcpy(destination.data(), payload.data(), payload.size());
                benchmark::ClobberMemory();
            }
            copies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kLoads);
        }
    }
    std::filesystem::remove(path);
    const double ratio = renderbench::Median(ours) / renderbench::Median(copies);
    std::printf("DDS file to upload plan: %.3f ms, memcpy of the payload %.3f ms, ours/theirs %.2f (goal <= 1.5)%s\n",
                renderbench::Median(ours), renderbench::Median(copies), ratio,
                accepted ? "" : " - THE FILE WAS NOT ACCEPTED");
    state.counters["ratio"] = ratio;
}

BENCHMARK(BM_TextureFile)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
