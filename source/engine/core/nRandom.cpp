#include "core/nRandom.h"

#include <atomic>

namespace {

// x in the low word, y in the high word; one compare-exchange per step keeps
// the pair consistent under concurrent draws without a lock.
constexpr uint64_t Pack(const nRandomState& s) { return uint64_t(s.x) | (uint64_t(s.y) << 32); }
nRandomState Unpack(uint64_t v)
{
    nRandomState s;
    s.x = uint32_t(v);
    s.y = uint32_t(v >> 32);
    return s;
}

std::atomic<uint64_t> g_state{Pack(nRandomState())};

} // namespace

uint32_t RandomStep()
{
    uint64_t old = g_state.load(std::memory_order_relaxed);
    for (;;)
    {
        nRandomState s = Unpack(old);
        const uint32_t x = s.Step();
        if (g_state.compare_exchange_weak(old, Pack(s), std::memory_order_relaxed))
            return x;
    }
}

void SeedRandom(unsigned seed)
{
    nRandomState s;
    for (unsigned i = 0, n = seed & 0x1FFFu; i < n; ++i)
        s.Step();
    g_state.store(Pack(s), std::memory_order_relaxed);
}

unsigned RandomInt(unsigned n)
{
    const uint32_t x = RandomStep();
    return n == 0 ? 0u : x % n;
}

float RandomFloat(float range)
{
    const uint32_t x = RandomStep();
    return float(x & 0xFFFFu) * range / 65536.0f;
}
