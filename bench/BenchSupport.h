#pragma once
// What every benchmark may share: a log that keeps report lines off the
// console while it lives, and the mean time of a body over repeated runs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <type_traits>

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

} // namespace zzbench
