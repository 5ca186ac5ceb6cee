#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Thread.h"

// One HTTP request, performed on a thread of its own. The thread counts as
// running from just before Start until Run returns (Thread::IsRunning): the
// queue takes a worker that is not running as finished. The results are
// written by the worker thread before that flag drops and read by the main
// thread only after it has seen it drop.
class CurlWorker : public Bv::Threading::Thread
{
public:
    CurlWorker();
    // Waits for the thread: its body reads this object.
    ~CurlWorker() override;

    int32_t GetId() const { return m_id; }
    bool Succeeded() const { return m_success; }
    // Asks a running transfer to stop at its next progress report.
    void Abort() { m_abort.store(true, std::memory_order_relaxed); }
    bool IsAborted() const { return m_abort.load(std::memory_order_relaxed); }
    // The body received, or null for a worker that keeps none.
    virtual const std::string* GetResponse() const { return nullptr; }

protected:
    void SetSucceeded(bool success) { m_success = success; }

private:
    // Ids come from one counter for the whole process, changed on the main
    // thread only.
    static int32_t s_nextId;

    int32_t m_id;
    bool m_success = false;
    std::atomic<bool> m_abort{false};
};
