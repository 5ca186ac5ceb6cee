#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>


namespace Bv {
namespace Threading {

class Job;

// Tracks a set of submitted jobs. Completion is two counters, so IsDone
// costs the same whatever the number of jobs: the submitters count up on
// one cache line and the workers on another, so that they do not pull the
// same line back and forth for every job. Workers report finished jobs in
// runs (a worker adds up consecutive jobs of one group), never later than
// the moment a job of another group starts on that worker or the worker
// finds the queue empty.
class JobGroup
{
public:
    JobGroup() = default;
    JobGroup(const JobGroup&) = delete;
    JobGroup& operator=(const JobGroup&) = delete;
    // Waits for the jobs still running: a worker reports to the group after
    // the job's done flag, so destroying the group earlier would be unsafe.
    ~JobGroup();

    // True when every job submitted with this group has finished (an empty
    // group is done).
    bool IsDone() const { return GetOutstandingCount() == 0; }
    // Forgets the jobs submitted so far, so that the group can be reused.
    // Jobs still running keep counting until they finish.
    void Clear();
    // Number of jobs submitted since construction or the last Clear.
    size_t GetJobCount() const;
    Job* GetJob(size_t index) const;
    int32_t GetOutstandingCount() const
    {
        // Finished first: it never runs ahead of the submissions, so a match
        // means every job submitted so far has finished.
        const uint32_t finished = m_finished.load(std::memory_order_acquire);
        return int32_t(m_submitted.load(std::memory_order_acquire) - finished);
    }

private:
    friend class JobSystem;
    friend class Job;

    void Add(Job* job);
    void OnJobsDone(uint32_t count) { m_finished.fetch_add(count, std::memory_order_acq_rel); }

    // The list's lock is held for a push_back at most: a flag costs one
    // locked instruction per submission where a mutex costs two calls.
    void Lock() const;
    void Unlock() const { m_locked.store(false, std::memory_order_release); }

    mutable std::atomic<bool> m_locked{false};
    std::vector<Job*> m_jobs; // borrowed: the submitter keeps each job until the group is done
    std::atomic<uint32_t> m_submitted{0};
    alignas(64) std::atomic<uint32_t> m_finished{0};
};

} // namespace Threading
} // namespace Bv
