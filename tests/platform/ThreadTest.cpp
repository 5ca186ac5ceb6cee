#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/Event.h"
#include "platform/Thread.h"

using Bv::Threading::Event;
using Bv::Threading::Thread;

namespace {

class NamingThread : public Thread
{
public:
    explicit NamingThread(const char* name) : m_name(name) {}
    void Run() override
    {
        Bv::Threading::SetThreadName(m_name);
        fullName = Bv::Threading::GetThreadName();
        char buffer[64] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        systemName = buffer;
    }
    std::string fullName;
    std::string systemName;

private:
    const char* m_name;
};

class GatedThread : public Thread
{
public:
    void Run() override
    {
        while (!gate.load())
            std::this_thread::yield();
        finished.store(true);
    }
    std::atomic<bool> gate{false};
    std::atomic<bool> finished{false};
};

} // namespace

TEST(Thread, SystemNameIsCutWhileTheFullNameIsKept)
{
    struct Case
    {
        const char* name;
        const char* systemName;
    };
    const Case cases[] = {
        {"Mixer", "Mixer"},
        {"Exactly15Chars!", "Exactly15Chars!"},
        {"Job Worker Thread 12", "Job Worker Thre"},
        {"Network file system worker", "Network file sy"},
        // "é" takes bytes 14 and 15: it is dropped whole, not split.
        {"Audio streamerxé decoder", "Audio streamerx"},
        {"Audio streamer é", "Audio streamer "},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        NamingThread thread(c.name);
        ASSERT_TRUE(thread.Start());
        thread.Join();
        EXPECT_EQ(thread.fullName, c.name);
        EXPECT_EQ(thread.systemName, c.systemName) << c.name;
    }
}

TEST(Thread, NamesBelongToTheirOwnThread)
{
    Bv::Threading::SetThreadName("Main test thread of the suite");
    NamingThread other("Other");
    ASSERT_TRUE(other.Start());
    other.Join();
    EXPECT_STREQ(Bv::Threading::GetThreadName(), "Main test thread of the suite");
    EXPECT_EQ(other.fullName, "Other");
}

// Counts what the calling thread may run on, not what the machine has: a
// process held to one processor must see one.
TEST(Thread, UsableProcessorsFollowTheThreadsAffinity)
{
    std::thread held([] {
        cpu_set_t all;
        CPU_ZERO(&all);
        ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(all), &all), 0);
        EXPECT_EQ(Bv::Threading::GetUsableProcessorCount(), CPU_COUNT(&all));
        int first = 0;
        while (!CPU_ISSET(first, &all))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(one), &one), 0);
        EXPECT_EQ(Bv::Threading::GetUsableProcessorCount(), 1);
    });
    held.join();
}

TEST(Thread, RunningFromStartUntilTheBodyReturns)
{
    GatedThread thread;
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start());
    // Set before the new thread is scheduled, so this never reads a stale 0.
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.HasThread());
    EXPECT_FALSE(thread.Start()) << "a thread object runs one body at a time";
    thread.gate.store(true);
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.HasThread());
    EXPECT_TRUE(thread.finished.load());

    // Once joined, it can run again.
    thread.finished.store(false);
    ASSERT_TRUE(thread.Start());
    thread.Join();
    EXPECT_TRUE(thread.finished.load());
}

namespace
{
// Lives outside the thread object: once the derived destructor has run, the
// body may touch nothing of the object but what the base still owns.
std::atomic<bool> g_slowThreadDone{false};
} // namespace

TEST(Thread, DestructorJoinsAThreadStillRunning)
{
    class SlowThread : public Thread
    {
    public:
        void Run() override
        {
            started.store(true);
            for (int i = 0; i < 2000; ++i)
                std::this_thread::yield();
            g_slowThreadDone.store(true);
        }

        std::atomic<bool> started{false};
    };
    g_slowThreadDone.store(false);
    {
        SlowThread thread;
        ASSERT_TRUE(thread.Start());
        while (!thread.started.load())
            std::this_thread::yield();
    }
    EXPECT_TRUE(g_slowThreadDone.load());
}

TEST(Event, AutoResetWithPendingSignal)
{
    Event event;
    ASSERT_TRUE(event.Create());
    const Bv::Time none(0, 0);
    EXPECT_FALSE(event.Wait(none)) << "created unsignalled";
    event.Set();
    // A signal given while nobody waits is kept for the next waiter ...
    EXPECT_TRUE(event.Wait(none));
    // ... and consumed by it.
    EXPECT_FALSE(event.Wait(Bv::Time(0, 1000000)));
    event.Set();
    event.Set();
    EXPECT_TRUE(event.Wait(none));
    EXPECT_FALSE(event.Wait(none)) << "two signals before a wait count as one";
}

TEST(Event, SetFromAnotherThreadReleasesAWaiter)
{
    Event event;
    ASSERT_TRUE(event.Create());
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        event.Wait();
        released.store(true);
    });
    event.Set();
    waiter.join();
    EXPECT_TRUE(released.load());
}
