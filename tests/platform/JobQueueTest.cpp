/*
 * Tests JobQueue as a fixed ring of 256 cells. It checks first-in first-out order and the full and
 * empty results, the per-cell sequence numbers after the positions have gone round the ring
 * several times, and that concurrent producers and consumers pass each job exactly once. QueuedJob
 * carries its creation index, so the tests can check order and count after a dequeue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Job.h"
#include "platform/JobQueue.h"

using Bv::Threading::Job;
using Bv::Threading::JobQueue;

namespace {

// Run does nothing; these jobs only travel through the queue, and number identifies them.
class QueuedJob : public Job
{
public:
    explicit QueuedJob(int number) : number(number) {}
    void Run(int32_t) override {}
    int number;
};

std::vector<std::unique_ptr<QueuedJob>> MakeQueuedJobs(int count)
{
    std::vector<std::unique_ptr<QueuedJob>> jobs;
    for (int i = 0; i < count; ++i)
        jobs.push_back(std::make_unique<QueuedJob>(i));
    return jobs;
}

} // namespace

TEST(JobQueue, HoldsExactly256JobsAndFreesACellPerDequeue)
{
    auto queue = std::make_unique<JobQueue>();
    // 258 jobs: 256 fill the queue, and the last two show that one dequeue frees exactly one cell.
    auto jobs = MakeQueuedJobs(258);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(queue->TryEnqueue(jobs[i].get())) << i;
    EXPECT_FALSE(queue->TryEnqueue(jobs[256].get()));

    Job* out = nullptr;
    ASSERT_TRUE(queue->TryDequeue(out));
    EXPECT_EQ(out, jobs[0].get());
    EXPECT_TRUE(queue->TryEnqueue(jobs[256].get()));
    EXPECT_FALSE(queue->TryEnqueue(jobs[257].get()));

    // Everything comes back out in order, then the queue reports empty.
    for (int i = 1; i <= 256; ++i)
    {
        ASSERT_TRUE(queue->TryDequeue(out)) << i;
        // jobs[0] has already left and jobs[256] went in last, so the numbers come out as 1
        // through 256.
        EXPECT_EQ(static_cast<QueuedJob*>(out)->number, i);
    }
    EXPECT_FALSE(queue->TryDequeue(out));
}

TEST(JobQueue, StaysCorrectAfterPositionsPassManyLaps)
{
    auto queue = std::make_unique<JobQueue>();
    auto jobs = MakeQueuedJobs(1000);
    Job* out = nullptr;
    // Batches of a size prime to 256, so the cells are reused unevenly.
    int next = 0;
    while (next < 1000)
    {
        // Ten batches of 97 reach 970, then a final batch of 30 ends exactly at 1000.
        const int batch = next + 97 <= 1000 ? 97 : 1000 - next;
        for (int i = 0; i < batch; ++i)
            ASSERT_TRUE(queue->TryEnqueue(jobs[next + i].get()));
        for (int i = 0; i < batch; ++i)
        {
            ASSERT_TRUE(queue->TryDequeue(out));
            ASSERT_EQ(static_cast<QueuedJob*>(out)->number, next + i);
        }
        next += batch;
    }
    EXPECT_EQ(queue->GetEnqueuePosition(), 1000u);
    EXPECT_EQ(queue->GetDequeuePosition(), 1000u);
    // Each empty cell waits for the next position that maps onto it.
    for (uint32_t cell = 0; cell < 256; ++cell)
    {
        // Example: 1000 falls on cell 232, so cell 232 expects 1000, cell 0 expects 1024 and cell
        // 231 expects 1255.
        uint32_t expected = 1000;
        while ((expected & 255) != cell)
            ++expected;
        EXPECT_EQ(queue->GetCellSequence(cell), expected) << cell;
    }
    EXPECT_FALSE(queue->TryDequeue(out));
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(queue->TryEnqueue(jobs[i].get()));
    EXPECT_FALSE(queue->TryEnqueue(jobs[256].get()));
}

TEST(JobQueue, ManyProducersAndConsumersPassEveryJobExactlyOnce)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr int kPerProducer = 5000;
    auto queue = std::make_unique<JobQueue>();
    auto jobs = MakeQueuedJobs(kProducers * kPerProducer);
    // One counter per job, so a job that is lost or delivered twice shows up as a count other than
    // 1.
    std::vector<std::atomic<int>> seen(jobs.size());
    std::atomic<int> taken{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                while (!queue->TryEnqueue(jobs[p * kPerProducer + i].get()))
                    std::this_thread::yield();
        });
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            Job* out = nullptr;
            // Consumers stop once all jobs are taken in total; no consumer knows in advance how
            // many it will get.
            while (taken.load() < int(jobs.size()))
            {
                if (queue->TryDequeue(out))
                {
                    // The cast is valid because every queued pointer came from MakeQueuedJobs.
                    seen[static_cast<QueuedJob*>(out)->number].fetch_add(1);
                    taken.fetch_add(1);
                }
                else
                {
                    std::this_thread::yield();
                }
            }
        });
    for (auto& t : threads)
        t.join();

    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i].load(), 1) << "job " << i;
    Job* out = nullptr;
    EXPECT_FALSE(queue->TryDequeue(out));
}
