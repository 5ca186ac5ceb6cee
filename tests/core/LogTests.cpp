/*
 * Tests Bv::Log through CapturedLog, which records each finished line with its level. They cover
 * how fragments join into lines, how a "[x]" prefix picks a level, how a mask filters lines, how
 * values are formatted, the global current-log slot, open lines kept per thread and per log, the
 * reentrant Mutex with ScopedLock, and FileLog writing into a temporary folder. A line reaches the
 * log only when a fragment holding a feed ends it. FileLogTest installs a fake clock in SetUp and
 * puts the previous provider back in TearDown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/FileLog.h"
#include "core/Log.h"
#include "core/Mutex.h"
#include "core/TimeSource.h"
#include "core/nString.h"
#include "../support/CapturedLog.h"

namespace {

using Bv::Log;

// Each captured line with its level.
std::vector<std::pair<std::string, int>> Leveled(const CapturedLog& log)
{
    // Pairs lines and levels by index, so it relies on CapturedLog keeping both vectors the same
    // length.
    std::vector<std::pair<std::string, int>> out;
    for (size_t i = 0; i < log.lines.size(); ++i)
        out.emplace_back(log.lines[i], log.levels[i]);
    return out;
}

// One table row: the fragments are streamed in order (nullptr allowed), mask goes to SetLevelMask,
// and want lists every expected line with its level, or nothing if all are dropped.
struct LineCase
{
    const char* name;
    std::vector<const char*> fragments;
    int32_t mask;
    std::vector<std::pair<std::string, int>> want;
};

TEST(Log, AssemblesLinesAndDerivesLevelsFromPrefixes)
{
    // The levels act as bit sets: error 9 = 8|1, warning 5 = 4|1, headline 3 = 2|1, script 17 =
    // 16|1, standard 1. Each row agrees with a line passing when its level shares a bit with the
    // mask. For example, error passes mask 1 (9 & 1) but not mask 4 (9 & 4 = 0), and mask -1
    // passes everything.
    const LineCase cases[] = {
        {"error", {"[!] ", "disk full", "\n"}, -1, {{"[!] disk full\n", 9}}},
        {"error under warning mask", {"[!] ", "disk full", "\n"}, 4, {}},
        {"error under standard mask", {"[!] ", "disk full", "\n"}, 1, {{"[!] disk full\n", 9}}},
        {"error under error mask", {"[!] x\n"}, 8, {{"[!] x\n", 9}}},
        {"warning", {"[*] w\n"}, -1, {{"[*] w\n", 5}}},
        {"warning under error mask", {"[*] w\n"}, 8, {}},
        {"headline of three characters", {"[H]", "\n"}, -1, {{"[H]\n", 3}}},
        {"headline under headline mask", {"[H] h\n"}, 2, {{"[H] h\n", 3}}},
        {"script", {"[S] ", "print", "\n"}, 16, {{"[S] print\n", 17}}},
        {"verbose is standard", {"[V] v\n"}, 1, {{"[V] v\n", 1}}},
        {"verbose under error mask", {"[V] v\n"}, 8, {}},
        {"unknown tag is standard", {"[?] q\n"}, -1, {{"[?] q\n", 1}}},
        {"short line", {"ab\n"}, -1, {{"ab\n", 1}}},
        {"nothing passes mask 0", {"[!] x\n", "plain\n"}, 0, {}},
        {"two feeds in one text", {"a\nb\n"}, -1, {{"a\nb\n", 1}, {"", 1}}},
        {"text after the feed goes with the line", {"x", "a\nb"}, -1, {{"xa\nb", 1}}},
        {"unterminated line is kept", {"[!] pending"}, -1, {}},
        {"null text is ignored", {"a", nullptr, "b\n"}, -1, {{"ab\n", 1}}},
    };
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh log per case, so an unterminated line from one row cannot run into the next
        // row's text.
        CapturedLog log;
        log.SetLevelMask(c.mask);
        for (const char* fragment : c.fragments)
            log << fragment;
        EXPECT_EQ(Leveled(log), c.want);
    }
}

TEST(Log, CutsOverlongLinesAtTheBufferSize)
{
    CapturedLog log;
    const std::string longText(10000, 'x');
    log << longText.c_str() << "\n";
    ASSERT_EQ(log.lines.size(), 1u);
    // The 10000-character text is cut to 8191 characters, and the feed after it does not survive
    // the cut, yet the line is still emitted.
    EXPECT_EQ(log.lines[0], std::string(8191, 'x'));
    // The buffers are empty again afterwards.
    log << "next\n";
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "next\n");
}

template <typename T>
std::string Formatted(T value)
{
    CapturedLog log;
    log << "v=" << value << "\n";
    return log.lines.empty() ? std::string("<none>") : log.lines[0];
}

TEST(Log, FormatsValues)
{
    // char is printed as its code (65), 4294967295u as -1, floats with three decimals, bools as
    // True/False and pointers as lowercase hex with 0x.
    EXPECT_EQ(Formatted(-5), "v=-5\n");
    EXPECT_EQ(Formatted(short(-3)), "v=-3\n");
    EXPECT_EQ(Formatted('A'), "v=65\n");
    // Unsigned values keep printing as signed: callers log -1 sentinels.
    EXPECT_EQ(Formatted(4294967295u), "v=-1\n");
    EXPECT_EQ(Formatted(static_cast<unsigned char>(200)), "v=200\n");
    EXPECT_EQ(Formatted(static_cast<unsigned short>(65535)), "v=65535\n");
    EXPECT_EQ(Formatted(1234567890123LL), "v=1234567890123\n");
    EXPECT_EQ(Formatted(2.5f), "v=2.500\n");
    EXPECT_EQ(Formatted(1.0 / 3.0), "v=0.333\n");
    // With three decimals, 3.4e38f prints 39 integer digits plus ".000", which makes 43 characters
    // after "v=".
    EXPECT_EQ(Formatted(3.4e38f).size(), std::string("v=\n").size() + 43);
    EXPECT_EQ(Formatted(true), "v=True\n");
    EXPECT_EQ(Formatted(false), "v=False\n");
    EXPECT_EQ(Formatted(reinterpret_cast<const void*>(uintptr_t(0x1234abcd))), "v=0x1234abcd\n");
    EXPECT_EQ(Formatted(static_cast<const void*>(nullptr)), "v=0x0\n");
    EXPECT_EQ(Formatted(nString("name")), "v=name\n");
    EXPECT_EQ(Formatted(nString()), "v=\n");
}

TEST(Log, NumbersNeverEmitALine)
{
    CapturedLog log;
    // Numbers and bools are appended to the open line and never end it. The level is still taken
    // from the "[!] " prefix once the feed arrives.
    log << "[!] " << 10 << 2.0f << true;
    EXPECT_TRUE(log.lines.empty());
    log << "\n";
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(Leveled(log)[0], std::make_pair(std::string("[!] 102.000True\n"), 9));
}

TEST(Log, LevelLettersAndPrefixLevels)
{
    // Letters map to bits: ! 8, * 4, H 2, S 16, s 1, and they OR together ("S!" gives 24). "a"
    // gives -1 and an "n" after it resets the mask to 0. Unknown letters are ignored, and empty or
    // null text gives 0.
    const std::pair<const char*, int32_t> masks[] = {
        {"!", 8}, {"*", 4}, {"H", 2}, {"S", 16}, {"s", 1}, {"S!", 24}, {"!*Hs", 15},
        {"a", -1}, {"an", 0}, {"n", 0}, {"aS", -1}, {"x!y", 8}, {"", 0},
    };
    for (const auto& m : masks)
        EXPECT_EQ(Log::MaskFromLetters(m.first), m.second) << m.first;
    EXPECT_EQ(Log::MaskFromLetters(nullptr), 0);

    // A level needs '[', a letter and ']' in the first three characters. "[!" and "[!x" fall back
    // to standard (1), as does any other opening.
    const std::pair<const char*, int> levels[] = {
        {"[!] e", 9}, {"[*] w", 5}, {"[H] h", 3}, {"[S] s", 17}, {"[V] v", 1},
        {"[!", 1}, {"[", 1}, {"", 1}, {"(!) x", 1}, {"[!x", 1},
    };
    for (const auto& l : levels)
        EXPECT_EQ(Log::LevelOf(l.first), l.second) << l.first;
}

TEST(Log, GlobalSlotSwitchesBetweenLogs)
{
    Log::GlobalSlot* slot = Log::Global();
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->defaultLog, nullptr);
    Log* before = Log::GetCurrent();
    CapturedLog capture;
    // The previous current log is restored at the end, so later tests do not keep writing into
    // this stack-local capture.
    Log::SetCurrent(&capture);
    EXPECT_EQ(Log::Global()->current, &capture);
    Log::Out() << "[*] routed\n";
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.levels[0], 5);
    // Clearing the slot falls back to the default log, not to null.
    Log::SetCurrent(nullptr);
    EXPECT_EQ(Log::GetCurrent(), slot->defaultLog);
    Log::SetCurrent(before);
}

TEST(Log, LevelWritersSpellThePrefixAndKeepTheText)
{
    // A writer's prefix decides where its line is routed; a wrong one would
    // file errors as warnings (or as standard lines the mask may drop).
    CapturedLog capture;
    Log* before = Log::GetCurrent();
    Log::SetCurrent(&capture);
    Log::Error() << "broken " << 1 << "\n";
    Log::Warning() << "odd\n";
    Log::Headline() << "started\n";
    Log::Script() << "said\n";
    // Restored before Error(other), which must write to the given log only and not to the current
    // one.
    Log::SetCurrent(before);
    CapturedLog other;
    Log::Error(other) << "elsewhere\n";

    const std::pair<const char*, int> expected[] = {
        {"[!] broken 1\n", Log::LevelError},
        {"[*] odd\n", Log::LevelWarning},
        {"[H] started\n", Log::LevelHeadline},
        {"[S] said\n", Log::LevelScript},
    };
    ASSERT_EQ(capture.lines.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(capture.lines[i], expected[i].first);
        EXPECT_EQ(capture.levels[i], expected[i].second);
    }
    ASSERT_EQ(other.lines.size(), 1u);
    EXPECT_EQ(other.lines[0], "[!] elsewhere\n");
}

TEST(Log, ThreadsLoggingAtOnceHandOverWholeLines)
{
    // Each line is written in many fragments, so a log that appends fragments
    // to one shared line splices them across threads.
    CapturedLog log;
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    // Each thread waits until all eight have started, so their writes overlap instead of running
    // one after another.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, &ready, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int k = 0; k < kLines; ++k)
                log << "[*] " << "thread " << t << " line " << k << " of " << kLines << " " << (k % 2 == 0) << "\n";
        });
    for (std::thread& thread : threads)
        thread.join();

    // 8 threads × 400 lines = 3200 whole lines, every one at warning level 5.
    ASSERT_EQ(log.lines.size(), size_t(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const auto& line : Leveled(log))
    {
        ASSERT_EQ(line.second, 5) << line.first;
        int t = -1;
        int k = -1;
        // Reads back the thread and line numbers. A line spliced from two threads would fail this
        // parse or the exact comparison that follows.
        ASSERT_EQ(sscanf(line.first.c_str(), "[*] thread %d line %d", &t, &k), 2) << line.first;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line.first;
        // Whole, and in the order its thread wrote them.
        ASSERT_EQ(k, next[t]) << line.first;
        ASSERT_EQ(line.first, "[*] thread " + std::to_string(t) + " line " + std::to_string(k) + " of 400 " +
                                  (k % 2 == 0 ? "True" : "False") + "\n");
        ++next[t];
    }
    for (int count : next)
        EXPECT_EQ(count, kLines);
}

TEST(Log, AThreadKeepsOneOpenLinePerLog)
{
    CapturedLog first;
    CapturedLog second;
    first << "[!] one ";
    second << "[H] two ";
    first << 1 << "\n";
    second << 2 << "\n";
    ASSERT_EQ(first.lines.size(), 1u);
    ASSERT_EQ(second.lines.size(), 1u);
    EXPECT_EQ(Leveled(first)[0], std::make_pair(std::string("[!] one 1\n"), 9));
    EXPECT_EQ(Leveled(second)[0], std::make_pair(std::string("[H] two 2\n"), 3));

    // A line left open by a log that died is not inherited by a new one.
    {
        CapturedLog dead;
        dead << "[!] never finished";
    }
    CapturedLog fresh;
    fresh << "fresh\n";
    ASSERT_EQ(fresh.lines.size(), 1u);
    EXPECT_EQ(fresh.lines[0], "fresh\n");

    // Another thread's open line stays out of this thread's.
    CapturedLog shared;
    shared << "[*] mine ";
    // The other thread's complete line is emitted first, while this thread's open "[*] mine "
    // stays pending until its own feed.
    std::thread([&shared] { shared << "[!] theirs\n"; }).join();
    shared << "\n";
    ASSERT_EQ(shared.lines.size(), 2u);
    EXPECT_EQ(shared.lines[0], "[!] theirs\n");
    EXPECT_EQ(shared.lines[1], "[*] mine \n");
}

// The mutex must be reentrant for its owner and must block other threads until each Lock has been
// matched by an Unlock.
TEST(Mutex, IsReentrantAndExcludesOtherThreads)
{
    Bv::Threading::Mutex mutex;
    ASSERT_TRUE(mutex.HasSection());
    // Calls TryLock from a new thread, because the owning thread's own TryLock would succeed
    // through reentry.
    auto triedElsewhere = [&mutex] {
        bool entered = false;
        std::thread other([&] {
            entered = mutex.TryLock();
            if (entered)
                mutex.Unlock();
        });
        other.join();
        return entered;
    };

    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock()); // the owner may enter again
    mutex.Unlock();
    EXPECT_FALSE(triedElsewhere()); // still held once
    mutex.Unlock();
    EXPECT_TRUE(triedElsewhere());

    {
        // ScopedLock locks on construction and releases in its destructor. An extra Unlock does
        // nothing, Relock takes the mutex again, and a null mutex is accepted.
        Bv::Threading::ScopedLock lock(&mutex);
        EXPECT_FALSE(triedElsewhere());
        lock.Unlock();
        EXPECT_TRUE(triedElsewhere());
        lock.Unlock(); // a second Unlock leaves nothing
        EXPECT_TRUE(triedElsewhere());
        lock.Relock(&mutex);
        EXPECT_FALSE(triedElsewhere());
    }
    EXPECT_TRUE(triedElsewhere());

    Bv::Threading::ScopedLock nothing(nullptr);
    nothing.Relock(nullptr);
}

// A folder of its own under the temp directory, removed with its files.
class FileLogTest : public ::testing::Test
{
protected:
    // mkdtemp replaces the X's with a unique name, so parallel runs get separate folders. Install
    // returns the provider it replaced, which is kept for TearDown.
    void SetUp() override
    {
        char pattern[] = "/tmp/zz_filelog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_path = m_dir + "/out.log";
        m_previous = Bv::TimeSource::Install(&m_fake);
    }
    // Only out.log is removed, so rmdir fails if a test leaves any other file in the folder.
    void TearDown() override
    {
        Bv::TimeSource::Install(m_previous);
        std::remove(m_path.c_str());
        rmdir(m_dir.c_str());
    }

    std::string Read() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists() const { return access(m_path.c_str(), F_OK) == 0; }
    void Write(const char* text) const
    {
        std::ofstream out(m_path, std::ios::binary);
        out << text;
    }

    std::string m_dir;
    std::string m_path;
    Bv::TimeSource::Fake m_fake;
    Bv::TimeSource::Provider* m_previous = nullptr;
};

TEST_F(FileLogTest, EmptiesTheFileAndAppendsEachLine)
{
    // Stale content must disappear when the log is constructed. The mask from "!" (8) later drops
    // the plain line and keeps the error.
    Write("stale content\n");
    Bv::FileLog log(m_path.c_str());
    EXPECT_TRUE(Exists());
    EXPECT_EQ(Read(), "");
    log << "[!] " << "first" << "\n";
    log << "second " << 2 << "\n";
    EXPECT_EQ(Read(), "[!] first\nsecond 2\n");
    log.SetLevelMask(Log::MaskFromLetters("!"));
    log << "dropped\n" << "[!] kept\n";
    EXPECT_EQ(Read(), "[!] first\nsecond 2\n[!] kept\n");
}

TEST_F(FileLogTest, FirstLineTruncatesWhateverAppearedSinceConstruction)
{
    // The file is emptied again when the first line is written, not only at construction.
    Bv::FileLog log(m_path.c_str());
    Write("written by someone else\n");
    log << "mine\n";
    EXPECT_EQ(Read(), "mine\n");
}

TEST_F(FileLogTest, KeepsNoFileOpenBetweenLines)
{
    // Deleting the file between lines works, and the next line creates the file again, so no
    // handle stays open.
    Bv::FileLog log(m_path.c_str());
    log << "one\n";
    ASSERT_EQ(std::remove(m_path.c_str()), 0);
    log << "two\n";
    EXPECT_EQ(Read(), "two\n");
}

TEST_F(FileLogTest, StampsLinesWithTheTimeSinceStart)
{
    struct Case
    {
        Bv::Time now;
        const char* want;
    };
    // Times are Time(seconds, nanoseconds) and print as hh:mm:ss:mmm. For example, 3723 s is 1 h 2
    // min 3 s, and 456000000 ns is 456 ms.
    const Case cases[] = {
        {Bv::Time(3723, 456000000), "01:02:03:456: [H] a\n"},
        {Bv::Time(30 * 86400 + 5, 500000000), "00:00:05:500: [H] a\n"}, // past 24.8 days
        {Bv::Time(2000000000, 999000000), "15:33:20:999: [H] a\n"},
    };
    for (const Case& c : cases)
    {
        // Each case builds a new log, and timestamps start switched off.
        Bv::FileLog log(m_path.c_str());
        EXPECT_FALSE(log.GetTimestamps());
        log.SetTimestamps(true);
        m_fake.SetTime(c.now);
        log << "[H] a\n";
        EXPECT_EQ(Read(), c.want);
    }
}

TEST_F(FileLogTest, MissingFolderLosesLinesQuietly)
{
    const std::string missing = m_dir + "/no/such/folder/out.log";
    // The lines are lost and no file appears, but the path is still kept as given. A null path
    // must not fail either.
    Bv::FileLog log(missing.c_str());
    log << "[!] lost\n";
    EXPECT_NE(access(missing.c_str(), F_OK), 0);
    EXPECT_STREQ(log.GetPath().GetText(), missing.c_str());

    Bv::FileLog unnamed(nullptr);
    unnamed << "lost too\n";
}

} // namespace
