/*
 * Names each pool thread after its index, then runs the owning job system's worker loop as that
 * thread's body.
 */
#include "platform/JobWorkerThread.h"

#include <cstdio>

#include "platform/JobSystem.h"

namespace Bv {
namespace Threading {

JobWorkerThread::JobWorkerThread(JobSystem* system, int32_t index) : m_system(system), m_index(index)
{
}

JobWorkerThread::~JobWorkerThread()
{
    // Joins here while m_system and m_index still exist; the base destructor would join only after
    // they are gone.
    Join();
}

void JobWorkerThread::Run()
{
    char name[64];
    std::snprintf(name, sizeof(name), "Job Worker Thread %d", m_index);
    SetThreadName(name);
    m_system->WorkerLoop(*this);
}

} // namespace Threading
} // namespace Bv
