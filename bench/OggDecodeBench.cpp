// Loading an Ogg Vorbis sample (nSample::Load: the file read through the
// file system, decoded frame by frame through stb_vorbis's push interface
// straight into a buffer sized from the last page's granule) against
// stb_vorbis_decode_memory on the same bytes, in alternating rounds of one
// run. The input is three minutes of stereo from our tone generator. Goal:
// at most 1.05x stb's own time.
//
// A stream seek to the last second of the same three minutes (the stream
// opened on the bytes, the seek, the first read) against the same whole
// stb_vorbis_decode_memory: what starting a stream late costs against
// decoding what comes before it. Goal: at most 0.05x.

#include <benchmark/benchmark.h>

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

constexpr double kSeconds = 180.0;

struct Input
{
    Input()
    {
        ToneGen::Tone tone;
        tone.sampleRate = 44100;
        tone.channels = 2;
        tone.seconds = kSeconds;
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

bool LoadOurs(Input& input)
{
    nSample sample;
    const bool loaded = sample.Load(input.files, "@bench/long.ogg");
    benchmark::DoNotOptimize(sample.pcm.get());
    return loaded;
}

int LoadTheirs(Input& input)
{
    int channels = 0, rate = 0;
    short* output = nullptr;
    const int frames = stb_vorbis_decode_memory(input.bytes.data(), int(input.bytes.size()), &channels, &rate, &output);
    std::free(output);
    return frames;
}

// Opens a stream on the bytes, seeks to the last second and reads there.
bool SeekOurs(Input& input, std::vector<uint8_t>& buffer)
{
    nOGGStream stream;
    if (!stream.OpenMemory(input.bytes.data(), input.bytes.size(), "long.ogg"))
        return false;
    buffer.resize(size_t(stream.GetBufferSize()));
    return stream.Seek(int32_t(kSeconds * 1000) - 1000) && stream.Read(buffer.data()) > 0;
}

void Ours(benchmark::State& state)
{
    Input& input = Get();
    for (auto _ : state)
        if (!LoadOurs(input))
            state.SkipWithError("load failed");
}

void Theirs(benchmark::State& state)
{
    Input& input = Get();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadTheirs(input));
}

constexpr int kRounds = 9;

// The goal figure: the two loads alternate, each round starting with the
// other side, and the median ratio counts.
void Alternating(benchmark::State& state)
{
    Input& input = Get();
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = zzbench::AlternateRounds(
            kRounds, [&] { return zzbench::Seconds([&] { return LoadOurs(input); }, 1); },
            [&] { return zzbench::Seconds([&] { return LoadTheirs(input); }, 1); });
    state.counters["ratio"] = result.ratio;
    std::printf("\nOgg Vorbis sample load against stb_vorbis_decode_memory, median of %d alternating rounds "
                "(goal: at most 1.05x):\n  %.3fx (%.1f ms vs %.1f ms for %zu bytes)\n",
                kRounds, result.ratio, result.ours * 1e3, result.theirs * 1e3, input.bytes.size());
}

void SeekAlternating(benchmark::State& state)
{
    Input& input = Get();
    std::vector<uint8_t> buffer;
    if (!SeekOurs(input, buffer))
    {
        state.SkipWithError("seek failed");
        return;
    }
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = zzbench::AlternateRounds(
            kRounds, [&] { return zzbench::Seconds([&] { return SeekOurs(input, buffer); }, 10); },
            [&] { return zzbench::Seconds([&] { return LoadTheirs(input); }, 1); });
    state.counters["ratio"] = result.ratio;
    std::printf("\nOgg Vorbis stream seek to the last second against a whole stb_vorbis_decode_memory, median of %d "
                "alternating rounds (goal: at most 0.05x):\n  %.4fx (%.3f ms vs %.1f ms)\n",
                kRounds, result.ratio, result.ours * 1e3, result.theirs * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Get();
    benchmark::RegisterBenchmark("load/ours", Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    benchmark::RegisterBenchmark("load/stb", Theirs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    benchmark::RegisterBenchmark("load/ours_vs_stb", Alternating)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("seek/ours_vs_stb", SeekAlternating)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
