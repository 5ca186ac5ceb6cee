#pragma once

#include "platform/AtomicInt.h"
#include "platform/Thread.h"

namespace Bv {
namespace Threading {

class JobSystem;

// One thread of the job system's pool; its body is the system's worker loop.
class JobWorkerThread : public Thread
{
public:
    JobWorkerThread(JobSystem* system, int32_t index);
    ~JobWorkerThread() override;

    void Run() override;

    int32_t GetIndex() const { return m_index; }
    bool IsActive() const { return m_active.Get() == 1; }
    void Deactivate() { m_active.Set(0); }

private:
    JobSystem* m_system; // borrowed: the system that owns this worker
    // Set before the thread starts, so a Stop that comes before the body has
    // begun is not overwritten by it.
    AtomicInt m_active{1};
    int32_t m_index;
};

} // namespace Threading
} // namespace Bv
