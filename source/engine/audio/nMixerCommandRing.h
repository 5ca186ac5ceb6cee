#pragma once
// The eight-entry queue between the posting threads and the mixer worker.
// Posts keep their order; a post into a full ring waits for the worker to
// take one. Any thread may post; only the worker takes.

#include <atomic>
#include <cstdint>

#include "core/Time.h"
#include "platform/Event.h"

class nMixerCommand;

class nMixerCommandRing
{
public:
    static constexpr int32_t kCapacity = 8;

    nMixerCommandRing();
    // Deletes commands never taken, answering their callers "none".
    ~nMixerCommandRing();
    nMixerCommandRing(const nMixerCommandRing&) = delete;
    nMixerCommandRing& operator=(const nMixerCommandRing&) = delete;

    // Takes ownership; spins, then yields, while the ring is full.
    void Post(nMixerCommand* command);
    // The oldest command, or null when none waits. The worker's alone.
    nMixerCommand* Take();
    // The worker's idle wait: returns as soon as a command is there, or
    // after the time-out. True when a command arrived.
    bool WaitForPost(const Bv::Time& timeout);
    // Commands posted and not yet taken.
    int32_t GetCount() const;

private:
    // A bounded queue in the manner of Vyukov's: each cell's sequence says
    // whether it is free for the poster holding position p (sequence p) or
    // filled for the taker at p (sequence p + 1). Posters claim positions
    // with a compare-exchange; the one taker needs no lock.
    // A line each, so the poster filling one cell and the worker emptying
    // the one before it do not fight over a cache line.
    struct alignas(64) Cell
    {
        std::atomic<uint64_t> sequence{0};
        nMixerCommand* command = nullptr;
    };

    bool TryPost(nMixerCommand* command);
    bool HasCommand() const;

    Cell m_cells[kCapacity];
    alignas(64) std::atomic<uint64_t> m_postPosition{0};
    alignas(64) std::atomic<uint64_t> m_takePosition{0};
    // Set by the worker before it sleeps. Both sides use sequentially
    // consistent operations on it and on the cell sequences: either the
    // poster sees the flag and signals, or the worker, re-checking after
    // setting it, sees the command.
    alignas(64) std::atomic<int32_t> m_sleeping{0};
    Bv::Threading::Event m_posted;
};
