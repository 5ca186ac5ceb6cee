#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/Thread.h"

class CurlWorker;

// The thread a script VM's HTTP requests are performed on, one after the
// other: it lives as long as the queue, so a request costs no thread of its
// own and the queue's easy handle keeps its connections between requests.
class HttpTransferThread : public Bv::Threading::Thread
{
public:
    HttpTransferThread() = default;
    // Stops the thread; a transfer still running must have been aborted.
    ~HttpTransferThread() override;

    // Hands a worker marked running to the thread, starting the thread on
    // first use. False when the thread cannot start: the worker is then not
    // run and its running mark is cleared.
    bool Perform(CurlWorker* worker);
    // Waits for the worker in hand (if any) to return and ends the thread.
    void Stop();

    void Run() override;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    CurlWorker* m_next = nullptr; // borrowed: the queue's worker, handed over for one transfer
    bool m_stopping = false;
};
