/*
 * Checks the Time value type, the TimeSource clock and the nStopwatch that reads from it. The
 * value tests build Time directly and check normalising, saturating arithmetic, whole-value
 * ordering, float conversions and the fixed-width text format. The clock tests read the default
 * provider. The stopwatch tests run under a fixture that installs a fake provider, so elapsed time
 * is set by hand. Install returns the provider it replaces, and each test that installs one puts
 * it back so later tests see the clock they started with.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "core/Time.h"
#include "core/TimeSource.h"
#include "core/nStopwatch.h"
#include "core/nString.h"

namespace {

using Bv::Time;
using Bv::TimeSource;

// Installs a fake clock for one test and puts the previous source back.
class FakeTimeFixture : public ::testing::Test
{
protected:
    // SetUp installs the fake before the test body runs. Install hands back the provider it
    // replaced, which is kept so that TearDown can restore it.
    void SetUp() override { m_previous = TimeSource::Install(&m_fake); }
    void TearDown() override { TimeSource::Install(m_previous); }

    // As a member, the fake lives until the fixture is destroyed, which is after TearDown has
    // taken it out of TimeSource.
    TimeSource::Fake m_fake;
    TimeSource::Provider* m_previous = nullptr;
};

struct NormalizeCase
{
    // Each case holds the raw pair given to the constructor, followed by the pair expected after
    // normalising.
    int32_t seconds, nanoseconds;
    int32_t wantSeconds, wantNanoseconds;
};

TEST(TimeValue, NormalizesNanosecondsIntoSeconds)
{
    // Whole seconds carry out of the nanoseconds field. For example, (0, -1500000000) borrows one
    // second to give (-1, -500000000). Mixed signs are left as they are, so the fields are not
    // forced to agree in sign.
    const NormalizeCase cases[] = {
        {1, 1500000000, 2, 500000000},
        {0, -1000000000, -1, 0},
        {0, -1500000000, -1, -500000000},
        {1, -500000000, 1, -500000000}, // mixed signs are already normal
        {-1, 2000000000, 1, 0},
        {0, 999999999, 0, 999999999},
        {INT32_MAX, 2000000000, INT32_MAX, 0}, // seconds stick at the top
    };
    for (const NormalizeCase& c : cases)
    {
        const Time t(c.seconds, c.nanoseconds);
        // The streamed input pair names the failing case in the message.
        EXPECT_EQ(t.seconds, c.wantSeconds) << c.seconds << "," << c.nanoseconds;
        EXPECT_EQ(t.nanoseconds, c.wantNanoseconds) << c.seconds << "," << c.nanoseconds;
    }
}

TEST(TimeValue, ArithmeticNormalizesAndSaturates)
{
    struct Case
    {
        Time a, b;
        bool add;
        int32_t wantSeconds, wantNanoseconds;
    };
    // Worked cases: 0.7 s + 0.6 s gives (1, 300000000). 1 s - 1 ns is expected as (1, -1) rather
    // than (0, 999999999). INT32_MAX s + 1 s stays at INT32_MAX, and INT32_MIN s - 1 s stays at
    // INT32_MIN.
    const Case cases[] = {
        {Time(0, 700000000), Time(0, 600000000), true, 1, 300000000},
        {Time(1, 0), Time(0, 1), false, 1, -1},
        {Time(2, 100000000), Time(0, 900000000), false, 2, -800000000},
        {Time(-1, -900000000), Time(0, -200000000), true, -2, -100000000},
        {Time(INT32_MAX, 0), Time(1, 0), true, INT32_MAX, 0},
        {Time(INT32_MIN, 0), Time(1, 0), false, INT32_MIN, 0},
    };
    for (const Case& c : cases)
    {
        const Time r = c.add ? c.a + c.b : c.a - c.b;
        EXPECT_EQ(r.seconds, c.wantSeconds);
        EXPECT_EQ(r.nanoseconds, c.wantNanoseconds);
        // The compound operators must give the same result as the binary ones.
        Time inPlace = c.a;
        if (c.add)
            inPlace += c.b;
        else
            inPlace -= c.b;
        EXPECT_EQ(inPlace, r);
    }
}

TEST(TimeValue, ComparesWholeValuesWhateverTheFieldSigns)
{
    struct Case
    {
        Time a, b;
        bool less, equal;
    };
    // Ordering and equality go by the total value. (1, -600000000) is 0.4 s, so it is less than
    // (0, 500000000). (1, -500000000) equals (0, 500000000) even though the fields differ.
    const Case cases[] = {
        {Time(1, 5), Time(1, 6), true, false},
        {Time(1, -600000000), Time(0, 500000000), true, false}, // 0.4 s < 0.5 s
        {Time(0, 500000000), Time(1, -600000000), false, false},
        {Time(1, -500000000), Time(0, 500000000), false, true}, // both half a second
        {Time(-1, 900000000), Time(0, -200000000), false, false}, // -0.1 > -0.2
        {Time(3, 0), Time(3, 0), false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a.seconds) + "," + std::to_string(c.a.nanoseconds) + " vs " +
                     std::to_string(c.b.seconds) + "," + std::to_string(c.b.nanoseconds));
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        // The derived operators are checked against the two flags so that all six operators stay
        // consistent.
        EXPECT_EQ(c.a > c.b, !c.less && !c.equal);
        EXPECT_EQ(c.a <= c.b, c.less || c.equal);
        EXPECT_EQ(c.a >= c.b, !c.less);
    }
}

TEST(TimeValue, ConstructorsAndConversions)
{
    EXPECT_EQ(Time(7), Time(7, 0));
    EXPECT_EQ(Time::FromNanoseconds(1500000000), Time(1, 500000000));
    EXPECT_EQ(Time::TenMilliseconds(), Time(0, 10000000));

    const Time fromFloat = Time::FromSeconds(2.5f);
    EXPECT_EQ(fromFloat.seconds, 2);
    EXPECT_EQ(fromFloat.nanoseconds, 500000000);
    // A negative float gives both fields negative: -1.25 becomes (-1, -250000000).
    const Time negative = Time::FromSeconds(-1.25f);
    EXPECT_EQ(negative.seconds, -1);
    EXPECT_EQ(negative.nanoseconds, -250000000);
    // NaN maps to the zero Time. Out-of-range floats such as ±1e20 saturate the seconds field at
    // the int32 limits.
    EXPECT_EQ(Time::FromSeconds(std::nanf("")), Time());
    EXPECT_EQ(Time::FromSeconds(1e20f).seconds, INT32_MAX);
    EXPECT_EQ(Time::FromSeconds(-1e20f).seconds, INT32_MIN);

    EXPECT_FLOAT_EQ(Time(2, 500000000).ToMilliseconds(), 2500.0f);
    EXPECT_FLOAT_EQ(Time(2, 500000000).ToSeconds(), 2.5f);
    EXPECT_FLOAT_EQ(Time(0, 250000).ToNanoseconds(), 250000.0f);
    EXPECT_FLOAT_EQ(Time(120, 0).ToMinutes(), 2.0f);
    EXPECT_FLOAT_EQ(Time(7200, 0).ToHours(), 2.0f);
    EXPECT_FLOAT_EQ(Time(172800, 0).ToDays(), 2.0f);
}

TEST(TimeValue, FormatsHoursMinutesSecondsMilliseconds)
{
    struct Case
    {
        Time time;
        const char* want;
    };
    // The format is HH:MM:SS:mmm, with the milliseconds truncated: (1, -1) is 0.999999999 s and
    // shows 999. Hours are taken modulo 60. For example, 2000000000 s is 555555 h 33 min 20 s, and
    // 555555 mod 60 = 15.
    const Case cases[] = {
        {Time(3, 0), "00:00:03:000"},
        {Time(3723, 456000000), "01:02:03:456"},
        {Time(1, -1), "00:00:00:999"},
        {Time(60 * 3600 + 60, 0), "00:01:00:000"}, // hours wrap at 60
        {Time(30 * 86400 + 5, 500000000), "00:00:05:500"}, // past 24.8 days
        {Time(2000000000, 999000000), "15:33:20:999"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.time.Format().GetText(), c.want);
        char buffer[32];
        // FormatTo returns the number of characters written, not counting the terminator.
        EXPECT_EQ(c.time.FormatTo(buffer, sizeof(buffer)), 12);
        EXPECT_STREQ(buffer, c.want);
    }
    // A 6-byte buffer fits 5 characters plus the terminator, so the text is cut short and the
    // return value is 5.
    char tiny[6];
    EXPECT_EQ(Time(3, 0).FormatTo(tiny, sizeof(tiny)), 5);
    EXPECT_STREQ(tiny, "00:00");
}

TEST(TimeSourceDefault, TicksAndTimeAgreeAndNeverGoBack)
{
    // Ticks read between two time reads fall between them.
    Time before, after;
    TimeSource::GetTime(before);
    const int64_t ticks = TimeSource::GetTicks();
    TimeSource::GetTime(after);
    // The tick frequency is 10000 per second, so one tick is 100000 ns. Dividing the total
    // nanoseconds by 100000 turns a time read into ticks for comparison.
    EXPECT_LE(before.TotalNanoseconds() / 100000, ticks);
    EXPECT_GE(after.TotalNanoseconds() / 100000, ticks);
    EXPECT_LE(before, after);
    EXPECT_GE(before.seconds, 0);
    EXPECT_EQ(TimeSource::GetTickFrequency(), 10000);
}

TEST(TimeSourceDefault, InstallReturnsPreviousAndNullRestoresDefault)
{
    TimeSource::Fake fake;
    // The fake's tick count is set large, so that after the default is restored its reading is
    // expected to fall below it.
    fake.SetTicks(123456789012LL);
    TimeSource::Provider* previous = TimeSource::Install(&fake);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(TimeSource::GetTicks(), 123456789012LL);
    // Installing nullptr returns the fake and puts the default provider back.
    EXPECT_EQ(TimeSource::Install(nullptr), &fake);
    EXPECT_NE(TimeSource::GetProvider(), &fake);
    EXPECT_LT(TimeSource::GetTicks(), 123456789012LL);
    // The provider that was active before the test is reinstalled.
    TimeSource::Install(previous);
}

using StopwatchTest = FakeTimeFixture;

TEST_F(StopwatchTest, StopsAccumulateFromTheLastMark)
{
    // The clock starts at 10 s, so the stopwatch's mark is not zero.
    m_fake.SetTime(Time(10, 0));
    nStopwatch watch;
    watch.Reset();
    watch.Start();
    m_fake.AdvanceTime(Time(1, 500000000));
    // Stop adds the time since the last mark to the total and moves the mark to now. Reading
    // elapsed time later counts only from this Stop: 1000 ms, not 2500 ms.
    watch.Stop();
    EXPECT_FLOAT_EQ(watch.GetTotalMilliseconds(), 1500.0f);
    m_fake.AdvanceTime(Time(1, 0));
    EXPECT_FLOAT_EQ(watch.GetElapsedMilliseconds(), 1000.0f);
    EXPECT_FLOAT_EQ(watch.GetTotalMilliseconds(), 1500.0f); // reading changes nothing
    watch.Stop();
    EXPECT_EQ(watch.GetTotal(), Time(2, 500000000));
    EXPECT_FLOAT_EQ(watch.GetTotalMilliseconds(), 2500.0f);

    // Reset clears the total but keeps the mark.
    watch.Reset();
    m_fake.AdvanceTime(Time(0, 250000000));
    watch.Stop();
    EXPECT_FLOAT_EQ(watch.GetTotalMilliseconds(), 250.0f);
}

TEST_F(StopwatchTest, WorksAcrossSecondBoundariesAndLongUptimes)
{
    // 40 days is 3456000 s, which is more than INT32_MAX in milliseconds. Starting at .9 s makes
    // the 0.2 s step cross a second boundary, so the nanoseconds must borrow.
    m_fake.SetTime(Time(40 * 86400, 900000000)); // 40 days of uptime
    nStopwatch watch;
    watch.Reset();
    watch.Start();
    m_fake.AdvanceTime(Time(0, 200000000));
    watch.Stop();
    EXPECT_EQ(watch.GetTotal(), Time(0, 200000000));
    EXPECT_FLOAT_EQ(watch.GetTotalMilliseconds(), 200.0f);
}

} // namespace
