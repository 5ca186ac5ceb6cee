// Whole-file loads through the file system (a local driver mounted under a
// prefix) against the plainest C alternative on the same file: fopen, fstat
// for the size, one fread into a fresh buffer, fclose. Both sides read from
// the page cache and allocate a new buffer per load, as a resource load does.
// The ratios (our CPU time / fread's: reading from the page cache is CPU
// work, and CPU time suffers less from a busy machine) print at the end, then
// the goal figures (at most 1.1) from the two sides in alternating rounds.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "TimeKeepingReporter.h"
#include "core/nArray.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"

namespace {

const int64_t kSizes[] = {4 << 10, 64 << 10, 1 << 20, 16 << 20};

// A scratch folder holding one file per size, removed at exit.
struct Files
{
    std::string folder;
    Bv::IO::FileSystem fs;

    Files()
    {
        char pattern[] = "/tmp/zz-fsbench-XXXXXX";
        if (!mkdtemp(pattern))
        {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder = pattern;
        std::mt19937 rng(3);
        for (int64_t size : kSizes)
        {
            std::vector<char> data(static_cast<size_t>(size));
            for (char& c : data)
                c = char(rng());
            FILE* f = std::fopen(Native(size).c_str(), "wb");
            if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0)
            {
                std::perror("writing the test file");
                std::exit(1);
            }
        }
        fs.Mount(new Bv::IO::CFile(folder.c_str()), "@bench/");
    }

    ~Files()
    {
        fs.UnmountAll();
        for (int64_t size : kSizes)
            ::unlink(Native(size).c_str());
        ::rmdir(folder.c_str());
    }

    static std::string Name(int64_t size) { return "file-" + std::to_string(size) + ".bin"; }
    std::string Native(int64_t size) const { return folder + "/" + Name(size); }
    static std::string Virtual(int64_t size) { return "@bench/" + Name(size); }
};

Files& F()
{
    static Files files;
    return files;
}

bool LoadOnce(const std::string& path, int64_t size)
{
    nArray<char> data;
    const bool loaded = F().fs.LoadFile(data, path.c_str(), true) && data.GetCount() == uint64_t(size);
    benchmark::DoNotOptimize(data.GetData());
    return loaded;
}

bool FreadOnce(const std::string& path, int64_t size)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    struct stat info;
    if (!f || fstat(fileno(f), &info) != 0)
    {
        if (f)
            std::fclose(f);
        return false;
    }
    std::unique_ptr<char[]> data(new char[size_t(info.st_size)]);
    const size_t got = std::fread(data.get(), 1, size_t(info.st_size), f);
    std::fclose(f);
    benchmark::DoNotOptimize(data.get());
    return got == size_t(size);
}

void LoadFile(benchmark::State& state)
{
    const std::string path = Files::Virtual(state.range(0));
    for (auto _ : state)
    {
        if (!LoadOnce(path, state.range(0)))
        {
            state.SkipWithError("LoadFile failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Fread(benchmark::State& state)
{
    const std::string path = F().Native(state.range(0));
    for (auto _ : state)
    {
        if (!FreadOnce(path, state.range(0)))
        {
            state.SkipWithError("fread failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// fread into the engine's array type: nArray value-initialises (zeroes) what
// it allocates, an extra pass over large files that fread into a plain
// buffer skips. LoadFile against this one isolates the file system's own
// overhead from the array's.
void FreadIntoArray(benchmark::State& state)
{
    const std::string path = F().Native(state.range(0));
    for (auto _ : state)
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        struct stat info;
        if (!f || fstat(fileno(f), &info) != 0)
        {
            state.SkipWithError("fopen failed");
            return;
        }
        nArray<char> data;
        const bool sized = data.Resize(uint32_t(info.st_size));
        const size_t got = sized ? std::fread(data.GetData(), 1, size_t(info.st_size), f) : 0;
        std::fclose(f);
        if (got != size_t(state.range(0)))
        {
            state.SkipWithError("short read");
            return;
        }
        benchmark::DoNotOptimize(data.GetData());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* bench)
{
    for (int64_t size : kSizes)
        bench->Arg(size);
}

BENCHMARK(LoadFile)->Apply(Sizes);
BENCHMARK(Fread)->Apply(Sizes);
BENCHMARK(FreadIntoArray)->Apply(Sizes);

// Prints the ratios after the table.
class RatioReporter : public TimeKeepingReporter
{
public:
    void PrintRatios() const
    {
        for (const char* other : {"Fread", "FreadIntoArray"})
        {
            std::printf("\nLoadFile / %s, CPU time (goal against Fread: at most 1.1):\n", other);
            for (int64_t size : kSizes)
            {
                double ratio, ours, theirs;
                if (Ratio("LoadFile/" + std::to_string(size), std::string(other) + "/" + std::to_string(size), ratio,
                          ours, theirs))
                    std::printf("  %9lld bytes  %.2fx (%.1f us vs %.1f us)\n", static_cast<long long>(size), ratio,
                                ours / 1000.0, theirs / 1000.0);
            }
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    F();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios();
    // The goal figures: LoadFile and fread alternate in short rounds and the
    // median ratio counts, since separately timed runs this close mostly
    // measure the machine's drift between them.
    std::printf("\nLoadFile / Fread, median of 15 alternating rounds (goal: at most 1.1):\n");
    for (int64_t size : kSizes)
    {
        const std::string ours = Files::Virtual(size), theirs = F().Native(size);
        const int runs = int(std::clamp<int64_t>((32 << 20) / size, 5, 2000));
        const zzbench::RoundsResult result = zzbench::AlternateRounds(
            15, [&] { return zzbench::Seconds([&] { return LoadOnce(ours, size); }, runs); },
            [&] { return zzbench::Seconds([&] { return FreadOnce(theirs, size); }, runs); });
        std::printf("  %9lld bytes  %.2fx (%.1f us vs %.1f us)\n", static_cast<long long>(size), result.ratio,
                    result.ours * 1e6, result.theirs * 1e6);
    }
    return 0;
}
