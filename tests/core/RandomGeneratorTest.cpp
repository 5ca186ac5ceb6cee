#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/nRandom.h"
#include "core/nVector.h"

namespace {

// The generator's step written out independently: halves of x swapped plus
// y, then y += x.
struct ReferenceGenerator
{
    uint32_t x = 0xDEADBEEFu, y = 0x97CCD0ADu;
    uint32_t Step()
    {
        x = ((x >> 16) | (x << 16)) + y;
        y = y + x;
        return x;
    }
};

} // namespace

TEST(RandomGenerator, FirstNumbersAfterSeedArePinned)
{
    SeedRandom(0);
    EXPECT_EQ(RandomStep(), 0x56BCAF5Au);
    SeedRandom(0);
    EXPECT_EQ(RandomFloat(1.0f), float(0xAF5A) / 65536.0f);
    // Further values of seed 0, worked out by hand from the step rule.
    SeedRandom(0);
    const uint32_t x1 = 0x56BCAF5Au, y1 = 0x97CCD0ADu + x1;
    const uint32_t x2 = ((x1 >> 16) | (x1 << 16)) + y1, y2 = y1 + x2;
    const uint32_t x3 = ((x2 >> 16) | (x2 << 16)) + y2;
    EXPECT_EQ(RandomStep(), x1);
    EXPECT_EQ(RandomStep(), x2);
    EXPECT_EQ(RandomInt(1000), x3 % 1000);
}

TEST(RandomGenerator, SeedsWrapAt8192)
{
    const unsigned seeds[][2] = {{8192, 0}, {8193, 1}, {0x12345, 0x12345 & 0x1FFF}, {8191, 8191}};
    for (const auto& s : seeds)
    {
        SeedRandom(s[0]);
        const uint32_t a = RandomStep(), b = RandomStep();
        SeedRandom(s[1]);
        EXPECT_EQ(RandomStep(), a) << s[0];
        EXPECT_EQ(RandomStep(), b) << s[0];
    }
    for (unsigned seed : {0u, 1u, 77u, 8191u})
    {
        ReferenceGenerator r;
        for (unsigned i = 0; i < seed; ++i)
            r.Step();
        SeedRandom(seed);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(RandomStep(), r.Step()) << "seed " << seed;
    }
}

TEST(RandomGenerator, RangesAndZero)
{
    SeedRandom(5);
    EXPECT_EQ(RandomInt(0), 0u); // no division by zero
    for (int i = 0; i < 20000; ++i)
    {
        const float f = RandomFloat(3.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 3.0f);
        ASSERT_LT(RandomInt(7), 7u);
    }
    EXPECT_EQ(RandomInt(1), 0u);
}

TEST(RandomGenerator, RandomizeTakesDrawsInReverseOrder)
{
    SeedRandom(11);
    ReferenceGenerator r;
    for (int i = 0; i < 11; ++i)
        r.Step();
    const uint32_t d1 = r.Step(), d2 = r.Step(), d3 = r.Step();
    nVector v(0, 0, 0, 0);
    v.Randomize(-1.0f, 1.0f);
    auto value = [](uint32_t d) { return -1.0f + 2.0f * (float(d & 0xFFFF) / 65536.0f); };
    EXPECT_FLOAT_EQ(v.z, value(d1));
    EXPECT_FLOAT_EQ(v.y, value(d2));
    EXPECT_FLOAT_EQ(v.x, value(d3));
    EXPECT_EQ(v.w, 1.0f);
}

TEST(RandomGenerator, RandomizeStaysInsideItsRange)
{
    // Large minima against small spans are where rounding reaches the top.
    const float ranges[][2] = {{-1.0f, 1.0f}, {1000.0f, 1000.01f}, {-1e6f, -1e6f + 0.5f}, {3.0f, 3.0f}};
    // A reversed range still spreads its draws between its ends.
    SeedRandom(2);
    float lowest = 10.0f, highest = -10.0f;
    for (int i = 0; i < 2000; ++i)
    {
        nVector v;
        v.Randomize(4.0f, -4.0f);
        lowest = std::min({lowest, v.x, v.y, v.z});
        highest = std::max({highest, v.x, v.y, v.z});
    }
    EXPECT_GT(lowest, -4.0f);
    EXPECT_LT(lowest, -3.5f);
    EXPECT_GT(highest, 3.5f);
    EXPECT_LE(highest, 4.0f);
    SeedRandom(1);
    for (const auto& r : ranges)
    {
        for (int i = 0; i < 20000; ++i)
        {
            nVector v;
            v.Randomize(r[0], r[1]);
            for (float c : {v.x, v.y, v.z})
            {
                ASSERT_GE(c, r[0]) << r[0] << ".." << r[1];
                if (r[1] > r[0])
                {
                    ASSERT_LT(c, r[1]) << r[0] << ".." << r[1];
                }
            }
        }
    }
}

TEST(RandomGenerator, ConcurrentDrawsNeitherLoseNorRepeatSteps)
{
    // Every draw is one whole step, so after N draws from any number of
    // threads the generator stands exactly where N single-threaded draws
    // leave it, and the values drawn are exactly the first N of the sequence.
    constexpr int kThreads = 4, kDraws = 20000;
    SeedRandom(3);
    std::vector<std::vector<uint32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&drawn, t] {
            drawn[t].reserve(kDraws);
            for (int i = 0; i < kDraws; ++i)
                drawn[t].push_back(RandomStep());
        });
    for (std::thread& t : threads)
        t.join();

    ReferenceGenerator r;
    for (int i = 0; i < 3; ++i)
        r.Step();
    std::vector<uint32_t> expected, all;
    for (int i = 0; i < kThreads * kDraws; ++i)
        expected.push_back(r.Step());
    for (const auto& d : drawn)
        all.insert(all.end(), d.begin(), d.end());
    std::sort(expected.begin(), expected.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, expected);
    EXPECT_EQ(RandomStep(), r.Step());
}
