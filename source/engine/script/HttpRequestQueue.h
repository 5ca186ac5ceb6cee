#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "script/CurlWorker.h"
#include "script/HttpHandler.h"
#include "script/HttpTransferThread.h"

// A script VM's HTTP requests: one easy handle, requests performed one at a
// time on the queue's transfer thread, in the order posted. Nothing moves
// unless Update is called on the main thread, which reports at most one
// finished request and starts at most one new one.
class HttpRequestQueue
{
public:
    // handler (borrowed: the VM owns both) receives the results.
    explicit HttpRequestQueue(Bv::Http::Handler* handler);
    // Stops the running transfer and ends the transfer thread before the
    // handle goes; pending requests are dropped unreported.
    ~HttpRequestQueue();
    HttpRequestQueue(const HttpRequestQueue&) = delete;
    HttpRequestQueue& operator=(const HttpRequestQueue&) = delete;

    // False when libcurl gave no handle: every post then fails.
    bool IsUsable() const { return m_handle != nullptr; }
    // The new request's id, or -1 when it cannot be queued. Nothing starts.
    int32_t Post(const char* url, const char* data, size_t dataLength);
    // Reports the running request if it finished, then starts the next
    // pending one. Called again from inside a report, it does nothing.
    void Update();

    // Requests queued and not started.
    size_t GetPendingCount() const { return m_pending.size(); }
    bool HasRunning() const { return m_running != nullptr; }

private:
    void* m_handle; // CURL*, shared by the workers one at a time
    std::deque<std::unique_ptr<CurlWorker>> m_pending;
    std::unique_ptr<CurlWorker> m_running;
    // Declared after the workers: it ends before any of them goes.
    HttpTransferThread m_transfers;
    Bv::Http::Handler* m_handler; // borrowed: the VM's handler, installed with the queue
    bool m_reporting = false;
};
