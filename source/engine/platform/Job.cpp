#include "platform/Job.h"

#include "core/CycleClock.h"
#include "platform/JobGroup.h"

namespace Bv {
namespace Threading {

Job::Job(const char* name) : m_name(name)
{
}

void Job::Execute(int32_t workerIndex)
{
    if (JobGroup* group = ExecuteAndDetach(workerIndex))
        group->OnJobsDone(1);
}

JobGroup* Job::ExecuteAndDetach(int32_t workerIndex)
{
    JobGroup* group = m_group;
    m_group = nullptr;
    m_start = Bv::CycleClock::Read();
    Run(workerIndex);
    m_end = Bv::CycleClock::Read();
    m_stamps = Stamps::Counter;
    // After this store the submitter may delete the job: touch only the group.
    m_done.Store(1);
    return group;
}

void Job::ResolveTimes() const
{
    if (m_stamps != Stamps::Counter)
        return;
    // The two stamps may come from different cores when the thread moved
    // during Run; a job never ends before it started.
    int64_t stamps[2] = {m_start, m_end < m_start ? m_start : m_end};
    Bv::CycleClock::ToNanoseconds(stamps, 2);
    m_start = stamps[0];
    m_end = stamps[1];
    m_stamps = Stamps::Nanoseconds;
}

Bv::Time Job::GetStartTime() const
{
    ResolveTimes();
    return m_stamps == Stamps::None ? Bv::Time() : Bv::CycleClock::NanosecondsToTime(m_start);
}

Bv::Time Job::GetEndTime() const
{
    ResolveTimes();
    return m_stamps == Stamps::None ? Bv::Time() : Bv::CycleClock::NanosecondsToTime(m_end);
}

} // namespace Threading
} // namespace Bv
