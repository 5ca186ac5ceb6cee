#include "script/CurlPOSTWorker.h"

#include <curl/curl.h>

namespace {

// Asked often while a transfer runs: an aborted worker stops it.
int OnProgress(void* worker, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CurlWorker*>(worker)->IsAborted() ? 1 : 0;
}

} // namespace

CurlPOSTWorker::Limits& CurlPOSTWorker::GetLimits()
{
    static Limits limits;
    return limits;
}

CurlPOSTWorker::CurlPOSTWorker(void* handle, const char* url, const char* data, size_t dataLength)
    : m_handle(handle), m_url(url ? url : ""), m_postData(data ? data : "", data ? dataLength : 0),
      m_limits(GetLimits())
{
}

void CurlPOSTWorker::Run()
{
    CURL* curl = static_cast<CURL*>(m_handle);
    // Every option a request depends on is set afresh, so nothing of the
    // handle's previous request carries over; the handle itself is kept as
    // it is, with its open connections, so a request to the same server
    // reuses one.
    curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_postData.data());
    // The whole body, zero bytes included.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_postData.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlPOSTWorker::WriteResponse);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // Scripts reach the web, never local files or other protocols.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Signals would reach the whole process from this thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_limits.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_limits.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_limits.lowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, static_cast<CurlWorker*>(this));
    SetSucceeded(curl_easy_perform(curl) == CURLE_OK);
}

bool CurlPOSTWorker::ReserveAnnounced()
{
    m_reserved = true;
    curl_off_t announced = -1;
    if (curl_easy_getinfo(static_cast<CURL*>(m_handle), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK ||
        announced <= 0)
        return true;
    if (static_cast<unsigned long long>(announced) > m_limits.maxResponseBytes)
        return false;
    m_response.reserve(static_cast<size_t>(announced));
    return true;
}

size_t CurlPOSTWorker::WriteResponse(char* data, size_t size, size_t count, void* worker)
{
    CurlPOSTWorker* self = static_cast<CurlPOSTWorker*>(worker);
    const size_t n = size * count;
    // The body is written once, into room made for all of it when its length
    // was announced; otherwise the string grows geometrically. Past the
    // bound the transfer stops: a short count fails it.
    if (!self->m_reserved && !self->ReserveAnnounced())
        return 0;
    if (n > self->m_limits.maxResponseBytes - self->m_response.size())
        return 0;
    self->m_response.append(data, n);
    return n;
}
