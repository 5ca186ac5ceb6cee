#pragma once
// The eight-entry queue between the posting threads and the mixer worker.
// Posts keep their order; a post into a full ring waits for the worker to
// take one.

#include <cstdint>
#include <mutex>

#include "core/Time.h"
#include "platform/Event.h"

class nMixerCommand;

class nMixerCommandRing
{
public:
    static constexpr int32_t kCapacity = 8;

    nMixerCommandRing() = default;
    // Deletes commands never taken, answering their callers "none".
    ~nMixerCommandRing();
    nMixerCommandRing(const nMixerCommandRing&) = delete;
    nMixerCommandRing& operator=(const nMixerCommandRing&) = delete;

    // Takes ownership; spins, then yields, while the ring is full.
    void Post(nMixerCommand* command);
    // The oldest command, or null when none waits.
    nMixerCommand* Take();
    // Waits up to the time-out for a post; true when one was signalled.
    bool WaitForPost(const Bv::Time& timeout) { return m_posted.Wait(timeout); }
    int32_t GetCount();

private:
    bool TryPost(nMixerCommand* command);

    std::mutex m_lock; // guards the array and the three indices
    nMixerCommand* m_commands[kCapacity] = {};
    int32_t m_write = 0;
    int32_t m_read = 0;
    int32_t m_count = 0;
    Bv::Threading::Event m_posted;
};
