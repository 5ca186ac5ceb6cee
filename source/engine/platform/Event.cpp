/*
 * Auto-reset event built from a mutex, a condition variable and a flag: Set raises the flag, and
 * the waiter that sees it clears it.
 */
#include "platform/Event.h"

#include <chrono>

namespace Bv {
namespace Threading {

bool Event::Create()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
    return true;
}

void Event::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    // Notified after the lock is released, so the woken waiter need not block on the mutex.
    m_cond.notify_one();
}

void Event::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_signalled; });
    m_signalled = false;
}

bool Event::Wait(const Bv::Time& timeout)
{
    // A negative total is clamped to zero, making the call a poll.
    const int64_t ns = int64_t(timeout.seconds) * 1000000000 + timeout.nanoseconds;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cond.wait_for(lock, std::chrono::nanoseconds(ns > 0 ? ns : 0), [this] { return m_signalled; }))
        return false;
    m_signalled = false;
    return true;
}

void Event::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

} // namespace Threading
} // namespace Bv
