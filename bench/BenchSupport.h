#pragma once
// What every benchmark may share: a log that keeps report lines off the
// console while it lives, the mean time of a body over repeated runs, and
// two sides timed in alternating rounds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <vector>

#include "core/Log.h"

namespace zzbench {

// The current log while it lives: lines are assembled as in a run, and
// dropped, so the console stays out of the measured loops.
class SilentLog : public Bv::Log
{
public:
    SilentLog() { Bv::Log::SetCurrent(this); }
    ~SilentLog() override { Bv::Log::SetCurrent(nullptr); }
    SilentLog(const SilentLog&) = delete;
    SilentLog& operator=(const SilentLog&) = delete;
    void Output(const char*, int8_t) override {}
};

// Seconds per run of body; a result it returns is kept from the optimiser.
template <class Body>
double Seconds(Body body, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
    {
        if constexpr (std::is_void_v<decltype(body())>)
            body();
        else
            benchmark::DoNotOptimize(body());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct RoundsResult
{
    double ratio = 0.0;  // median of the rounds' ours / theirs
    double ours = 0.0;   // median seconds of a round of ours
    double theirs = 0.0; // and of theirs
};

// Runs the two sides in alternating rounds, each round starting with the
// other side, and keeps the medians: a goal close to 1 is lost in the drift
// between two separately timed runs on a shared machine. Each side returns
// the seconds its round took.
template <class Ours, class Theirs>
RoundsResult AlternateRounds(int rounds, Ours ours, Theirs theirs)
{
    std::vector<double> ratios, oursTimes, theirsTimes;
    for (int round = 0; round < rounds; ++round)
    {
        double a = 0.0, b = 0.0;
        if (round % 2 == 0)
        {
            a = ours();
            b = theirs();
        }
        else
        {
            b = theirs();
            a = ours();
        }
        oursTimes.push_back(a);
        theirsTimes.push_back(b);
        ratios.push_back(b > 0.0 ? a / b : 0.0);
    }
    return {Median(ratios), Median(oursTimes), Median(theirsTimes)};
}

} // namespace zzbench
