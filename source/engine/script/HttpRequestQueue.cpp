#include "script/HttpRequestQueue.h"

#include <mutex>
#include <new>

#include <curl/curl.h>

#include "script/CurlPOSTWorker.h"

namespace {

// libcurl's global set-up is not thread-safe: the first queue, made on the
// main thread, does it once for the process.
void InitialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

HttpRequestQueue::HttpRequestQueue(Bv::Http::Handler* handler) : m_handler(handler)
{
    InitialiseCurl();
    m_handle = curl_easy_init();
}

HttpRequestQueue::~HttpRequestQueue()
{
    if (m_running)
        m_running->Abort();
    m_transfers.Stop();
    m_running.reset();
    m_pending.clear();
    if (m_handle)
        curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

int32_t HttpRequestQueue::Post(const char* url, const char* data, size_t dataLength)
{
    if (!m_handle)
        return -1;
    std::unique_ptr<CurlWorker> worker(new (std::nothrow) CurlPOSTWorker(m_handle, url, data, dataLength));
    if (!worker)
        return -1;
    const int32_t id = worker->GetId();
    m_pending.push_back(std::move(worker));
    return id;
}

void HttpRequestQueue::Update()
{
    if (m_reporting)
        return;
    if (m_running)
    {
        if (m_running->IsRunning())
            return;
        // Out of the running slot before the report, deleted after it: a
        // callback that posts or updates meets no half-reported worker.
        std::unique_ptr<CurlWorker> finished = std::move(m_running);
        if (m_handler)
        {
            m_reporting = true;
            if (finished->Succeeded())
                m_handler->OnRequestComplete(finished->GetId(), finished->GetResponse());
            else
                m_handler->OnRequestError(finished->GetId());
            m_reporting = false;
        }
    }
    if (m_pending.empty())
        return;
    m_running = std::move(m_pending.front());
    m_pending.pop_front();
    // Running from the hand-over on; a transfer thread that cannot start
    // leaves it not running, and the next update reports it as failed.
    m_running->SetRunning(true);
    m_transfers.Perform(m_running.get());
}
