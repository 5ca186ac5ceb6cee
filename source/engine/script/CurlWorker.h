#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/AtomicInt.h"

// One HTTP request. Its body (Run) is performed on the queue's transfer
// thread; the worker counts as running from the moment the queue hands it
// over until Run has returned, and the queue takes a worker that is not
// running as finished. The results are written on the transfer thread before
// that flag drops and read on the main thread only after it has seen it drop.
class CurlWorker
{
public:
    CurlWorker();
    virtual ~CurlWorker() = default;
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    // The request itself, on the transfer thread.
    virtual void Run() = 0;
    // The body received, or null for a worker that keeps none.
    virtual const std::string* GetResponse() const { return nullptr; }

    int32_t GetId() const { return m_id; }
    bool Succeeded() const { return m_success; }
    // Set by the queue before the hand-over, cleared once Run has returned
    // (or when the hand-over failed).
    void SetRunning(bool running) { m_running.Store(running ? 1 : 0); }
    bool IsRunning() const { return m_running.Get() != 0; }
    // Asks a running transfer to stop at its next progress report.
    void Abort() { m_abort.store(true, std::memory_order_relaxed); }
    bool IsAborted() const { return m_abort.load(std::memory_order_relaxed); }

protected:
    void SetSucceeded(bool success) { m_success = success; }

private:
    // Ids come from one counter for the whole process, changed on the main
    // thread only.
    static int32_t s_nextId;

    int32_t m_id;
    bool m_success = false;
    Bv::Threading::AtomicInt m_running{0};
    std::atomic<bool> m_abort{false};
};
