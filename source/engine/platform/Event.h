#pragma once

#include <condition_variable>
#include <mutex>

#include "core/Time.h"

namespace Bv {

namespace Threading {

// Auto-reset event: one Set releases one waiter; a Set given while nobody
// waits stays pending for the next waiter.
class Event
{
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool Create();
    void Set();
    // Waits without a time-out.
    void Wait();
    // Waits at most `timeout`; true when the event was signalled.
    bool Wait(const Bv::Time& timeout);
    void Close();

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled = false;
};

} // namespace Threading
} // namespace Bv
