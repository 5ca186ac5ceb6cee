#pragma once
// The eight-entry queue between the posting threads and the mixer worker.
// Posts keep their order; a post into a full ring waits for the worker to
// take one. Any thread may post; only the worker takes.

#include <atomic>
#include <cstdint>
#include <memory>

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
    // Every command waiting, oldest first, into `out` (kCapacity entries);
    // answers how many. Their cells are free for posters on return.
    int32_t TakeAll(nMixerCommand** out);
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
        // Held while queued; the taker takes it over. Plain accesses, as
        // the sequence publishes them.
        std::unique_ptr<nMixerCommand> command;
    };

    static constexpr uint64_t kSleeping = 1;

    bool TryPost(nMixerCommand* command);
    bool HasCommand() const;

    Cell m_cells[kCapacity];
    // The next position to claim, shifted up one bit; the low bit says the
    // worker sleeps. Posters claim with a compare-exchange on this word
    // anyway, so the one that clears the bit learns it must wake the
    // worker without a fence of its own; the worker sets the bit only with
    // a compare-exchange that finds every claimed position taken. Both are
    // read-modify-writes of one word, so one sees the other: either the
    // claim comes first and the worker stays up, or it comes after and the
    // poster signals.
    alignas(64) std::atomic<uint64_t> m_postWord{0};
    alignas(64) std::atomic<uint64_t> m_takePosition{0};
    Bv::Threading::Event m_posted;
    // Pauses of a wait before it yields; none on a single processor.
    const int m_pauses;
};
