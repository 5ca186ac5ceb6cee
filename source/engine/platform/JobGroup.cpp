#include "platform/JobGroup.h"

#include "platform/SpinWait.h"

namespace Bv {
namespace Threading {

JobGroup::~JobGroup()
{
    SpinWait spin;
    while (GetOutstandingCount() != 0)
        spin.Once();
}

void JobGroup::Lock() const
{
    SpinWait spin;
    while (m_locked.exchange(true, std::memory_order_acquire))
    {
        while (m_locked.load(std::memory_order_relaxed))
            spin.Once();
    }
}

void JobGroup::Clear()
{
    Lock();
    m_jobs.clear();
    Unlock();
}

size_t JobGroup::GetJobCount() const
{
    Lock();
    const size_t count = m_jobs.size();
    Unlock();
    return count;
}

Job* JobGroup::GetJob(size_t index) const
{
    Lock();
    Job* job = index < m_jobs.size() ? m_jobs[index] : nullptr;
    Unlock();
    return job;
}

void JobGroup::Add(Job* job)
{
    Lock();
    m_jobs.push_back(job);
    // Counted before the job can run, so the finished count never runs ahead.
    // Every submitter holds the lock here: a plain increment is enough.
    m_submitted.store(m_submitted.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    Unlock();
}

} // namespace Threading
} // namespace Bv
