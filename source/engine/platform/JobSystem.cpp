#include "platform/JobSystem.h"

#include <cassert>
#include <chrono>
#include <new>

#include "core/Log.h"
#include "platform/Job.h"
#include "platform/JobGroup.h"
#include "platform/JobWorkerThread.h"
#include "platform/SpinWait.h"

namespace Bv {
namespace Threading {

namespace {
// How long a worker watches an empty queue before it goes to sleep: first a
// pause between looks, then giving the processor back between them. Waking
// a sleeper costs a system call and a reschedule, tens of microseconds on a
// busy machine, so a steady stream of jobs must not let the workers fall
// asleep between two of them; but idle workers that only spun would take
// the processor from the very thread submitting the next jobs whenever
// threads outnumber cores.
constexpr std::chrono::microseconds kIdleWatch{100};
} // namespace

JobSystem::JobSystem() = default;

JobSystem::~JobSystem()
{
    Stop();
}

bool JobSystem::Start(uint32_t count)
{
    Stop();
    m_wakeConds.reset(new (std::nothrow) std::condition_variable[count ? count : 1]);
    if (!m_wakeConds)
    {
        Bv::Log::Error() << "Failed to allocate a job worker thread.\n";
        return false;
    }
    m_waiting.reserve(count);
    m_workers.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        JobWorkerThread* worker = new (std::nothrow) JobWorkerThread(this, int32_t(i + 1));
        if (!worker)
        {
            Bv::Log::Error() << "Failed to allocate a job worker thread.\n";
            m_workers.clear();
            return false;
        }
        m_workers.emplace_back(worker);
    }
    for (auto& worker : m_workers)
    {
        if (worker->Start())
            m_startedWorkers.fetch_add(1, std::memory_order_acq_rel);
        else
            Bv::Log::Warning() << "Failed to create worker thread " << worker->GetIndex() << ".\n";
    }
    return true;
}

void JobSystem::Stop()
{
    if (m_workers.empty())
        return;
    for (auto& worker : m_workers)
        worker->Deactivate();
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_stopping = true;
    }
    // Every worker wakes, busy or asleep: the flag stays set until all joined.
    for (size_t i = 0; i < m_workers.size(); ++i)
        m_wakeConds[i].notify_all();
    for (auto& worker : m_workers)
        worker->Join();
    m_workers.clear();
    m_startedWorkers.store(0, std::memory_order_release);
    m_sleepers.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_stopping = false;
    m_wakeTokens = 0;
    m_waiting.clear();
}

bool JobSystem::Submit(Job* job, JobGroup* group)
{
    if (!job)
        return true;
    // A job still queued or running would be queued twice and its group
    // counted twice: only a finished job is handed in again.
    assert(job->IsDone() && "job submitted again before it finished");
    job->m_group = group;
    if (group)
        group->Add(job);

    // With no thread to run it, a queued job would never finish.
    if (m_startedWorkers.load(std::memory_order_acquire) == 0)
    {
        job->m_done.Store(0);
        job->Execute(0);
        return true;
    }

    job->m_done.Store(0);
    if (!m_queue.TryEnqueue(job))
    {
        // Full: the workers are behind, so the submitter does this one itself
        // rather than wait for a cell. It also keeps a job that submits from a
        // worker from waiting on a queue only workers could drain.
        WakeOne();
        job->Execute(0);
        return true;
    }
    WakeOne();
    return true;
}

void JobSystem::RunHere(Job* job)
{
    if (!job)
        return;
    assert(job->IsDone() && "job run again before it finished");
    job->m_group = nullptr;
    job->m_done.Store(0);
    job->Execute(0);
}

void JobSystem::WakeOne()
{
    // The queue published the job with a sequentially consistent store; this
    // load is ordered after it, and the worker's announcement before its last
    // look at the queue: either that worker sees the job or we see it asleep.
    if (m_sleepers.load(std::memory_order_seq_cst) <= 0)
        return;
    // Only the submitter that claims a sleeper pays for the wake-up; while
    // it is on its way, further submissions see no sleeper and go on.
    if (!ClaimSleeper())
        return;
    int32_t sleeper = 0;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        if (m_wakeTokens < m_workers.size())
            ++m_wakeTokens;
        // Unlisted here, so the next wake-up goes to another sleeper.
        if (!m_waiting.empty())
        {
            sleeper = m_waiting.back();
            m_waiting.pop_back();
        }
    }
    if (sleeper > 0)
        m_wakeConds[size_t(sleeper - 1)].notify_one();
}

void JobSystem::WaitForToken(std::unique_lock<std::mutex>& lock, int32_t workerIndex)
{
    while (m_wakeTokens == 0 && !m_stopping)
    {
        m_waiting.push_back(workerIndex);
        m_wakeConds[size_t(workerIndex - 1)].wait(lock);
        // Still listed: woken by Stop or by nothing at all. A worker always
        // leaves the list before it looks again, so no wake-up is ever
        // handed to a worker that is not asleep.
        for (size_t i = m_waiting.size(); i-- > 0;)
        {
            if (m_waiting[i] == workerIndex)
            {
                m_waiting.erase(m_waiting.begin() + std::ptrdiff_t(i));
                break;
            }
        }
    }
}

bool JobSystem::ClaimSleeper()
{
    int32_t sleepers = m_sleepers.load(std::memory_order_relaxed);
    while (sleepers > 0)
    {
        if (m_sleepers.compare_exchange_weak(sleepers, sleepers - 1, std::memory_order_acq_rel,
                                             std::memory_order_relaxed))
            return true;
    }
    return false;
}

bool JobSystem::Wait(Job* job)
{
    SpinWait spin;
    while (job && !job->IsDone())
        spin.Once();
    return true;
}

bool JobSystem::Wait(JobGroup* group)
{
    SpinWait spin;
    while (group && !group->IsDone())
        spin.Once();
    return true;
}

bool JobSystem::RunOne(int32_t workerIndex)
{
    Job* job = nullptr;
    if (!m_queue.TryDequeue(job))
        return false;
    job->Execute(workerIndex);
    sched_yield();
    return true;
}

JobWorkerThread* JobSystem::GetWorker(uint32_t index) const
{
    return index < m_workers.size() ? m_workers[index].get() : nullptr;
}

void JobSystem::WorkerLoop(JobWorkerThread& worker)
{
    const int32_t index = worker.GetIndex();
    // Jobs this worker finished for one group and has not reported yet: a
    // single count per run of same-group jobs instead of one shared write
    // per job. Reported before a job of any other group runs and before the
    // worker goes idle, so a group only waits for reports while one of its
    // own jobs is still running here.
    JobGroup* pendingGroup = nullptr;
    uint32_t pendingCount = 0;
    // Set when a wake-up token meant for this worker is still to come.
    bool owesToken = false;
    auto report = [&]() {
        if (pendingCount)
            pendingGroup->OnJobsDone(pendingCount);
        pendingGroup = nullptr;
        pendingCount = 0;
    };
    auto run = [&](Job* job) {
        if (job->m_group != pendingGroup)
            report();
        if (JobGroup* group = job->ExecuteAndDetach(index))
        {
            pendingGroup = group;
            ++pendingCount;
        }
    };

    for (;;)
    {
        Job* job = nullptr;
        if (m_queue.TryDequeue(job))
        {
            run(job);
            continue;
        }
        report();

        // Idle: watch the queue for a while before sleeping, since the next
        // job is often a moment away.
        bool got = false;
        SpinWait idle;
        std::chrono::steady_clock::time_point yieldingSince;
        for (int i = 0;; ++i)
        {
            got = m_queue.TryDequeue(job);
            if (got)
                break;
            // Once the pauses are over, each turn may give the processor away
            // for long: the watch ends by the clock, not by a count of turns.
            if (i == SpinWait::kSpinCount)
                yieldingSince = std::chrono::steady_clock::now();
            else if (i > SpinWait::kSpinCount && std::chrono::steady_clock::now() - yieldingSince > kIdleWatch)
                break;
            idle.Once();
        }
        if (got)
        {
            run(job);
            continue;
        }

        // The queue is drained; a stopped worker leaves now.
        if (!worker.IsActive())
            return;

        std::unique_lock<std::mutex> lock(m_wakeMutex, std::defer_lock);
        if (owesToken)
        {
            // A submitter claimed our last announcement after we had found
            // work anyway: its token is on the way (or already here), so take
            // it now, then look at the queue again.
            lock.lock();
            WaitForToken(lock, index);
            if (m_wakeTokens > 0)
            {
                --m_wakeTokens;
                owesToken = false;
            }
            continue;
        }

        // Announce the sleep, then look at the queue once more (see WakeOne).
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (m_queue.TryDequeue(job))
        {
            // Take the announcement back; when a submitter already claimed
            // it, we owe the token it is about to add.
            owesToken = !ClaimSleeper();
            run(job);
            continue;
        }
        lock.lock();
        WaitForToken(lock, index);
        if (m_wakeTokens > 0)
        {
            // Whoever added the token already took an announcement back.
            --m_wakeTokens;
        }
        else
        {
            // Woken by Stop: take ours back; a token that comes anyway is
            // dropped when the pool stops.
            ClaimSleeper();
        }
    }
}

} // namespace Threading
} // namespace Bv
