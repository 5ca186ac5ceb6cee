/*
 * Gives core code its clock through one provider pointer held atomically, falling back to a
 * default that is created once and never destroyed. The default measures CLOCK_MONOTONIC minus the
 * reading taken at process start, which is stored in a function-local static and forced early by a
 * global, so every caller sees the same start. Install swaps the pointer and returns the previous
 * provider, or the default when none was set, so the caller can restore it later.
 */
#include "core/TimeSource.h"

#include <atomic>
#include <ctime>

namespace Bv {

namespace {

int64_t ReadMonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t ProcessStartNanoseconds()
{
    static const int64_t start = ReadMonotonicNanoseconds();
    return start;
}

// Marks the process start while the program loads, before main runs.
const int64_t g_startMark = ProcessStartNanoseconds();

std::atomic<TimeSource::Provider*> g_provider{nullptr};

TimeSource::Provider* DefaultInstance()
{
    // Never destroyed: globals torn down at exit may still read the time.
    static TimeSource::Provider* instance = new TimeSource::DefaultProvider();
    return instance;
}

} // namespace

int64_t TimeSource::DefaultProvider::GetTicks()
{
    // One tick is 1,000,000,000 / 10,000 = 100,000 ns; for example, 2,500,000 ns elapsed gives 25
    // ticks.
    return (ReadMonotonicNanoseconds() - ProcessStartNanoseconds()) / (1000000000 / kTickFrequency);
}

Time& TimeSource::DefaultProvider::GetTime(Time& out)
{
    const int64_t elapsed = ReadMonotonicNanoseconds() - ProcessStartNanoseconds();
    // Elapsed is never negative on a monotonic clock, so both fields come out non-negative with
    // nanoseconds already below 1,000,000,000.
    out.seconds = int32_t(elapsed / 1000000000);
    out.nanoseconds = int32_t(elapsed % 1000000000);
    return out;
}

int64_t TimeSource::GetMonotonicNanoseconds()
{
    return ReadMonotonicNanoseconds();
}

int64_t TimeSource::GetProcessStartNanoseconds()
{
    return ProcessStartNanoseconds();
}

TimeSource::Provider* TimeSource::Install(Provider* provider)
{
    (void)g_startMark;
    Provider* previous = g_provider.exchange(provider, std::memory_order_acq_rel);
    return previous ? previous : DefaultInstance();
}

TimeSource::Provider* TimeSource::GetProvider()
{
    Provider* provider = g_provider.load(std::memory_order_acquire);
    return provider ? provider : DefaultInstance();
}

} // namespace Bv
