// MD5 and SHA-1 against OpenSSL's one-shot digests on the same buffers.
// Our benchmarks also time OpenSSL on the same buffer right after their loop
// and report "ratio" = our time / OpenSSL's (below 1 means we are faster).
// OpenSSL is looked up at run time (libcrypto), so the engine never links
// against it; without it only our own numbers are reported.

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "core/MD5.h"
#include "core/SHA1.h"

namespace {

using DigestFn = unsigned char* (*)(const unsigned char*, size_t, unsigned char*);

// Holds OpenSSL's one-shot MD5 and SHA1 entry points, found by name in libcrypto at run time. Each
// pointer stays null when neither library name opens or that symbol is absent. The handle is never
// closed, so found pointers stay valid for the whole run.
struct OpenSSL
{
    DigestFn md5 = nullptr;
    DigestFn sha1 = nullptr;
    OpenSSL()
    {
        // Tries the versioned library name first, then falls back to the unversioned name.
        void* lib = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            lib = dlopen("libcrypto.so", RTLD_NOW | RTLD_LOCAL);
        if (lib)
        {
            md5 = reinterpret_cast<DigestFn>(dlsym(lib, "MD5"));
            sha1 = reinterpret_cast<DigestFn>(dlsym(lib, "SHA1"));
        }
    }
};

// Function-local static: libcrypto is looked up once, on first use, and every later call shares
// that result.
const OpenSSL& Ssl()
{
    static OpenSSL ssl;
    return ssl;
}

// 4 MiB (1 << 22 = 4 194 304 bytes) from a fixed seed, built once. Every run and both sides hash
// the same content, and the largest registered size fits exactly.
const std::vector<uint8_t>& Data()
{
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(1 << 22);
        std::mt19937 rng(1);
        for (uint8_t& b : d)
            b = uint8_t(rng());
        return d;
    }();
    return data;
}

// Wall-clock average per call over runs calls. ReportRatio passes 2 or 200, never zero.
template <class F>
double NanosecondsPerRun(F&& work, int64_t runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < runs; ++i)
        work();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / double(runs);
}

// Times ours and OpenSSL's digest alternately, a few rounds each, so a busy
// machine slows both sides alike.
template <class Ours, class Theirs>
void ReportRatio(benchmark::State& state, size_t n, Ours&& ours, Theirs&& theirs)
{
    // Null when libcrypto or the symbol was not found; no "ratio" counter is set then.
    if (!theirs)
        return;
    // A 4 MiB buffer gets 2 runs per round; the 64- and 4096-byte buffers get 200.
    const int64_t runs = n >= (1u << 20) ? 2 : 200;
    double oursNs = 0, theirsNs = 0;
    // Both sides use the same runs, so the ratio of the summed averages is the ratio of their
    // times.
    for (int round = 0; round < 3; ++round)
    {
        oursNs += NanosecondsPerRun(ours, runs);
        theirsNs += NanosecondsPerRun([&] {
            // 20 bytes holds either digest: 16 for MD5, 20 for SHA-1.
            unsigned char digest[20];
            theirs(Data().data(), n, digest);
            benchmark::DoNotOptimize(digest);
        }, runs);
    }
    // For example, 300 ns ours against 250 ns OpenSSL gives 1.2. A zero OpenSSL time gives 0
    // instead of dividing by zero.
    state.counters["ratio"] = theirsNs > 0 ? oursNs / theirsNs : 0;
}

void OurMD5(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    uint8_t digest[16];
    for (auto _ : state)
    {
        MD5Context c;
        MD5Init(&c);
        MD5Update(&c, Data().data(), n);
        MD5Final(&c, digest);
        benchmark::DoNotOptimize(digest);
    }
    // Called after the timed loop ends, so these extra rounds stay out of the library's
    // per-iteration timing.
    ReportRatio(state, n, [&] {
        MD5Context c;
        MD5Init(&c);
        MD5Update(&c, Data().data(), n);
        MD5Final(&c, digest);
        benchmark::DoNotOptimize(digest);
    }, Ssl().md5);
    // Gives the library the byte count it needs to report throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void OpenSSLMD5(benchmark::State& state)
{
    // Without the symbol, this size is reported as skipped rather than timed.
    if (!Ssl().md5)
    {
        state.SkipWithError("libcrypto not available");
        return;
    }
    const size_t n = size_t(state.range(0));
    unsigned char digest[16];
    for (auto _ : state)
    {
        Ssl().md5(Data().data(), n, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void OurSHA1(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    uint8_t digest[20];
    for (auto _ : state)
    {
        SHA1(Data().data(), n, digest);
        benchmark::DoNotOptimize(digest);
    }
    ReportRatio(state, n, [&] {
        SHA1(Data().data(), n, digest);
        benchmark::DoNotOptimize(digest);
    }, Ssl().sha1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void OpenSSLSHA1(benchmark::State& state)
{
    if (!Ssl().sha1)
    {
        state.SkipWithError("libcrypto not available");
        return;
    }
    const size_t n = size_t(state.range(0));
    unsigned char digest[20];
    for (auto _ : state)
    {
        Ssl().sha1(Data().data(), n, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

} // namespace

// Each digest is run at three sizes: 64 bytes, 4096 bytes and the whole 4 MiB buffer.
BENCHMARK(OurMD5)->Arg(64)->Arg(4096)->Arg(1 << 22);
BENCHMARK(OpenSSLMD5)->Arg(64)->Arg(4096)->Arg(1 << 22);
BENCHMARK(OurSHA1)->Arg(64)->Arg(4096)->Arg(1 << 22);
BENCHMARK(OpenSSLSHA1)->Arg(64)->Arg(4096)->Arg(1 << 22);
