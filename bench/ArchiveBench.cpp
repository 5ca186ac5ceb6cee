// Reads every entry of a large archive through the archive driver and
// compares it with plain zlib uncompress of the same streams and with a raw
// read of the same bytes. Prints driver / zlib and driver / raw ratios, and
// the goal figure (at most 1.1x zlib) from alternating rounds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "BenchSupport.h"
#include "core/Log.h"
#include "platform/ArchiveFile.h"
#include "platform/io/Archive.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Memory.h"

namespace {

constexpr int kEntries = 48;
constexpr int kEntrySize = 256 * 1024;

std::string MakeContent(bool compressible, int seed)
{
    std::mt19937 random{uint32_t(seed)};
    std::string out(kEntrySize, '\0');
    if (compressible)
    {
        static const char* words[] = {"vertex ", "normal ", "<Material=", "0.500000 ", "\n", "texture ", "1.0 "};
        size_t at = 0;
        while (at < out.size())
        {
            const char* word = words[random() % 7];
            for (const char* c = word; *c && at < out.size(); ++c)
                out[at++] = *c;
        }
    }
    else
    {
        for (char& c : out)
            c = char(random());
    }
    return out;
}

// One archive per kind of content, in memory, with the same data kept aside
// as zlib streams and raw bytes.
struct Corpus
{
    explicit Corpus(bool compressible)
    {
        memory = new Bv::IO::Memory();
        fs.Mount(memory, "@mem/");
        Bv::ArchiveFile writer(&fs);
        writer.Create("@mem/big.bva");
        for (int i = 0; i < kEntries; ++i)
        {
            names.push_back("entry" + std::to_string(i));
            raw.push_back(MakeContent(compressible, i));
            writer.AddEntry(names.back().c_str(), raw.back().data(), int32_t(raw.back().size()), 6);
            uLongf size = compressBound(uLong(kEntrySize));
            std::string packed(size, '\0');
            compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.back().data()),
                      uLong(kEntrySize), 6);
            packed.resize(size);
            streams.push_back(packed);
        }
        writer.Close();
        for (int i = 0; i < kEntries; ++i)
        {
            Bv::IO::Handle* out = fs.Open(("@mem/raw" + std::to_string(i)).c_str(), Bv::IO::OpenWrite);
            out->Write(raw[size_t(i)].data(), kEntrySize);
            delete out;
        }
        driver = new Bv::IO::Archive("@mem/big.bva", &fs);
        fs.Mount(driver, "@a/");
    }
    zzbench::SilentLog log;
    Bv::IO::FileSystem fs;
    Bv::IO::Memory* memory;
    Bv::IO::Archive* driver;
    std::vector<std::string> names, raw, streams;
};

Corpus& Get(bool compressible)
{
    static Corpus text(true);
    static Corpus noise(false);
    return compressible ? text : noise;
}

// Median ratios of the alternating rounds, by content kind.
std::map<std::string, double>& AlternatingRatios()
{
    static std::map<std::string, double> ratios;
    return ratios;
}

// Nanoseconds per pass over all entries, by benchmark, for the ratio table.
std::map<std::string, double>& Timings()
{
    static std::map<std::string, double> timings;
    return timings;
}

template <class Pass>
void Measure(benchmark::State& state, const std::string& name, Pass pass)
{
    double total = 0;
    int64_t passes = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        pass();
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        ++passes;
    }
    state.SetBytesProcessed(passes * int64_t(kEntries) * kEntrySize);
    if (passes)
        Timings()[name] = total / double(passes);
}

void DriverPass(Corpus& corpus, std::vector<char>& buffer)
{
    for (const std::string& name : corpus.names)
    {
        Bv::IO::Handle* handle = corpus.fs.Open(("@a/" + name).c_str(), Bv::IO::OpenRead);
        handle->Read(buffer.data(), kEntrySize);
        delete handle;
        benchmark::DoNotOptimize(buffer.data());
    }
}

void ZlibPass(Corpus& corpus, std::vector<char>& buffer)
{
    for (const std::string& stream : corpus.streams)
    {
        // A fresh buffer per entry, as a loader would need.
        std::vector<Bytef> out(kEntrySize);
        uLongf size = kEntrySize;
        uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(stream.data()), uLong(stream.size()));
        std::memcpy(buffer.data(), out.data(), kEntrySize);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void Driver(benchmark::State& state)
{
    Corpus& corpus = Get(state.range(0) != 0);
    std::vector<char> buffer(kEntrySize);
    Measure(state, std::string("driver/") + (state.range(0) ? "text" : "noise"), [&] { DriverPass(corpus, buffer); });
}

void PlainZlib(benchmark::State& state)
{
    Corpus& corpus = Get(state.range(0) != 0);
    std::vector<char> buffer(kEntrySize);
    Measure(state, std::string("zlib/") + (state.range(0) ? "text" : "noise"), [&] { ZlibPass(corpus, buffer); });
}

// The goal figure: driver and zlib in alternating rounds, median ratio kept,
// since two separately timed runs this close mostly measure the machine's
// drift between them.
void DriverAgainstZlib(benchmark::State& state)
{
    Corpus& corpus = Get(state.range(0) != 0);
    std::vector<char> buffer(kEntrySize);
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = zzbench::AlternateRounds(
            15, [&] { return zzbench::Seconds([&] { DriverPass(corpus, buffer); }, 3); },
            [&] { return zzbench::Seconds([&] { ZlibPass(corpus, buffer); }, 3); });
    state.counters["ratio"] = result.ratio;
    AlternatingRatios()[state.range(0) ? "text" : "noise"] = result.ratio;
}

void RawRead(benchmark::State& state)
{
    Corpus& corpus = Get(state.range(0) != 0);
    std::vector<char> buffer(kEntrySize);
    Measure(state, std::string("raw/") + (state.range(0) ? "text" : "noise"), [&] {
        for (int i = 0; i < kEntries; ++i)
        {
            Bv::IO::Handle* handle = corpus.fs.Open(("@mem/raw" + std::to_string(i)).c_str(), Bv::IO::OpenRead);
            handle->Read(buffer.data(), kEntrySize);
            delete handle;
            benchmark::DoNotOptimize(buffer.data());
        }
    });
}

struct RatioPrinter
{
    // The table must outlive the printer: build it first.
    RatioPrinter()
    {
        Timings();
        AlternatingRatios();
    }
    ~RatioPrinter()
    {
        auto& t = Timings();
        for (const char* kind : {"text", "noise"})
        {
            const std::string k = kind;
            if (t.count("driver/" + k) && t.count("zlib/" + k) && t.count("raw/" + k))
                std::printf("archive %-5s: driver / zlib uncompress = %.2fx, driver / raw read = %.2fx\n", kind,
                            t["driver/" + k] / t["zlib/" + k], t["driver/" + k] / t["raw/" + k]);
        }
        for (const auto& [kind, ratio] : AlternatingRatios())
            std::printf("archive %-5s: driver / zlib uncompress, median of alternating rounds = %.2fx (goal 1.1x)\n",
                        kind.c_str(), ratio);
    }
} printer;

} // namespace

BENCHMARK(Driver)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainZlib)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(RawRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(DriverAgainstZlib)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
