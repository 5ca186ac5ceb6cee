#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "../support/RunBounded.h"
#include "core/Log.h"
#include "core/TimeSource.h"
#include "platform/Job.h"
#include "platform/JobGroup.h"
#include "platform/JobSystem.h"
#include "platform/JobWorkerThread.h"
#include "platform/Thread.h"

using Bv::Threading::Job;
using Bv::Threading::JobGroup;
using Bv::Threading::JobSystem;

namespace {

// Counts its runs and remembers where it ran.
class RecordingJob : public Job
{
public:
    void Run(int32_t workerIndex) override
    {
        runs.fetch_add(1);
        index = workerIndex;
        threadName = Bv::Threading::GetThreadName();
    }
    std::atomic<int> runs{0};
    int32_t index = -1;
    std::string threadName;
};

// Holds its worker until the gate opens.
class GatedJob : public Job
{
public:
    explicit GatedJob(const std::atomic<bool>& gate) : m_gate(gate) {}
    void Run(int32_t workerIndex) override
    {
        index = workerIndex;
        started.store(true);
        while (!m_gate.load())
            std::this_thread::yield();
        runs.fetch_add(1);
    }
    std::atomic<bool> started{false};
    std::atomic<int> runs{0};
    int32_t index = -1;

private:
    const std::atomic<bool>& m_gate;
};

std::vector<std::unique_ptr<RecordingJob>> MakeJobs(int count)
{
    std::vector<std::unique_ptr<RecordingJob>> jobs;
    for (int i = 0; i < count; ++i)
        jobs.push_back(std::make_unique<RecordingJob>());
    return jobs;
}

template <typename Predicate> void WaitUntil(Predicate predicate)
{
    while (!predicate())
        std::this_thread::yield();
}

} // namespace

TEST(JobSystem, WithoutWorkersRunsInlineBeforeSubmitReturns)
{
    JobSystem system;
    JobGroup group;
    RecordingJob job;
    EXPECT_TRUE(system.Submit(&job, &group));
    EXPECT_TRUE(job.IsDone());
    EXPECT_EQ(job.runs.load(), 1);
    EXPECT_EQ(job.index, 0);
    EXPECT_TRUE(group.IsDone());
    // Whoever ran the job stamped it around Run.
    EXPECT_LE(job.GetStartTime(), job.GetEndTime());
    EXPECT_FALSE(job.GetEndTime() == Bv::Time());
}

// A submitter with one job's worth of work runs it itself: with workers
// started it still runs on the calling thread, done and stamped when the
// call returns, and the job can then be queued as usual.
TEST(JobSystem, RunHereRunsOnTheCallingThreadWithWorkersStarted)
{
    JobSystem system;
    ASSERT_TRUE(system.Start(2));
    const std::string caller = Bv::Threading::GetThreadName();
    RecordingJob job;
    system.RunHere(&job);
    EXPECT_TRUE(job.IsDone());
    EXPECT_EQ(job.runs.load(), 1);
    EXPECT_EQ(job.index, 0);
    EXPECT_EQ(job.threadName, caller);
    EXPECT_LE(job.GetStartTime(), job.GetEndTime());
    EXPECT_FALSE(job.GetEndTime() == Bv::Time());
    system.RunHere(&job);
    EXPECT_EQ(job.runs.load(), 2);
    EXPECT_TRUE(system.Submit(&job));
    EXPECT_TRUE(system.Wait(&job));
    EXPECT_EQ(job.runs.load(), 3);
    EXPECT_GE(job.index, 0);
    system.RunHere(nullptr);
    system.Stop();
}

TEST(JobSystem, AJobStillQueuedCannotBeSubmittedAgain)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::atomic<bool> gate{false};
            GatedJob job(gate);
            JobSystem system;
            system.Start(1);
            system.Submit(&job, nullptr);
            system.Submit(&job, nullptr);
        },
        "job submitted again before it finished");
#endif
}

TEST(JobSystem, WorkersRunEveryJobOnceWithTheirIndexAndName)
{
    JobSystem system;
    ASSERT_TRUE(system.Start(1));
    auto jobs = MakeJobs(300);
    JobGroup group;
    for (auto& job : jobs)
        system.Submit(job.get(), &group);
    system.Wait(&group);
    for (auto& job : jobs)
    {
        ASSERT_TRUE(job->IsDone());
        ASSERT_EQ(job->runs.load(), 1);
        // The submitter may help while the queue is full; such runs are inline.
        ASSERT_TRUE(job->index == 1 || job->index == 0) << job->index;
        if (job->index == 1)
        {
            ASSERT_EQ(job->threadName, "Job Worker Thread 1");
        }
        ASSERT_LE(job->GetStartTime(), job->GetEndTime());
    }
    EXPECT_EQ(group.GetJobCount(), 300u);
}

namespace {

class SleepingJob : public Job
{
public:
    void Run(int32_t) override { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
};

int64_t TotalNanoseconds(const Bv::Time& time)
{
    return int64_t(time.seconds) * 1000000000 + time.nanoseconds;
}

} // namespace

// Job times are on the engine's clock (time since process start), so they
// line up with times read around the job, on a worker and inline alike.
TEST(JobSystem, JobTimesFallOnTheEngineClockAroundRun)
{
    SleepingJob never;
    EXPECT_TRUE(never.GetStartTime() == Bv::Time()) << "a job that never ran has no times";
    EXPECT_TRUE(never.GetEndTime() == Bv::Time());

    for (uint32_t workers : {0u, 1u})
    {
        JobSystem system;
        ASSERT_TRUE(system.Start(workers));
        SleepingJob job;
        Bv::Time before;
        Bv::TimeSource::GetTime(before);
        system.Submit(&job, nullptr);
        system.Wait(&job);
        Bv::Time after;
        Bv::TimeSource::GetTime(after);

        const int64_t start = TotalNanoseconds(job.GetStartTime());
        const int64_t end = TotalNanoseconds(job.GetEndTime());
        constexpr int64_t kSlack = 2000000; // 2 ms: the clocks' conversion, not the machine's speed
        EXPECT_GE(start, TotalNanoseconds(before) - kSlack) << workers;
        EXPECT_LE(end, TotalNanoseconds(after) + kSlack) << workers;
        EXPECT_GE(end - start, 20000000 - kSlack) << workers;
        // Read again: the same answer.
        EXPECT_EQ(TotalNanoseconds(job.GetStartTime()), start);
        EXPECT_EQ(TotalNanoseconds(job.GetEndTime()), end);
    }
}

TEST(JobSystem, GroupIsDoneOnlyWhenItsLastJobHasFinished)
{
    JobSystem system;
    ASSERT_TRUE(system.Start(2));
    JobGroup group;
    EXPECT_TRUE(group.IsDone()) << "an empty group is done";

    std::atomic<bool> gate{false};
    GatedJob slow(gate);
    auto quick = MakeJobs(20);
    system.Submit(&slow, &group);
    for (auto& job : quick)
        system.Submit(job.get(), &group);
    WaitUntil([&] { return slow.started.load(); });
    for (auto& job : quick)
        system.Wait(job.get());
    // A job reports to its group just after its own done flag.
    WaitUntil([&] { return group.GetOutstandingCount() <= 1; });
    EXPECT_FALSE(group.IsDone());
    EXPECT_EQ(group.GetOutstandingCount(), 1);
    EXPECT_FALSE(slow.IsDone());

    gate.store(true);
    system.Wait(&group);
    EXPECT_TRUE(slow.IsDone());
    EXPECT_EQ(slow.runs.load(), 1);

    // A cleared group forgets its jobs and can be used again.
    group.Clear();
    EXPECT_EQ(group.GetJobCount(), 0u);
    EXPECT_TRUE(group.IsDone());
    RecordingJob again;
    system.Submit(&again, &group);
    system.Wait(&group);
    EXPECT_EQ(group.GetJobCount(), 1u);
    EXPECT_EQ(group.GetJob(0), &again);
    EXPECT_EQ(again.runs.load(), 1);
}

TEST(JobSystem, ManyProducersWithTheirOwnGroups)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 1500;
    JobSystem system;
    ASSERT_TRUE(system.Start(3));
    auto jobs = MakeJobs(kProducers * kPerProducer);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            JobGroup group;
            for (int i = 0; i < kPerProducer; ++i)
                system.Submit(jobs[p * kPerProducer + i].get(), &group);
            system.Wait(&group);
            EXPECT_EQ(group.GetJobCount(), size_t(kPerProducer));
        });
    for (auto& t : producers)
        t.join();
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        ASSERT_EQ(jobs[i]->runs.load(), 1) << "job " << i;
        ASSERT_GE(jobs[i]->index, 0);
        ASSERT_LE(jobs[i]->index, 3);
    }
}

TEST(JobSystem, SubmitterRunsJobsItselfWhenTheQueueStaysFull)
{
    JobSystem system;
    ASSERT_TRUE(system.Start(1));
    std::atomic<bool> gate{false};
    GatedJob blocker(gate);
    system.Submit(&blocker, nullptr);
    WaitUntil([&] { return blocker.started.load(); });

    // The only worker is held: more jobs than the queue holds must still go
    // through, or Submit would spin forever.
    auto jobs = MakeJobs(600);
    RunBounded("Submit into a full queue", [&] {
        for (auto& job : jobs)
            system.Submit(job.get(), nullptr);
    });
    int inline_runs = 0;
    for (auto& job : jobs)
        if (job->IsDone())
            inline_runs += job->index == 0 ? 1 : 0;
    EXPECT_GE(inline_runs, 600 - 256);

    gate.store(true);
    for (auto& job : jobs)
        system.Wait(job.get());
    for (auto& job : jobs)
        ASSERT_EQ(job->runs.load(), 1);
    system.Wait(&blocker);
    EXPECT_EQ(blocker.index, 1);
}

TEST(JobSystem, RestartingLeavesOnlyTheNewPool)
{
    JobSystem system;
    ASSERT_TRUE(system.Start(3));
    EXPECT_EQ(system.GetWorkerCount(), 3u);
    ASSERT_TRUE(system.Start(2));
    EXPECT_EQ(system.GetWorkerCount(), 2u);
    EXPECT_EQ(system.GetStartedWorkerCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(system.GetWorker(i)->GetIndex(), int32_t(i + 1));
    EXPECT_EQ(system.GetWorker(2), nullptr);

    auto jobs = MakeJobs(200);
    JobGroup group;
    for (auto& job : jobs)
        system.Submit(job.get(), &group);
    system.Wait(&group);
    for (auto& job : jobs)
    {
        EXPECT_EQ(job->runs.load(), 1);
        EXPECT_LE(job->index, 2);
    }
}

TEST(JobSystem, StopWithBusyWorkersReturnsAndDrainsTheQueue)
{
    constexpr uint32_t kWorkers = 4;
    JobSystem system;
    ASSERT_TRUE(system.Start(kWorkers));
    std::atomic<bool> gate{false};
    std::vector<std::unique_ptr<GatedJob>> blockers;
    for (uint32_t i = 0; i < kWorkers; ++i)
    {
        blockers.push_back(std::make_unique<GatedJob>(gate));
        system.Submit(blockers.back().get(), nullptr);
    }
    for (auto& blocker : blockers)
        WaitUntil([&] { return blocker->started.load(); });
    // Queued behind the busy workers: Stop must not strand them.
    auto queued = MakeJobs(100);
    for (auto& job : queued)
        system.Submit(job.get(), nullptr);

    std::thread opener([&] {
        // Every wake-up Stop gives happens while all workers are busy.
        for (uint32_t i = 0; i < kWorkers; ++i)
            WaitUntil([&] { return !system.GetWorker(i)->IsActive(); });
        gate.store(true);
    });
    RunBounded("Stop with busy workers", [&] { system.Stop(); });
    opener.join();

    EXPECT_EQ(system.GetWorkerCount(), 0u);
    for (auto& blocker : blockers)
        EXPECT_EQ(blocker->runs.load(), 1);
    for (auto& job : queued)
        EXPECT_EQ(job->runs.load(), 1);

    // Without workers the system runs jobs inline again.
    RecordingJob after;
    system.Submit(&after, nullptr);
    EXPECT_EQ(after.index, 0);
}

TEST(JobSystem, IdleWorkersWakeForEveryBurst)
{
    JobSystem system;
    ASSERT_TRUE(system.Start(2));
    // Bursts separated by idle periods let the workers fall asleep between
    // them; a lost wake-up leaves a burst unfinished.
    for (int burst = 0; burst < 50; ++burst)
    {
        auto jobs = MakeJobs(1 + burst % 7);
        JobGroup group;
        for (auto& job : jobs)
            system.Submit(job.get(), &group);
        RunBounded("a burst of jobs", [&] { system.Wait(&group); });
        for (auto& job : jobs)
            ASSERT_EQ(job->runs.load(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(JobSystem, RunOneTakesQueuedWorkOnTheCallingThread)
{
    JobSystem system;
    EXPECT_FALSE(system.RunOne(5)) << "nothing queued";
    ASSERT_TRUE(system.Start(1));
    std::atomic<bool> gate{false};
    GatedJob blocker(gate);
    system.Submit(&blocker, nullptr);
    WaitUntil([&] { return blocker.started.load(); });
    RecordingJob job;
    system.Submit(&job, nullptr);
    EXPECT_TRUE(system.RunOne(7));
    EXPECT_EQ(job.index, 7);
    EXPECT_TRUE(job.IsDone());
    EXPECT_FALSE(system.RunOne(7));
    gate.store(true);
    system.Wait(&blocker);
}

TEST(JobSystem, GroupFinishesWhileItsWorkerRunsAnotherGroupsJob)
{
    // One worker runs a group's jobs, then a job that never ends until the
    // group was seen done (or without a group at all): a worker that sits on
    // its finished count while it runs other work would hang this test.
    for (const bool blockerHasGroup : {true, false})
    {
        JobSystem system;
        ASSERT_TRUE(system.Start(1));
        std::atomic<bool> gate{false};
        GatedJob blocker(gate);
        JobGroup first;
        JobGroup second;
        auto jobs = MakeJobs(40);
        for (auto& job : jobs)
            system.Submit(job.get(), &first);
        system.Submit(&blocker, blockerHasGroup ? &second : nullptr);
        RunBounded("a group whose last job ran before another group's", [&] {
            system.Wait(&first);
            WaitUntil([&] { return blocker.started.load(); });
        });
        EXPECT_TRUE(first.IsDone());
        EXPECT_EQ(first.GetOutstandingCount(), 0);
        for (auto& job : jobs)
            EXPECT_EQ(job->runs.load(), 1);
        if (blockerHasGroup)
        {
            EXPECT_FALSE(second.IsDone());
            EXPECT_EQ(second.GetOutstandingCount(), 1);
        }
        gate.store(true);
        system.Wait(&second);
        system.Wait(&blocker);
        EXPECT_EQ(blocker.runs.load(), 1);
    }
}

TEST(JobSystem, ManyProducersShareOneGroup)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 1000;
    JobSystem system;
    ASSERT_TRUE(system.Start(3));
    auto jobs = MakeJobs(kProducers * kPerProducer);
    JobGroup group;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                system.Submit(jobs[p * kPerProducer + i].get(), &group);
        });
    for (auto& t : producers)
        t.join();
    system.Wait(&group);
    EXPECT_EQ(group.GetOutstandingCount(), 0);
    // The list holds every job exactly once, whatever the interleaving.
    ASSERT_EQ(group.GetJobCount(), jobs.size());
    std::vector<int> listed(jobs.size(), 0);
    for (size_t i = 0; i < group.GetJobCount(); ++i)
    {
        Job* job = group.GetJob(i);
        ASSERT_NE(job, nullptr);
        for (size_t j = 0; j < jobs.size(); ++j)
            if (jobs[j].get() == job)
                ++listed[j];
    }
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        ASSERT_EQ(listed[j], 1) << "job " << j;
        ASSERT_EQ(jobs[j]->runs.load(), 1) << "job " << j;
    }
}

TEST(JobSystem, SingleJobsRacingWorkersThatFallAsleep)
{
    // Submissions land just as workers give up waiting and go to sleep, from
    // several threads at once; a lost or misplaced wake-up strands a job.
    constexpr int kProducers = 3;
    constexpr int kRounds = 300;
    JobSystem system;
    ASSERT_TRUE(system.Start(4));
    RunBounded("single jobs submitted around sleeping workers", [&] {
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                for (int round = 0; round < kRounds; ++round)
                {
                    RecordingJob job;
                    system.Submit(&job, nullptr);
                    system.Wait(&job);
                    EXPECT_EQ(job.runs.load(), 1);
                    // Pauses of every length around the workers' idle watch,
                    // measured by the clock: on a busy machine each yield can
                    // give the processor away for a whole time slice, and a
                    // count of yields made the test run for minutes.
                    const int pause = (round * 7 + p * 13) % 40;
                    if (pause > 20)
                    {
                        std::this_thread::sleep_for(std::chrono::microseconds(pause * 10));
                    }
                    else
                    {
                        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(pause * 10);
                        while (std::chrono::steady_clock::now() < until)
                            std::this_thread::yield();
                    }
                }
            });
        for (auto& t : producers)
            t.join();
    });
    // After all that, every worker still answers a burst that needs them all.
    std::atomic<int> arrived{0};
    class MeetJob : public Job
    {
    public:
        explicit MeetJob(std::atomic<int>& arrived) : m_arrived(arrived) {}
        void Run(int32_t) override
        {
            m_arrived.fetch_add(1);
            while (m_arrived.load() < 4)
                std::this_thread::yield();
        }

    private:
        std::atomic<int>& m_arrived;
    };
    std::vector<std::unique_ptr<MeetJob>> meet;
    JobGroup group;
    for (int i = 0; i < 4; ++i)
    {
        meet.push_back(std::make_unique<MeetJob>(arrived));
        system.Submit(meet.back().get(), &group);
    }
    RunBounded("four jobs that need four workers", [&] { system.Wait(&group); });
    EXPECT_EQ(arrived.load(), 4);
}

// A pool whose threads could not be created must not strand jobs in the
// queue: with no worker running, jobs run inline as with no workers at all.
// Thread creation is made to fail by leaving the process no address space
// for a thread stack, in a fresh process of its own.
TEST(JobSystem, WorkersWhoseThreadsCannotStartLeaveJobsInline)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            class Lines : public Bv::Log
            {
            public:
                void Output(const char* line, int8_t) override { text += line; }
                std::string text;
            } log;
            log.text.reserve(4096);
            Bv::Log::SetCurrent(&log);
            JobSystem system;
            RecordingJob job;
            JobGroup group;

            long pages = 0;
            std::FILE* statm = std::fopen("/proc/self/statm", "r");
            if (!statm || std::fscanf(statm, "%ld", &pages) != 1)
                std::_Exit(100);
            std::fclose(statm);
            // A megabyte for the heap to grow by, far less than a thread stack.
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (1u << 20);
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                std::_Exit(101);

            int failures = 0;
            failures += system.Start(2) ? 0 : 1;
            failures += system.GetWorkerCount() == 2 && system.GetStartedWorkerCount() == 0 ? 0 : 2;
            failures += log.text.find("[*] Failed to create worker thread 1.\n") != std::string::npos &&
                                log.text.find("[*] Failed to create worker thread 2.\n") != std::string::npos
                            ? 0
                            : 4;
            system.Submit(&job, &group);
            failures += job.runs.load() == 1 && job.index == 0 && job.IsDone() ? 0 : 8;
            failures += group.IsDone() ? 0 : 16;
            system.Stop();
            failures += system.GetWorkerCount() == 0 ? 0 : 32;
            Bv::Log::SetCurrent(nullptr);
            // Leave without destructors: a stranded job would hold its group.
            std::_Exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}
