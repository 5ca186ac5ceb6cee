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

void JobGroup::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.clear();
}

size_t JobGroup::GetJobCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs.size();
}

Job* JobGroup::GetJob(size_t index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_jobs.size() ? m_jobs[index] : nullptr;
}

void JobGroup::Add(Job* job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.push_back(job);
    // Counted before the job can run, so the finished count never runs ahead.
    // Every submitter holds the lock here: a plain increment is enough.
    m_submitted.store(m_submitted.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

} // namespace Threading
} // namespace Bv
