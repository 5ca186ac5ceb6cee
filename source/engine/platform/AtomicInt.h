#pragma once

#include <atomic>
#include <cstdint>

namespace Bv {
namespace Threading {

// A 32-bit word shared between threads. Writers publish with release and
// readers observe with acquire, so whatever a thread wrote before setting the
// word is visible to the thread that sees the new value.
class AtomicInt
{
public:
    explicit AtomicInt(int32_t initial = 0) : m_value(initial) {}
    AtomicInt(const AtomicInt&) = delete;
    AtomicInt& operator=(const AtomicInt&) = delete;

    int32_t Increment() { return m_value.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int32_t Decrement() { return m_value.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    // True when the word held `expected` and now holds `desired`.
    bool CompareExchange(int32_t expected, int32_t desired)
    {
        return m_value.compare_exchange_strong(expected, desired, std::memory_order_acq_rel,
                                               std::memory_order_acquire);
    }
    // Returns the previous value.
    int32_t Set(int32_t value) { return m_value.exchange(value, std::memory_order_acq_rel); }
    int32_t Get() const { return m_value.load(std::memory_order_acquire); }
    // Publishes a value without reading the old one (cheaper than Set).
    void Store(int32_t value) { m_value.store(value, std::memory_order_release); }

private:
    std::atomic<int32_t> m_value;
};

} // namespace Threading
} // namespace Bv
