#pragma once

#include <sched.h>

namespace Bv {
namespace Threading {

// Waiting on a word another thread will set: spin briefly (the answer is often
// a few hundred cycles away), then give the processor back each turn so a
// waiter never starves the thread it waits for on a small machine.
class SpinWait
{
public:
    SpinWait() = default;
    // Fewer pauses for a waiter that may share its processor with the thread
    // it waits for: there only yielding lets that thread run.
    explicit SpinWait(int pauses) : m_pauses(pauses) {}

    void Once()
    {
        if (m_count < m_pauses)
        {
            ++m_count;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        }
        else
        {
            sched_yield();
        }
    }
    void Reset() { m_count = 0; }

    // Turns that pause before the waiter starts yielding.
    static constexpr int kSpinCount = 256;

private:
    int m_pauses = kSpinCount;
    int m_count = 0;
};

} // namespace Threading
} // namespace Bv
