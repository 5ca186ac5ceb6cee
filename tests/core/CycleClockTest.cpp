#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "core/CycleClock.h"
#include "core/TimeSource.h"

using Bv::CycleClock;
using Bv::TimeSource;

namespace {

// Generous against a busy machine, yet a wrong rate or origin is off by
// far more (seconds, or the whole uptime).
constexpr int64_t kTolerance = 2000000; // 2 ms

int64_t SinceStart()
{
    return TimeSource::GetMonotonicNanoseconds() - TimeSource::GetProcessStartNanoseconds();
}

// Converted times are clamped at process start; a test process only
// milliseconds old could hide a wrong conversion behind that clamp.
class CycleClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        while (SinceStart() < 200000000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

} // namespace

TEST_F(CycleClockTest, StampsConvertToTheClockTimeTheyWereTakenAt)
{
    // A stamp, the clock, a stamp: converted, the stamps bracket the clock.
    int64_t stamps[2];
    stamps[0] = CycleClock::Read();
    const int64_t clock = SinceStart();
    stamps[1] = CycleClock::Read();
    CycleClock::ToNanoseconds(stamps, 2);
    EXPECT_LE(stamps[0], stamps[1]);
    EXPECT_LE(stamps[0], clock + kTolerance);
    EXPECT_GE(stamps[1], clock - kTolerance);
}

TEST_F(CycleClockTest, ADurationBetweenStampsMatchesTheClocks)
{
    const int64_t clockBefore = SinceStart();
    int64_t stamps[2];
    stamps[0] = CycleClock::Read();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    stamps[1] = CycleClock::Read();
    const int64_t clockAfter = SinceStart();
    CycleClock::ToNanoseconds(stamps, 2);
    EXPECT_NEAR(double(stamps[0]), double(clockBefore), double(kTolerance));
    EXPECT_NEAR(double(stamps[1]), double(clockAfter), double(kTolerance));
    const int64_t duration = stamps[1] - stamps[0];
    EXPECT_GE(duration, 30000000 - kTolerance);
    EXPECT_LE(duration, clockAfter - clockBefore + kTolerance);
}

TEST_F(CycleClockTest, AStampConvertedLongAfterStillGivesTheMomentItWasTaken)
{
    int64_t stamp = CycleClock::Read();
    const int64_t clock = SinceStart();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CycleClock::ToNanoseconds(&stamp, 1);
    EXPECT_NEAR(double(stamp), double(clock), double(kTolerance));
}

TEST(CycleClock, StampsOfOneCallKeepTheirOrderEvenNanosecondsApart)
{
    int64_t stamps[64];
    for (int64_t& stamp : stamps)
        stamp = CycleClock::Read();
    CycleClock::ToNanoseconds(stamps, 64);
    for (int i = 1; i < 64; ++i)
        ASSERT_LE(stamps[i - 1], stamps[i]) << i;
    // Nothing to convert is not an error.
    CycleClock::ToNanoseconds(nullptr, 3);
    CycleClock::ToNanoseconds(stamps, 0);
}

TEST(CycleClock, NanosecondsBecomeANormalisedTime)
{
    const Bv::Time time = CycleClock::NanosecondsToTime(3999999999);
    EXPECT_EQ(time.seconds, 3);
    EXPECT_EQ(time.nanoseconds, 999999999);
}
