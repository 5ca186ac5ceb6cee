#include "core/CycleClock.h"

#include <climits>
#include <cmath>

#include "core/TimeSource.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Bv {

namespace {

struct Pair
{
    int64_t counter = 0;
    int64_t nanoseconds = 0;
};

// The counter and the clock read as near to the same moment as we can: the
// clock read between two counter reads, retried when something (a preemption)
// came between them, the counter taken half-way.
Pair ReadPair()
{
    Pair best;
    int64_t bestSpread = INT64_MAX;
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const int64_t before = CycleClock::ReadCounter();
        const int64_t nanoseconds = TimeSource::GetMonotonicNanoseconds();
        const int64_t after = CycleClock::ReadCounter();
        const int64_t spread = after - before;
        if (spread >= 0 && spread < bestSpread)
        {
            bestSpread = spread;
            best.counter = before + spread / 2;
            best.nanoseconds = nanoseconds;
        }
        // A few thousand counts: the pair is good to well under a microsecond.
        if (bestSpread < 4096)
            break;
    }
    if (bestSpread == INT64_MAX)
        best = {CycleClock::ReadCounter(), TimeSource::GetMonotonicNanoseconds()};
    return best;
}

// Taken before the first counter stamp exists, so every stamp lies after it.
const Pair& Anchor()
{
    static const Pair anchor = ReadPair();
    return anchor;
}

bool HasConstantRateCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    // An invariant time-stamp counter ticks at one rate whatever the cores'
    // power states, and Linux keeps it in step across cores.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) || eax < 0x80000007u)
        return false;
    if (!__get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx & (1u << 8)) != 0;
#elif defined(__aarch64__)
    // The generic timer's virtual count runs at a fixed frequency.
    return true;
#else
    return false;
#endif
}

} // namespace

int CycleClock::ChooseMode()
{
    int mode = HasConstantRateCounter() ? kCounter : kMonotonic;
    if (mode == kCounter)
        (void)Anchor();
    int expected = kUnknown;
    if (!s_mode.compare_exchange_strong(expected, mode, std::memory_order_acq_rel))
        mode = expected;
    return mode;
}

bool CycleClock::UsesCounter()
{
    int mode = s_mode.load(std::memory_order_acquire);
    if (mode == kUnknown)
        mode = ChooseMode();
    return mode == kCounter;
}

int64_t CycleClock::MonotonicNanoseconds()
{
    return TimeSource::GetMonotonicNanoseconds();
}

Time CycleClock::NanosecondsToTime(int64_t nanoseconds)
{
    Time time;
    time.seconds = int32_t(nanoseconds / 1000000000);
    time.nanoseconds = int32_t(nanoseconds % 1000000000);
    return time;
}

void CycleClock::ToNanoseconds(int64_t* stamps, int count)
{
    if (!stamps || count <= 0)
        return;
    const int64_t start = TimeSource::GetProcessStartNanoseconds();
    auto store = [&](int index, int64_t nanoseconds) {
        stamps[index] = nanoseconds > start ? nanoseconds - start : 0;
    };

    if (!UsesCounter())
    {
        for (int i = 0; i < count; ++i)
            store(i, stamps[i]);
        return;
    }

    // One straight line through the anchor and a fresh pair: a stamp between
    // them is placed as exactly as the two pairs were read, however the
    // counter's rate compares with the clock's (the clock may be slewed), and
    // one line for the whole call keeps the stamps in order.
    const Pair& anchor = Anchor();
    const Pair now = ReadPair();
    const int64_t counted = now.counter - anchor.counter;
    const int64_t elapsed = now.nanoseconds - anchor.nanoseconds;
    if (counted <= 0 || elapsed <= 0)
    {
        // No usable rate yet (or a counter that went backwards): all at now.
        for (int i = 0; i < count; ++i)
            store(i, now.nanoseconds);
        return;
    }
    const double nanosecondsPerCount = double(elapsed) / double(counted);
    for (int i = 0; i < count; ++i)
    {
        const double back = double(now.counter - stamps[i]) * nanosecondsPerCount;
        store(i, now.nanoseconds - int64_t(std::llround(back)));
    }
}

} // namespace Bv
