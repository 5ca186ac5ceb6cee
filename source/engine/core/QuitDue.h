#pragma once

#include <atomic>

namespace Bv {

// Whether the process is quitting (a stop asked, the session's time limit
// passed), as the viewer's quit watchdog last saw it. Long native work
// (convolution passes, raytraced tiles, text layout) reads it between its
// units and gives up, so a due quit is not held until the watchdog has to
// end the process. Here in core so every library can read it.
class QuitDue
{
public:
    static void Set(bool due) { Flag().store(due, std::memory_order_relaxed); }
    static bool IsSet() { return Flag().load(std::memory_order_relaxed); }

private:
    static std::atomic<bool>& Flag()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
};

} // namespace Bv
