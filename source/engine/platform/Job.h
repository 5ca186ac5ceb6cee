#pragma once

#include "core/Time.h"
#include "core/nString.h"
#include "platform/AtomicInt.h"

namespace Bv {
namespace Threading {

class JobGroup;

// A unit of work for the job system. The submitter owns the job and keeps it
// alive until IsDone. Each job has its own cache line: jobs usually sit side
// by side in an array, and the thread running one must not slow down the
// thread submitting the next.
class alignas(64) Job
{
public:
    explicit Job(const char* name = nullptr);
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    virtual ~Job() = default;

    // The work; workerIndex is 1..N on a worker, 0 when run inline.
    virtual void Run(int32_t workerIndex) = 0;

    bool IsDone() const { return m_done.Get() != 0; }
    const nString& GetName() const { return m_name; }
    // Stamped by whoever runs the job, around Run.
    const Bv::Time& GetStartTime() const { return m_startTime; }
    const Bv::Time& GetEndTime() const { return m_endTime; }

private:
    friend class JobSystem;

    // Stamps the times, runs the job, publishes done and then tells the group.
    void Execute(int32_t workerIndex);
    // The same, but hands the group back instead of telling it: a worker adds
    // up the jobs it finished for one group and reports them together.
    JobGroup* ExecuteAndDetach(int32_t workerIndex);

    nString m_name;
    Bv::Time m_startTime;
    Bv::Time m_endTime;
    AtomicInt m_done{1};
    JobGroup* m_group = nullptr;
};

} // namespace Threading
} // namespace Bv
