/*
 * Tests the shared Platform: the instance Platform::Get creates, its clock and ticks, the job
 * system it starts, handler ownership and the executable path, plus the bit helpers and
 * dynamic-library loading. Most tests use the platform created by the first Get in the test
 * process, so they share its state. ExecutablePath saves and restores the global folder it
 * changes. The PlatformStartup tests run in child processes through EXPECT_EXIT, where no platform
 * exists yet, and report failed checks through the exit code. FixedPlatform covers the case where
 * a host hands over its platform before the first Get.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/TimeSource.h"
#include "platform/Bits.h"
#include "platform/DynamicLibrary.h"
#include "platform/JobSystem.h"
#include "platform/Platform.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "../support/CapturedLog.h"

using Bv::Platform;

namespace {

// A platform that answers from fixed values, as a plug-in's host would.
class FixedPlatform : public Platform
{
public:
    void GetName(nString& out) override { out = "Fixed"; }
    void GetDeviceName(nString& out) override { out = "Box"; }
    void GetLocale(nString& out) override { out = "FR"; }
    Bv::Time& GetTime(Bv::Time& out) override
    {
        out = Bv::Time(7, 0);
        return out;
    }
    int32_t GetTickFrequency() override { return 10000; }
    int64_t GetTicks() override { return 70000; }
    void Sleep(int32_t) override {}
};

class CountingHandler : public Platform::Handler
{
public:
    // Holds a reference to a counter owned by the test and increments it on destruction, so the
    // test can see when the platform deletes a handler.
    explicit CountingHandler(int& destroyed) : m_destroyed(destroyed) {}
    ~CountingHandler() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

} // namespace

TEST(Platform, IdentifiesItselfAsLinux)
{
    nString name;
    Platform::Get()->GetName(name);
    EXPECT_STREQ(name.GetText(), "Linux");
    Platform::Get()->GetDeviceName(name);
    EXPECT_STREQ(name.GetText(), "PC");
}

TEST(Platform, DefaultWorkerCountLeavesOneCoreToTheMainThread)
{
    // Workers are cores minus one, with a minimum of one: 8 cores give 7, 64 give 63, while 2, 1,
    // 0 and even -1 give 1.
    const std::pair<int32_t, uint32_t> cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {8, 7}, {64, 63}};
    for (const auto& [cores, workers] : cases)
        EXPECT_EQ(Platform::GetDefaultWorkerCount(cores), workers) << cores << " cores";
}

TEST(Platform, FirstGetStartsTheJobSystemOnce)
{
    Platform* platform = Platform::Get();
    ASSERT_NE(platform, nullptr);
    // A second Get returns the same instance rather than creating another.
    EXPECT_EQ(Platform::Get(), platform);
    ASSERT_GE(platform->GetCoreCount(), 1);
    EXPECT_GE(platform->GetHardwareThreadCount(), platform->GetCoreCount());
    Bv::Threading::JobSystem* jobs = platform->GetJobSystem();
    ASSERT_NE(jobs, nullptr);
    // The job system is sized from the detected core count, and all its workers are running by the
    // time Get returns.
    EXPECT_EQ(jobs->GetWorkerCount(), Platform::GetDefaultWorkerCount(platform->GetCoreCount()));
    EXPECT_EQ(jobs->GetStartedWorkerCount(), jobs->GetWorkerCount());
}

TEST(Platform, TimeAndTicksShareOneMonotonicClock)
{
    Platform* platform = Platform::Get();
    // At 10000 ticks per second one tick is 100000 ns, the divisor used below.
    EXPECT_EQ(platform->GetTickFrequency(), 10000);
    Bv::Time previous;
    platform->GetTime(previous);
    // Many rounds give a chance to catch the clock going backwards or a tick read falling outside
    // the Time reads around it.
    for (int i = 0; i < 20000; ++i)
    {
        Bv::Time before;
        Bv::Time after;
        platform->GetTime(before);
        const int64_t ticks = platform->GetTicks();
        platform->GetTime(after);
        ASSERT_GE(before.nanoseconds, 0);
        ASSERT_LT(before.nanoseconds, 1000000000);
        // Never backwards, and ticks are the same clock in 0.1 ms steps.
        ASSERT_LE(previous, before);
        // For example, 1.234567 s is 1234567000 ns, which divides to 12345 ticks. The tick read
        // taken between the two Time reads must lie between their converted values.
        ASSERT_LE(before.TotalNanoseconds() / 100000, ticks);
        ASSERT_LE(ticks, after.TotalNanoseconds() / 100000);
        previous = after;
    }
    Bv::Time start;
    // The start time and start ticks cannot be later than the latest reads of the same clock.
    Platform::GetStartTime(start);
    EXPECT_LE(start, previous);
    EXPECT_LE(int64_t(Platform::GetStartTicks()), platform->GetTicks());
}

TEST(Platform, CoreReadsTheTimeThroughThePlatform)
{
    Platform* platform = Platform::Get();
    const int64_t before = platform->GetTicks();
    // The tick that core's TimeSource returns must fall between two direct platform reads, so both
    // read the same clock.
    const int64_t core = Bv::TimeSource::GetTicks();
    const int64_t after = platform->GetTicks();
    EXPECT_LE(before, core);
    EXPECT_LE(core, after);
    EXPECT_EQ(Bv::TimeSource::GetTickFrequency(), 10000);
}

TEST(Platform, SleepWaitsAtLeastTheGivenTime)
{
    Platform* platform = Platform::Get();
    const int64_t before = platform->GetTicks();
    platform->Sleep(20);
    // 20 ms at 10 ticks per millisecond is 200 ticks.
    EXPECT_GE(platform->GetTicks() - before, 200);
}

TEST(Platform, ExecutablePathJoinsTheFolderAndTheRelativePath)
{
    // The executable folder is process-wide, so it is saved here and put back after the cases.
    const nString saved = Platform::GetExecutableFolder();
    struct Case
    {
        const char* folder;
        const char* relative;
        const char* expected;
    };
    // A missing trailing slash is added, backslashes in the relative path become slashes, and an
    // empty folder leaves the relative path as it is.
    const Case cases[] = {
        {"/opt/zz/bin/", "data/a.txt", "/opt/zz/bin/data/a.txt"},
        {"/opt/zz/bin", "data/a.txt", "/opt/zz/bin/data/a.txt"},
        {"bin/", "plugins\\egl.so", "bin/plugins/egl.so"},
        // Started through PATH: relative to the current folder, not to "/".
        {"", "data/a.txt", "data/a.txt"},
    };
    for (const Case& c : cases)
    {
        Platform::SetExecutableFolder(c.folder);
        nString out;
        Platform::Get()->GetExecutablePath(out, c.relative);
        EXPECT_STREQ(out.GetText(), c.expected) << c.folder << " + " << c.relative;
    }
    Platform::SetExecutableFolder(saved.GetText());
}

TEST(Platform, InstallingAHandlerReplacesThePreviousOne)
{
    Platform* platform = Platform::Get();
    // The platform has a handler even before the test sets one.
    ASSERT_NE(platform->GetHandler(), nullptr);
    int destroyedA = 0;
    int destroyedB = 0;
    auto* a = new CountingHandler(destroyedA);
    platform->SetHandler(a);
    EXPECT_EQ(platform->GetHandler(), a);
    // Installing the current handler again must not delete it, or the platform would be left
    // holding a deleted handler.
    platform->SetHandler(a);
    EXPECT_EQ(destroyedA, 0) << "installing the same handler again changes nothing";
    // Replacing a handler deletes the previous one, so the platform owns each handler it is given
    // and the test never deletes them itself.
    platform->SetHandler(new CountingHandler(destroyedB));
    EXPECT_EQ(destroyedA, 1);
    // Null deletes the current handler and falls back to a base handler that can still be called,
    // as OnOutputClosed below shows.
    platform->SetHandler(nullptr);
    EXPECT_EQ(destroyedB, 1);
    ASSERT_NE(platform->GetHandler(), nullptr) << "a base handler is always there";
    platform->GetHandler()->OnOutputClosed();
}

TEST(Platform, NoStoreServicesOnThisPlatform)
{
    Platform* platform = Platform::Get();
    // Billing and analytics are null, and opening an app page and sending the app to the
    // background both report failure.
    EXPECT_EQ(platform->GetBillingService(), nullptr);
    EXPECT_EQ(platform->GetAnalyticsService(), nullptr);
    EXPECT_FALSE(platform->OpenAppPage());
    EXPECT_FALSE(platform->SendToBackground(true));
}

// These run in a fresh process each, where the platform does not exist yet.
TEST(PlatformStartup, FirstGetLogsAndByteOrderIsReportedOnce)
{
    // The threadsafe style re-runs the test binary for the child, so the child starts with no
    // platform created.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each failed check adds its weight to failures, and std::_Exit returns that sum as the exit
    // code while skipping static destructors, so the parent sees 0 only when every check passed.
    // GetMemoryByteOrder is called twice while its log line must appear once, so the byte order is
    // reported only on the first call.
    EXPECT_EXIT(
        {
            CapturedLog log;
            Platform* platform = Platform::Get();
            int failures = 0;
            failures += log.CountLines("[H] Platform: Linux\n") == 1 ? 0 : 1;
            failures += Bv::TimeSource::GetProvider() != nullptr && Bv::TimeSource::GetTicks() <= platform->GetTicks()
                            ? 0
                            : 2;
            failures += Bv::GetMemoryByteOrder() == Platform::LittleEndian ? 0 : 4;
            failures += Bv::GetMemoryByteOrder() == Platform::LittleEndian ? 0 : 4;
            failures += log.CountLines("Memory configuration: Little endian.\n") == 1 ? 0 : 8;
            // The file system starts empty and core's file reads go through it.
            failures += platform->GetFileSystem() && platform->GetFileSystem()->GetMountCount() == 0 &&
                                platform->GetFileSystem()->GetRootCount() == 0
                            ? 0
                            : 16;
            failures += dynamic_cast<Bv::IO::FileSystemAccess*>(Bv::FileAccess::GetCurrent()) ? 0 : 32;
            Bv::Log::SetCurrent(nullptr);
            std::_Exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PlatformStartup, SharedPlatformIsReturnedWithoutCreatingOurs)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The host platform is installed before any Get. Get must then return it both times, write
    // nothing to the log and leave the host's job system without workers.
    EXPECT_EXIT(
        {
            CapturedLog log;
            FixedPlatform host;
            Platform::SetSharedPlatform(&host);
            int failures = 0;
            failures += Platform::Get() == &host ? 0 : 1;
            failures += Platform::Get() == &host ? 0 : 1;
            // Ours would have logged its name and taken over core's clock.
            failures += log.lines.empty() ? 0 : 2;
            Bv::Time now;
            failures += Bv::TimeSource::GetTime(now) == Bv::Time(7, 0) ? 4 : 0;
            failures += host.GetJobSystem()->GetWorkerCount() == 0 ? 0 : 8;
            Bv::Log::SetCurrent(nullptr);
            std::_Exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PlatformBits, PowersOfTwo)
{
    // NextPowerOfTwo returns n itself when n is already a power of two and 1 for 0. Once n exceeds
    // 0x80000000, the largest 32-bit power, it returns 0.
    const std::pair<uint32_t, uint32_t> next[] = {
        {0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {64, 64}, {65, 128},
        {0x40000001u, 0x80000000u}, {0x80000000u, 0x80000000u},
        // No 32-bit power of two is large enough: 0, and no endless loop.
        {0x80000001u, 0}, {0xFFFFFFFFu, 0},
    };
    for (const auto& [n, expected] : next)
        EXPECT_EQ(Bv::NextPowerOfTwo(n), expected) << n;

    // 0x80000000 as int32_t is negative but has a single set bit and counts as a power of two. -1
    // has every bit set and does not.
    const std::pair<int32_t, bool> single[] = {{0, false}, {1, true}, {2, true}, {3, false}, {1024, true},
                                               {1025, false}, {int32_t(0x80000000u), true}, {-1, false}};
    for (const auto& [n, expected] : single)
        EXPECT_EQ(Bv::IsPowerOfTwo(n), expected) << n;
}

TEST(PlatformBits, CountsAndLowestBit)
{
    // Zero has no set bit, so LowestSetBit gives 32. 0x00010100 has bits 8 and 16 set, giving a
    // count of 2 and a lowest bit of 8.
    const std::tuple<uint32_t, uint32_t, uint32_t> cases[] = {
        {0, 0, 32}, {1, 1, 0}, {0x80000000u, 1, 31}, {0xF0u, 4, 4}, {0xFFFFFFFFu, 32, 0}, {0x00010100u, 2, 8}};
    for (const auto& [value, bits, lowest] : cases)
    {
        EXPECT_EQ(Bv::CountBits(value), bits) << value;
        EXPECT_EQ(Bv::LowestSetBit(value), lowest) << value;
    }
}

TEST(PlatformBits, WrittenBitsReadBackAcrossByteBoundaries)
{
    struct Field
    {
        uint32_t value;
        uint32_t count;
    };
    // The fields add up to 76 bits, which fits the 128-bit buffer, and several of them straddle
    // byte boundaries.
    const Field fields[] = {{0x5, 3}, {0x1FF, 9}, {0, 4}, {0xABCDE, 20}, {1, 1}, {0xFFFFFFFFu, 32}, {0x2A, 7}};
    uint8_t buffer[16] = {};
    uint32_t position = 0;
    for (const Field& f : fields)
    {
        // The return value is the bit position within the byte after the write: for example, 3
        // plus 9 is 12, which gives 4.
        const uint32_t within = Bv::WriteBits(position, f.value, buffer, f.count);
        position += f.count;
        EXPECT_EQ(within, position & 7);
    }
    position = 0;
    for (const Field& f : fields)
    {
        EXPECT_EQ(Bv::ReadBits(f.count, position, buffer), f.value) << f.count << " bits at " << position;
        position += f.count;
    }
}

TEST(PlatformBits, BitOrderWithinBytes)
{
    // Most significant bit of the value first, into bit 0 of the byte first.
    uint8_t buffer[2] = {};
    EXPECT_EQ(Bv::WriteBits(0, 0x6, buffer, 3), 3u); // 1,1,0 into bits 0,1,2
    EXPECT_EQ(buffer[0], 0x03);
    EXPECT_EQ(Bv::WriteBits(6, 0x5, buffer, 3), 1u); // 1,0,1 into bits 6,7 and bit 0 of the next
    // Bits 0 and 1 from the first write survive the second, so a write leaves bits outside its
    // field alone.
    EXPECT_EQ(buffer[0], 0x43);
    EXPECT_EQ(buffer[1], 0x01);
    EXPECT_EQ(Bv::ReadBits(4, 5, buffer), 0x5u); // bits 5,6,7,8: 0,1,0,1
}

TEST(PlatformBits, SwapBytesReversesInPlace)
{
    const std::pair<std::vector<uint8_t>, std::vector<uint8_t>> cases[] = {
        {{}, {}}, {{1}, {1}}, {{1, 2}, {2, 1}}, {{1, 2, 3}, {3, 2, 1}}, {{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}}};
    for (auto [input, expected] : cases)
    {
        // An empty range and a single byte stay as they are.
        Bv::SwapBytes(input.data(), uint32_t(input.size()));
        EXPECT_EQ(input, expected);
    }
    uint8_t partial[4] = {1, 2, 3, 4};
    // Only the given count of bytes is reversed, and the bytes past it are untouched.
    Bv::SwapBytes(partial, 2);
    EXPECT_EQ(partial[0], 2);
    EXPECT_EQ(partial[1], 1);
    EXPECT_EQ(partial[2], 3);
}

TEST(PlatformDynamicLibrary, LoadsResolvesAndFrees)
{
    // libm.so.6 is the C math library, so cos is a symbol it exports.
    void* library = Bv::LoadDynamicLibrary("libm.so.6");
    ASSERT_NE(library, nullptr);
    using CosFunction = double (*)(double);
    auto cosine = reinterpret_cast<CosFunction>(Bv::GetDynamicLibrarySymbol(library, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    // An unknown symbol name and a null name both give null.
    EXPECT_EQ(Bv::GetDynamicLibrarySymbol(library, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(Bv::GetDynamicLibrarySymbol(library, nullptr), nullptr);
    EXPECT_TRUE(Bv::FreeDynamicLibrary(library));
}

TEST(PlatformDynamicLibrary, FailuresAreNullOrFalse)
{
    // A missing file, an empty name and a null name each give null. A null handle gives a null
    // symbol and a false free.
    EXPECT_EQ(Bv::LoadDynamicLibrary("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(Bv::LoadDynamicLibrary(""), nullptr);
    EXPECT_EQ(Bv::LoadDynamicLibrary(nullptr), nullptr);
    EXPECT_EQ(Bv::GetDynamicLibrarySymbol(nullptr, "cos"), nullptr);
    EXPECT_FALSE(Bv::FreeDynamicLibrary(nullptr));
}
