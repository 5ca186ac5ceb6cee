// Loading an Ogg Vorbis sample (nSample::Load: the file read through the
// file system, decoded frame by frame through stb_vorbis's push interface
// straight into a buffer sized from the last page's granule) against
// stb_vorbis_decode_memory on the same bytes, in the same run. The input is
// three minutes of stereo from our tone generator. Goal: at most 1.05x
// stb's own time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchSupport.h"
#include "ToneGen.h"
#include "audio/nOGGStream.h"
#include "audio/nSample.h"
#include "core/Log.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Memory.h"

namespace {

struct Input
{
    Input()
    {
        ToneGen::Tone tone;
        tone.sampleRate = 44100;
        tone.channels = 2;
        tone.seconds = 180.0;
        bytes = ToneGen::MakeOgg(tone, 0.4f);
        memory = new Bv::IO::Memory();
        files.Mount(memory, "@bench/");
        Bv::IO::Handle* file = memory->Open("long.ogg", Bv::IO::OpenWrite);
        file->Write(bytes.data(), int32_t(bytes.size()));
        delete file;
    }
    zzbench::SilentLog log;
    std::vector<uint8_t> bytes;
    Bv::IO::FileSystem files;
    Bv::IO::Memory* memory;
};

Input& Get()
{
    static Input input;
    return input;
}

std::vector<double> g_ours, g_theirs;

void Ours(benchmark::State& state)
{
    Input& input = Get();
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        nSample sample;
        if (!sample.Load(input.files, "@bench/long.ogg"))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(sample.pcm);
        g_ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
}

void Theirs(benchmark::State& state)
{
    Input& input = Get();
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        int channels = 0, rate = 0;
        short* output = nullptr;
        const int frames = stb_vorbis_decode_memory(input.bytes.data(), int(input.bytes.size()), &channels, &rate, &output);
        benchmark::DoNotOptimize(frames);
        std::free(output);
        g_theirs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Get();
    for (int round = 0; round < 3; ++round)
    {
        benchmark::RegisterBenchmark("load/ours", Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
        benchmark::RegisterBenchmark("load/stb", Theirs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double ours = Median(g_ours);
    const double theirs = Median(g_theirs);
    std::printf("\nOgg Vorbis sample load against stb_vorbis_decode_memory, medians (goal: at most 1.05x):\n"
                "  %.3fx (%.1f ms vs %.1f ms for %zu bytes)\n",
                theirs > 0 ? ours / theirs : 0.0, ours, theirs, Get().bytes.size());
    return 0;
}
