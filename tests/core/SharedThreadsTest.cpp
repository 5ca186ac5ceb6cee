#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/nSharedArrayList.h"
#include "core/nSharedList.h"
#include "core/nSharedPtr.h"
#include "core/nWeakPtr.h"

// These run under the thread sanitizer in the tsan build, where a racy count,
// block teardown or block installation shows up as a report.

namespace {

struct Counted : nSharedObject
{
    explicit Counted(std::atomic<int>* destroyed) : destroyed(destroyed) {}
    ~Counted() override { destroyed->fetch_add(1); }
    std::atomic<int>* destroyed;
    int payload = 7;
};

constexpr int kThreads = 4;

} // namespace

TEST(SharedThreads, LastStrongAndLastWeakDieOnDifferentThreads)
{
    constexpr int kRounds = 150;
    std::atomic<int> destroyed{0};
    std::atomic<int> failures{0};
    for (int round = 0; round < kRounds; ++round)
    {
        nSharedPtr<Counted> origin(new Counted(&destroyed));
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            // Each thread starts with its own reference.
            threads.emplace_back([&, t, mine = origin] () mutable {
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                // All threads ask for the weak block at about the same time.
                nWeakPtr<Counted> weak(mine.Get());
                if (!weak.IsAlive() || weak.Get()->payload != 7)
                    failures.fetch_add(1);
                for (int i = 0; i < 20; ++i)
                {
                    nSharedPtr<Counted> copy(mine);
                    nWeakPtr<Counted> other(weak);
                    if (!other.IsAlive())
                        failures.fetch_add(1);
                }
                if (t % 2 == 0)
                {
                    mine = nullptr; // maybe the last strong reference
                    // weak goes at scope end, maybe after the object
                }
                else
                {
                    nWeakPtr<Counted> gone(std::move(weak));
                    gone = nullptr; // weak first, strong at scope end
                }
            });
        }
        origin = nullptr;
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(destroyed.load(), round + 1) << "round " << round;
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST(SharedThreads, WeakPointersOutliveTheObjectOnAnotherThread)
{
    constexpr int kRounds = 150;
    std::atomic<int> destroyed{0};
    for (int round = 0; round < kRounds; ++round)
    {
        auto* object = new Counted(&destroyed);
        nSharedPtr<Counted> strong(object);
        nWeakPtr<Counted> watcher(object);
        std::atomic<bool> released{false};
        std::thread releaser([&] {
            strong = nullptr;
            released.store(true);
        });
        // Probing while the object dies: once it reports dead it stays dead.
        bool seenDead = false, revived = false;
        while (!released.load())
        {
            bool alive = watcher.IsAlive();
            revived = revived || (seenDead && alive);
            seenDead = seenDead || !alive;
            std::this_thread::yield();
        }
        releaser.join();
        EXPECT_FALSE(revived);
        EXPECT_FALSE(watcher.IsAlive());
        std::thread dropper([w = std::move(watcher)] () mutable { w = nullptr; });
        dropper.join();
    }
    EXPECT_EQ(destroyed.load(), kRounds);
}

TEST(SharedThreads, OwningContainersReleaseFromEveryThread)
{
    constexpr int kObjects = 64;
    std::atomic<int> destroyed{0};
    std::vector<Counted*> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(new Counted(&destroyed));
    // Every thread gets its own containers over the same objects, all filled
    // before any thread starts dropping them.
    std::vector<nSharedList<Counted*>*> lists;
    std::vector<nSharedArrayList<Counted*>*> arrays;
    for (int t = 0; t < kThreads; ++t)
    {
        lists.push_back(new nSharedList<Counted*>);
        arrays.push_back(new nSharedArrayList<Counted*>);
        for (Counted* object : objects)
        {
            lists.back()->InsertAfter(object, nullptr);
            arrays.back()->Insert(object, 0);
        }
    }
    EXPECT_EQ(objects[0]->GetRefCount(), 2 * kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([list = lists[size_t(t)], array = arrays[size_t(t)], t] {
            for (int i = 0; i < kObjects; i += 2 + t)
                array->Remove(0);
            delete list;
            delete array;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(destroyed.load(), kObjects);
}

// A user on another thread holds the object through its weak pointer while
// the last owner lets go: the object must never die under the user, and
// once it is gone no use may start.
TEST(SharedThreads, AWeakUseKeepsTheObjectAliveWhileTheLastOwnerLetsGo)
{
    constexpr int kRounds = 300;
    std::atomic<int> destroyed{0};
    std::atomic<int> diedUnderUse{0};
    std::atomic<int> usedAfterDeath{0};
    for (int round = 0; round < kRounds; ++round)
    {
        nSharedPtr<Counted> owner(new Counted(&destroyed));
        nWeakPtr<Counted> weak(owner.Get());
        const int before = destroyed.load();
        std::atomic<bool> started{false};
        std::thread user([&] {
            started = true;
            for (;;)
            {
                nWeakUse<Counted> use(weak);
                if (!use)
                    break;
                if (destroyed.load() != before)
                    ++diedUnderUse;
                if (use->payload != 7)
                    ++diedUnderUse;
            }
            nWeakUse<Counted> late(weak);
            if (late)
                ++usedAfterDeath;
        });
        while (!started)
            std::this_thread::yield();
        owner = nullptr;
        user.join();
    }
    EXPECT_EQ(destroyed.load(), kRounds);
    EXPECT_EQ(diedUnderUse.load(), 0);
    EXPECT_EQ(usedAfterDeath.load(), 0);
}

// The other half of the same contract, seen across threads: a refusal is
// final. Two users keep retaining, so the last release often meets a retain
// that got in first; whoever has been refused, nobody may be granted a use
// afterwards, and the object must not outlive the refusal.
TEST(SharedThreads, ARefusedUseIsFinalForEveryThread)
{
    constexpr int kRounds = 300;
    constexpr int kUsers = 2;
    std::atomic<int> destroyed{0};
    std::atomic<int> grantedAfterRefusal{0};
    for (int round = 0; round < kRounds; ++round)
    {
        nSharedPtr<Counted> owner(new Counted(&destroyed));
        nWeakPtr<Counted> weak(owner.Get());
        std::atomic<bool> refused{false};
        std::atomic<int> started{0};
        std::vector<std::thread> users;
        for (int u = 0; u < kUsers; ++u)
        {
            users.emplace_back([&] {
                started.fetch_add(1);
                for (;;)
                {
                    const bool refusedBefore = refused.load();
                    nWeakUse<Counted> use(weak);
                    if (!use)
                    {
                        refused.store(true);
                        break;
                    }
                    if (refusedBefore)
                        grantedAfterRefusal.fetch_add(1);
                }
            });
        }
        while (started.load() < kUsers)
            std::this_thread::yield();
        owner = nullptr;
        for (std::thread& user : users)
            user.join();
        EXPECT_EQ(destroyed.load(), round + 1) << "a refused object must not live on";
    }
    EXPECT_EQ(grantedAfterRefusal.load(), 0);
}

// An object nobody shares is lent as it is (nothing retained, so nothing to
// release into a delete); a released one is not lent at all.
TEST(SharedThreads, AWeakUseLendsUnsharedObjectsAndRefusesDeadOnes)
{
    std::atomic<int> destroyed{0};
    auto* unshared = new Counted(&destroyed);
    nWeakPtr<Counted> weak(unshared);
    {
        nWeakUse<Counted> use(weak);
        ASSERT_TRUE(use);
        EXPECT_EQ(use.Get(), unshared);
        EXPECT_EQ(unshared->GetRefCount(), 0);
    }
    EXPECT_EQ(destroyed.load(), 0);
    {
        nSharedPtr<Counted> owner(unshared);
        nWeakUse<Counted> use(weak);
        ASSERT_TRUE(use);
        EXPECT_EQ(unshared->GetRefCount(), 2) << "held for the use";
    }
    EXPECT_EQ(destroyed.load(), 1);
    nWeakUse<Counted> late(weak);
    EXPECT_FALSE(late);
    EXPECT_EQ(late.Get(), nullptr);
}
