#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/JobQueue.h"

namespace Bv {
namespace Threading {

class Job;
class JobGroup;
class JobWorkerThread;

// A fixed pool of worker threads fed by a lock-free queue of 256 cells.
// Sleeping workers are woken through a counted wake-up, handed to the worker
// that went to sleep last. A submission wakes a worker only when one has gone to sleep and
// no other submission has already claimed its wake-up, so a busy pool costs
// the submitter no lock and no system call, and a sleeping one at most one
// wake-up per sleeper.
class JobSystem
{
public:
    JobSystem();
    JobSystem(const JobSystem&) = delete;
    JobSystem& operator=(const JobSystem&) = delete;
    ~JobSystem();

    // Stops any earlier pool, then starts `count` workers (indices 1..count).
    bool Start(uint32_t count);
    // Wakes every worker, lets them drain the queue and joins them.
    void Stop();

    // Queues the job; runs it at once on the calling thread (index 0) when no
    // worker thread was started or when the queue is full, so a job that
    // submits more work from a worker cannot leave every thread waiting on a
    // full queue. Always true.
    // Start and Stop must not run at the same time as Submit.
    bool Submit(Job* job, JobGroup* group = nullptr);
    // Runs the job at once on the calling thread (index 0), stamped and
    // marked done as a queued one would be, without waking a worker: for a
    // submitter whose only job would leave it waiting anyway.
    void RunHere(Job* job);
    // Waits until the job's done flag is set.
    bool Wait(Job* job);
    // Waits until every job of the group has finished.
    bool Wait(JobGroup* group);
    // Takes one queued job and runs it on the calling thread.
    bool RunOne(int32_t workerIndex);

    uint32_t GetWorkerCount() const { return uint32_t(m_workers.size()); }
    // Workers whose thread was created.
    uint32_t GetStartedWorkerCount() const { return m_startedWorkers.load(std::memory_order_acquire); }
    JobWorkerThread* GetWorker(uint32_t index) const;
    JobQueue& GetQueue() { return m_queue; }

private:
    friend class JobWorkerThread;

    void WorkerLoop(JobWorkerThread& worker);
    void WakeOne();
    // Takes back one announced sleeper; false when every announcement has
    // already been claimed by a waker.
    bool ClaimSleeper();
    // Sleeps until a wake-up token is there or the pool stops; m_wakeMutex
    // is held.
    void WaitForToken(std::unique_lock<std::mutex>& lock, int32_t workerIndex);

    std::vector<std::unique_ptr<JobWorkerThread>> m_workers;
    JobQueue m_queue;
    std::atomic<uint32_t> m_startedWorkers{0};
    // Workers that announced they are going to sleep and whose wake-up no
    // submitter has claimed yet. Read on every submission: its own line.
    alignas(64) std::atomic<int32_t> m_sleepers{0};

    alignas(64) std::mutex m_wakeMutex;
    // One per worker, so that a wake-up goes to the worker that fell asleep
    // last: the longer a processor has idled, the longer it takes to wake
    // (tens of microseconds on a virtual machine).
    std::unique_ptr<std::condition_variable[]> m_wakeConds;
    // Indices of the workers asleep in WaitForToken, the latest last.
    std::vector<int32_t> m_waiting;
    uint32_t m_wakeTokens = 0;
    bool m_stopping = false;
};

} // namespace Threading
} // namespace Bv
