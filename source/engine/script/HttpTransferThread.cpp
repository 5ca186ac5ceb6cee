#include "script/HttpTransferThread.h"

#include "platform/Thread.h"
#include "script/CurlWorker.h"

HttpTransferThread::~HttpTransferThread()
{
    Stop();
}

bool HttpTransferThread::Perform(CurlWorker* worker)
{
    if (!HasThread())
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = false;
        }
        if (!Start())
        {
            worker->SetRunning(false);
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_next = worker;
    }
    m_wake.notify_one();
    return true;
}

void HttpTransferThread::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    Join();
}

void HttpTransferThread::Run()
{
    Bv::Threading::SetThreadName("HTTP transfers");
    std::unique_lock<std::mutex> lock(m_lock);
    while (true)
    {
        m_wake.wait(lock, [this] { return m_next != nullptr || m_stopping; });
        if (m_stopping)
            break;
        CurlWorker* worker = m_next;
        m_next = nullptr;
        lock.unlock();
        worker->Run();
        // The last touch of the worker: the main thread may report and
        // delete it as soon as it sees the mark drop.
        worker->SetRunning(false);
        lock.lock();
    }
    // A worker handed over but never begun is finished too (unsuccessful).
    if (m_next)
    {
        m_next->SetRunning(false);
        m_next = nullptr;
    }
}
