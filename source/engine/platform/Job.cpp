#include "platform/Job.h"

#include "core/TimeSource.h"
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
    Bv::TimeSource::GetTime(m_startTime);
    Run(workerIndex);
    Bv::TimeSource::GetTime(m_endTime);
    // After this store the submitter may delete the job: touch only the group.
    m_done.Store(1);
    return group;
}

} // namespace Threading
} // namespace Bv
