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
    // Stamped by whoever runs the job, around Run; time since process start
    // (zero before the job first ran). Read them once the job is done.
    Bv::Time GetStartTime() const;
    Bv::Time GetEndTime() const;

private:
    friend class JobSystem;

    // Stamps the times, runs the job, publishes done and then tells the group.
    void Execute(int32_t workerIndex);
    // The same, but hands the group back instead of telling it: a worker adds
    // up the jobs it finished for one group and reports them together.
    JobGroup* ExecuteAndDetach(int32_t workerIndex);
    // Turns the raw stamps into times, both at once so that they keep their
    // order; later reads reuse the result.
    void ResolveTimes() const;

    enum class Stamps : uint8_t
    {
        None,        // never ran
        Counter,     // raw counter stamps
        Nanoseconds, // converted: nanoseconds since process start
    };

    nString m_name;
    // Raw counter stamps until first read: a job may take only tens of
    // nanoseconds, and reading the clock twice per job would cost more than
    // that. Converted in place, so the job stays one cache line.
    mutable int64_t m_start = 0;
    mutable int64_t m_end = 0;
    AtomicInt m_done{1};
    mutable Stamps m_stamps = Stamps::None;
    JobGroup* m_group = nullptr; // borrowed: the group waiting on this job, until it is done
};

} // namespace Threading
} // namespace Bv
