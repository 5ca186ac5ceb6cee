#pragma once

#include <cstdint>

#include "core/Time.h"

namespace Bv {

// Where core code reads the time. Core cannot see the platform layer, so it
// asks this source; the default reads the monotonic clock, counted from
// process start, and the platform (or a test) installs its own provider.
class TimeSource
{
public:
    static constexpr int32_t kTickFrequency = 10000; // ticks of 0.1 ms

    class Provider
    {
    public:
        virtual ~Provider() = default;
        // Ticks since process start.
        virtual int64_t GetTicks() = 0;
        virtual int32_t GetTickFrequency() { return kTickFrequency; }
        // Time since process start, normalised.
        virtual Time& GetTime(Time& out) = 0;
    };

    // clock_gettime(CLOCK_MONOTONIC), relative to the moment the process started.
    class DefaultProvider : public Provider
    {
    public:
        int64_t GetTicks() override;
        Time& GetTime(Time& out) override;
    };

    // A clock that moves only when told to, for tests.
    class Fake : public Provider
    {
    public:
        int64_t GetTicks() override { return m_ticks; }
        Time& GetTime(Time& out) override { out = m_time; return out; }

        void SetTicks(int64_t ticks) { m_ticks = ticks; }
        void AdvanceTicks(int64_t ticks) { m_ticks += ticks; }
        void SetTime(const Time& time) { m_time = time; }
        void AdvanceTime(const Time& step) { m_time += step; }

    private:
        int64_t m_ticks = 0;
        Time m_time;
    };

    // Installs a provider (not owned) and returns the previous one; null
    // restores the default. Install before other threads read the time.
    static Provider* Install(Provider* provider);
    static Provider* GetProvider();

    static int64_t GetTicks() { return GetProvider()->GetTicks(); }
    static int32_t GetTickFrequency() { return GetProvider()->GetTickFrequency(); }
    static Time& GetTime(Time& out) { return GetProvider()->GetTime(out); }

    // The real clock under the default provider, whatever is installed:
    // CLOCK_MONOTONIC in nanoseconds, and its reading when the process started.
    static int64_t GetMonotonicNanoseconds();
    static int64_t GetProcessStartNanoseconds();
};

} // namespace Bv
