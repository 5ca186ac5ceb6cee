// Building and searching names: nString in an nList against std::string in
// std::unordered_map, on the same generated resource paths. Each of our
// benchmarks also times the standard-library version of the same work and
// reports the ratio (ours / std; below 1 means we are faster).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/nList.h"
#include "core/nString.h"

namespace {

// Paths shaped like the engine's resource names; the lookup keys mix hits
// with misses that share long prefixes.
struct Data
{
    // Names cycle over 17 groups with item number i * 7, so i = 3 gives
    // "@core/materials/group03/item_00021.nmm". The item numbers differ, so every name is
    // distinct.
    explicit Data(int count)
    {
        char buffer[96];
        for (int i = 0; i < count; ++i)
        {
            std::snprintf(buffer, sizeof(buffer), "@core/materials/group%02d/item_%05d.nmm", i % 17, i * 7);
            names.emplace_back(buffer);
        }
        for (int i = 0; i < count; ++i)
        {
            // Multiplying by 7919 scatters the picks across the names. Every fourth key (i % 4 ==
            // 3) gets an "x" appended, so it misses while sharing the whole name as a prefix. For
            // count 16 and i = 3: 23757 % 16 = 13, giving names[13] + "x".
            int pick = (i * 7919) % count;
            keys.push_back(i % 4 == 3 ? names[size_t(pick)] + "x" : names[size_t(pick)]);
        }
    }
    std::vector<std::string> names;
    std::vector<std::string> keys;
};

// Mean nanoseconds per call over runs back-to-back calls; runs must be positive.
template <class F>
double NanosecondsPerRun(F&& work, int64_t runs)
{
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < runs; ++i)
        work();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / double(runs);
}

void ReportRatio(benchmark::State& state, double ours, double theirs)
{
    state.counters["ours_ns"] = ours;
    state.counters["std_ns"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

// Building: texts concatenated from pieces, then stored in the container.
size_t BuildOurs(const Data& data)
{
    nList<nString> list;
    for (const std::string& name : data.names)
    {
        nString text("@core/");
        // Skipping the six characters of "@core/" makes the text by concatenation and still ends
        // equal to name.
        text += name.c_str() + 6;
        list.InsertAfter(text, nullptr);
    }
    return list.GetCount();
}

size_t BuildStd(const Data& data)
{
    std::unordered_map<std::string, int> map;
    int index = 0;
    for (const std::string& name : data.names)
    {
        std::string text("@core/");
        text += name.c_str() + 6;
        // The names are distinct, so no emplace is dropped and size() equals the name count.
        map.emplace(std::move(text), index++);
    }
    return map.size();
}

void BM_BuildNList(benchmark::State& state)
{
    Data data(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildOurs(data));
    // After the library's loop, both sides are timed back to back over the same number of runs,
    // capped at 50 and fewer if the library ran fewer iterations.
    int64_t runs = state.iterations() < 50 ? state.iterations() : 50;
    double ours = NanosecondsPerRun([&] { benchmark::DoNotOptimize(BuildOurs(data)); }, runs);
    double theirs = NanosecondsPerRun([&] { benchmark::DoNotOptimize(BuildStd(data)); }, runs);
    ReportRatio(state, ours, theirs);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildStdUnorderedMap(benchmark::State& state)
{
    Data data(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildStd(data));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Searching: the list compares cached hashes first, the map hashes the key.
struct Searches
{
    explicit Searches(const Data& data)
    {
        int index = 0;
        for (const std::string& name : data.names)
        {
            list.InsertAfter(nString(name.c_str()), nullptr);
            map.emplace(name, index++);
        }
        for (const std::string& key : data.keys)
        {
            ourKeys.emplace_back(key.c_str());
            stdKeys.push_back(key);
        }
    }
    int SearchOurs()
    {
        int found = 0;
        for (const nString& key : ourKeys)
            found += list.Find(key) != nullptr;
        return found;
    }
    int SearchStd()
    {
        int found = 0;
        for (const std::string& key : stdKeys)
            found += map.find(key) != map.end();
        return found;
    }
    nList<nString> list;
    std::unordered_map<std::string, int> map;
    std::vector<nString> ourKeys;
    std::vector<std::string> stdKeys;
};

void BM_SearchNList(benchmark::State& state)
{
    Data data(int(state.range(0)));
    Searches searches(data);
    // Checked once before timing: the hit counts must match. For 16 keys, the four with "x" miss,
    // so both sides find 12.
    if (searches.SearchOurs() != searches.SearchStd())
        state.SkipWithError("the two searches disagree");
    for (auto _ : state)
        benchmark::DoNotOptimize(searches.SearchOurs());
    // The same back-to-back timing as in the build benchmark, capped at 20 runs.
    int64_t runs = state.iterations() < 20 ? state.iterations() : 20;
    double ours = NanosecondsPerRun([&] { benchmark::DoNotOptimize(searches.SearchOurs()); }, runs);
    double theirs = NanosecondsPerRun([&] { benchmark::DoNotOptimize(searches.SearchStd()); }, runs);
    ReportRatio(state, ours, theirs);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SearchStdUnorderedMap(benchmark::State& state)
{
    Data data(int(state.range(0)));
    Searches searches(data);
    for (auto _ : state)
        benchmark::DoNotOptimize(searches.SearchStd());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_BuildNList)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_BuildStdUnorderedMap)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_SearchNList)->Arg(16)->Arg(256)->Arg(1024);
BENCHMARK(BM_SearchStdUnorderedMap)->Arg(16)->Arg(256)->Arg(1024);
