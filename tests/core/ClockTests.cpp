#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <vector>

#include "core/Clock.h"
#include "core/TimeSource.h"

namespace {

using Bv::Clock;
using Bv::TimeSource;

class ClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fake.SetTicks(1000);
        m_previous = TimeSource::Install(&m_fake);
    }
    void TearDown() override { TimeSource::Install(m_previous); }

    // Advances the fake clock by step ticks and updates; returns the delta.
    int32_t Frame(Clock& clock, int64_t step)
    {
        m_fake.AdvanceTicks(step);
        clock.Update();
        return clock.GetDeltaTicks();
    }

    TimeSource::Fake m_fake;
    TimeSource::Provider* m_previous = nullptr;
};

TEST_F(ClockTest, FirstUpdateAfterConstructionOrPauseProducesNoTime)
{
    Clock clock;
    EXPECT_EQ(Frame(clock, 500), 0);
    EXPECT_EQ(clock.GetTotalTicks(), 0);
    Frame(clock, 200);
    EXPECT_EQ(clock.GetTotalTicks(), 200);

    clock.SetPaused(true);
    EXPECT_EQ(Frame(clock, 300), 0);
    EXPECT_EQ(Frame(clock, 300), 0);
    EXPECT_EQ(clock.GetTotalTicks(), 200);
    clock.SetPaused(false);
    Frame(clock, 5000); // first frame after the pause measures nothing
    EXPECT_EQ(clock.GetTotalTicks(), 200);
    Frame(clock, 100);
    EXPECT_EQ(clock.GetTotalTicks(), 300);
}

TEST_F(ClockTest, ScaleAndFixedStepShapeTheStep)
{
    struct Case
    {
        float scale;
        float fixedStep;
        int64_t realTicks;
        int32_t wantFixedTicks;
        int32_t wantStep;
    };
    const Case cases[] = {
        {1.0f, -1.0f, 200, -1, 200},
        {0.5f, -1.0f, 200, -1, 100},
        {2.0f, -1.0f, 333, -1, 666},
        {1.0f, 1.0f / 60.0f, 5000, 166, 166},
        {0.5f, 1.0f / 60.0f, 5000, 166, 83},
        {1.0f, 0.0f, 250, 0, 250}, // 0 is real time too
        {-1.0f, -1.0f, 200, -1, 0}, // backwards time never gives a negative delta
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " fixed " << c.fixedStep);
        Clock clock;
        clock.SetScale(c.scale);
        clock.SetFixedStep(c.fixedStep);
        EXPECT_FLOAT_EQ(clock.GetScale(), c.scale);
        EXPECT_EQ(clock.GetFixedStepTicks(), c.wantFixedTicks);
        clock.Start();
        const int32_t totalBefore = clock.GetTotalTicks();
        Frame(clock, c.realTicks);
        if (c.wantStep > 0)
        {
            EXPECT_EQ(clock.GetTotalTicks() - totalBefore, c.wantStep);
        }
        else
        {
            EXPECT_EQ(clock.GetDeltaTicks(), 0);
        }
    }
}

// Scale and step are float products, truncated: in double, 0.005 would keep
// 4 thousandths and 0.0001 s no tick at all.
TEST_F(ClockTest, ScaleAndStepAreFloatProducts)
{
    struct Case
    {
        float value;
        int32_t scale; // thousandths
        int32_t ticks;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.5f, 500, 5000},      {0.0005f, 0, 5},        {0.005f, 5, 50},       {1.2345f, 1234, 12345},
        {1.0f / 60.0f, 16, 166}, {0.0001f, 0, 1},        {-1.0f, -1000, -1},    {nan, 0, -1},
        {inf, INT32_MAX, INT32_MAX}, {-inf, INT32_MIN, -1},
    };
    for (const Case& c : cases)
    {
        Clock clock;
        clock.SetScale(c.value);
        clock.SetFixedStep(c.value);
        EXPECT_FLOAT_EQ(clock.GetScale(), float(c.scale) * 0.001f) << c.value;
        EXPECT_EQ(clock.GetFixedStepTicks(), c.ticks) << c.value;
    }
}

TEST_F(ClockTest, FixedStepBackToRealTime)
{
    for (float realTime : {-1.0f, 0.0f})
    {
        Clock clock;
        clock.SetFixedStep(0.5f);
        EXPECT_EQ(clock.GetFixedStepTicks(), 5000);
        clock.SetFixedStep(realTime);
        clock.Start();
        Frame(clock, 120);
        EXPECT_EQ(clock.GetTotalTicks(), 120);
    }
}

TEST_F(ClockTest, SmoothingFollowsTheFirstSampleThenTheTrimmedMean)
{
    // After construction the first sample is 0, so deltas grow only through
    // the carried error: e = carry + raw - 0, delta = e >> 2.
    {
        Clock clock;
        const int32_t want[] = {0, 25, 43, 58, 68};
        for (int32_t w : want)
            EXPECT_EQ(Frame(clock, 100), w);
    }
    // Ten samples 10 x8, 100, 1: the outliers are trimmed, the mean stays 10.
    {
        Clock clock;
        clock.Reset();
        const int64_t steps[] = {10, 10, 10, 10, 10, 10, 10, 10, 100, 1, 10};
        const int32_t want[] = {10, 10, 10, 10, 10, 10, 10, 10, 32, 24, 21};
        for (size_t k = 0; k < std::size(steps); ++k)
            EXPECT_EQ(Frame(clock, steps[k]), want[k]) << "frame " << k;
    }
}

TEST_F(ClockTest, DeltasPlusCarryAddUpToTheTotal)
{
    const std::vector<std::vector<int64_t>> runs = {
        std::vector<int64_t>(40, 166),
        {160, 170, 2000, 0, 0, 166, 166, 5, 166, 166, 400, 166, 166, 166, 1, 166, 166, 900},
        {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597},
    };
    for (const std::vector<int64_t>& run : runs)
    {
        Clock clock;
        clock.Reset();
        int64_t sum = 0;
        for (int64_t step : run)
            sum += Frame(clock, step);
        EXPECT_EQ(sum + clock.GetCarryTicks(), clock.GetTotalTicks());
    }
    // A steady frame rate settles on the exact step.
    Clock steady;
    for (int k = 0; k < 60; ++k)
        Frame(steady, 166);
    EXPECT_EQ(steady.GetDeltaTicks(), 166);
    EXPECT_FLOAT_EQ(steady.GetDeltaSeconds(), 0.0166f);
    EXPECT_FLOAT_EQ(steady.GetTotalSeconds(), 59 * 0.0166f);
}

TEST_F(ClockTest, LongFramesAndLongUptimesDoNotOverflow)
{
    // Uptime past the 32-bit tick range: the step is still 200 ticks.
    {
        m_fake.SetTicks(int64_t(INT32_MAX) - 100);
        Clock clock;
        clock.Start();
        Frame(clock, 200);
        EXPECT_EQ(clock.GetTotalTicks(), 200);
    }
    // A frame held for 300 s at normal speed: 3,000,000 ticks, whose scaled
    // product no longer fits 32 bits.
    {
        Clock clock;
        clock.Start();
        Frame(clock, 3000000);
        EXPECT_EQ(clock.GetTotalTicks(), 3000000);
    }
    // Totals and deltas saturate instead of wrapping negative.
    {
        Clock clock;
        clock.SetScale(4.0f);
        clock.Start();
        Frame(clock, int64_t(1) << 31);
        EXPECT_EQ(clock.GetTotalTicks(), INT32_MAX);
        EXPECT_GE(clock.GetDeltaTicks(), 0);
        Frame(clock, 1000);
        EXPECT_EQ(clock.GetTotalTicks(), INT32_MAX);
    }
}

TEST_F(ClockTest, TickCountsAtTheEndsOfTheRangeSaturate)
{
    // Whatever a provider reports, the step neither wraps nor overflows in
    // the subtraction or the scaling.
    struct Case
    {
        int64_t start;
        int64_t next;
        float scale;
        int32_t total;
    };
    const Case cases[] = {
        {INT64_MIN + 5, INT64_MAX - 5, 1.0f, INT32_MAX},
        {INT64_MAX - 5, INT64_MIN + 5, 1.0f, INT32_MIN},
        {0, int64_t(1) << 62, 2000000.0f, INT32_MAX},
        {0, int64_t(1) << 62, -2000000.0f, INT32_MIN},
        {int64_t(1) << 62, 0, -2000000.0f, INT32_MAX},
    };
    for (const Case& c : cases)
    {
        Clock clock;
        clock.SetScale(c.scale);
        m_fake.SetTicks(c.start);
        clock.Start();
        m_fake.SetTicks(c.next);
        clock.Update();
        EXPECT_EQ(clock.GetTotalTicks(), c.total) << c.start << " -> " << c.next << " x" << c.scale;
        EXPECT_GE(clock.GetDeltaTicks(), 0);
    }
}

} // namespace
