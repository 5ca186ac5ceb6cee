#pragma once

#include <pthread.h>

#include "platform/AtomicInt.h"

namespace Bv {
namespace Threading {

// Names the calling thread. The system name is cut at 15 characters; the full
// name is kept in our own per-thread record and returned by GetThreadName.
void SetThreadName(const char* name);
// The full name given to the calling thread, "" when it was never named.
const char* GetThreadName();
// Processors the calling thread may run on (its affinity), at least 1.
int GetUsableProcessorCount();

// An operating-system thread running `Run`. Owners call Join before the
// object goes away; the base destructor joins as a last resort, but by then
// a derived part the body may still use is already gone, so classes whose
// body reads their own members join in their own destructor.
class Thread
{
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Joins a thread that is still joinable: destroying a running body's
    // object under it would leave the thread on freed memory.
    virtual ~Thread();

    // Starts the thread; false (and no thread) when the system refused.
    virtual bool Start();
    virtual void Run() = 0;

    // Waits for the body to end; nothing when there is no thread.
    void Join();
    // Lets the thread run on its own; the object may then not be destroyed
    // before the body ends.
    void Detach();

    bool HasThread() const { return m_hasThread; }
    // 1 from just before the thread starts until its body returns.
    bool IsRunning() const { return m_running.Get() != 0; }

private:
    static void* Trampoline(void* self);

    AtomicInt m_running{0};
    pthread_t m_thread{};
    bool m_hasThread = false;
};

} // namespace Threading
} // namespace Bv
