#pragma once

#include <atomic>
#include <cstdint>

#include "core/Time.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace Bv {

// A cheap stamp for events that happen millions of times a second (jobs):
// reading the processor's constant-rate counter costs a few nanoseconds where
// the monotonic clock costs several tens on a virtual machine, which a job
// pays twice. Stamps mean nothing until converted; conversion is slower and
// meant for the few that somebody looks at. Converted stamps are time since
// process start on the same clock as TimeSource's default, whatever provider
// is installed: a fake clock must not make job durations up.
class CycleClock
{
public:
    static int64_t Read()
    {
        int mode = s_mode.load(std::memory_order_relaxed);
        if (mode == kUnknown)
            mode = ChooseMode();
        return mode == kCounter ? ReadCounter() : MonotonicNanoseconds();
    }

    // The processor's counter itself, whether or not it keeps a steady rate
    // (on processors without one, the monotonic clock).
    static int64_t ReadCounter()
    {
#if defined(__x86_64__) || defined(__i386__)
        return int64_t(__rdtsc());
#elif defined(__aarch64__)
        uint64_t value;
        asm volatile("isb; mrs %0, cntvct_el0" : "=r"(value)::"memory");
        return int64_t(value);
#else
        return MonotonicNanoseconds();
#endif
    }

    // Converts stamps read by Read to nanoseconds since process start, in
    // place. Stamps converted in one call keep their order: a later stamp
    // never converts to an earlier time than an earlier stamp of that call.
    static void ToNanoseconds(int64_t* stamps, int count);
    static Time NanosecondsToTime(int64_t nanoseconds);

    // True when stamps come from the processor's counter rather than the
    // monotonic clock itself.
    static bool UsesCounter();

private:
    enum Mode : int
    {
        kUnknown = 0,
        kCounter = 1,
        kMonotonic = 2,
    };

    static int ChooseMode();
    static int64_t MonotonicNanoseconds();

    static inline std::atomic<int> s_mode{kUnknown};
};

} // namespace Bv
