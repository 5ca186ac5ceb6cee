#pragma once

#include <cstddef>
#include <string>

#include "script/CurlWorker.h"

// A POST of a script's data to a script's URL on the queue's easy handle
// (used by one worker at a time). Only http and https are spoken; a silent
// server, a stalled transfer or an answer over the size bound fails the
// request instead of holding the queue.
class CurlPOSTWorker : public CurlWorker
{
public:
    // What bounds a request; tests lower them.
    struct Limits
    {
        long connectTimeoutMs = 15000;
        // Slower than this many bytes a second for lowSpeedSeconds aborts.
        long lowSpeedBytes = 1;
        long lowSpeedSeconds = 30;
        size_t maxResponseBytes = size_t(64) << 20;
    };
    static Limits& GetLimits();

    // handle: the queue's easy handle (a CURL*), borrowed.
    CurlPOSTWorker(void* handle, const char* url, const char* data, size_t dataLength);

    void Run() override;
    const std::string* GetResponse() const override { return &m_response; }

private:
    static size_t WriteResponse(char* data, size_t size, size_t count, void* worker);
    // Makes room for the whole answer once its announced length is known;
    // false when it announces more than the bound.
    bool ReserveAnnounced();

    void* m_handle; // borrowed: the queue's curl handle, which the queue cleans up
    std::string m_url;
    std::string m_postData;
    std::string m_response;
    Limits m_limits;
    bool m_reserved = false;
};
