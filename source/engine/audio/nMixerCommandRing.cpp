#include "audio/nMixerCommandRing.h"

#include "audio/nMixerCommand.h"
#include "platform/SpinWait.h"
#include "platform/Thread.h"

namespace {
// Both waits pause for about two microseconds before they start yielding.
// A yield costs about half of that, and a side that yields sooner falls
// into step with the other: the worker yields while the poster fills the
// ring, the poster yields while the worker drains it, and throughput drops
// to a few commands per microsecond. With one processor to share, pausing
// only delays the thread waited for, so both yield at once.
constexpr int kPauses = 64;
// The worker's yielding turns before it sleeps on the event.
constexpr int kIdleYields = 48;
} // namespace

nMixerCommandRing::nMixerCommandRing()
    : m_pauses(Bv::Threading::GetUsableProcessorCount() > 1 ? kPauses : 0)
{
    for (int32_t i = 0; i < kCapacity; ++i)
        m_cells[i].sequence.store(uint64_t(i), std::memory_order_relaxed);
    m_posted.Create();
}

nMixerCommandRing::~nMixerCommandRing()
{
    while (nMixerCommand* left = Take())
    {
        left->AnswerNone();
        delete left;
    }
}

bool nMixerCommandRing::TryPost(nMixerCommand* command)
{
    uint64_t word = m_postWord.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint64_t position = word >> 1;
        Cell& cell = m_cells[position % kCapacity];
        // The cell is written right after this read: asking for its line
        // in the state a write needs saves a second trip to the worker's
        // cache, which the next claim's locked instruction would wait for.
        __builtin_prefetch(&cell, 1, 3);
        const uint64_t sequence = cell.sequence.load(std::memory_order_acquire);
        const int64_t difference = int64_t(sequence) - int64_t(position);
        if (difference == 0)
        {
            // Claiming clears the sleeping bit: the claimer that cleared it wakes the worker.
            if (m_postWord.compare_exchange_weak(word, (position + 1) << 1, std::memory_order_relaxed))
            {
                cell.command.reset(command);
                cell.sequence.store(position + 1, std::memory_order_release);
                if (word & kSleeping)
                    m_posted.Set();
                return true;
            }
        }
        else if (difference < 0)
        {
            return false; // full: the taker has not freed this cell yet
        }
        else
        {
            word = m_postWord.load(std::memory_order_relaxed);
        }
    }
}

void nMixerCommandRing::Post(nMixerCommand* command)
{
    Bv::Threading::SpinWait spin(m_pauses);
    while (!TryPost(command))
        spin.Once();
}

bool nMixerCommandRing::HasCommand() const
{
    const uint64_t position = m_takePosition.load(std::memory_order_relaxed);
    return m_cells[position % kCapacity].sequence.load(std::memory_order_acquire) == position + 1;
}

nMixerCommand* nMixerCommandRing::Take()
{
    const uint64_t position = m_takePosition.load(std::memory_order_relaxed);
    Cell& cell = m_cells[position % kCapacity];
    if (cell.sequence.load(std::memory_order_acquire) != position + 1)
        return nullptr;
    nMixerCommand* command = cell.command.release();
    m_takePosition.store(position + 1, std::memory_order_relaxed);
    // Frees the cell for the poster that will hold position + capacity.
    cell.sequence.store(position + kCapacity, std::memory_order_release);
    return command;
}

int32_t nMixerCommandRing::TakeAll(nMixerCommand** out)
{
    const uint64_t first = m_takePosition.load(std::memory_order_relaxed);
    int32_t count = 0;
    while (count < kCapacity)
    {
        const Cell& cell = m_cells[(first + uint64_t(count)) % kCapacity];
        if (cell.sequence.load(std::memory_order_acquire) != first + uint64_t(count) + 1)
            break;
        out[count++] = cell.command.get();
    }
    if (count == 0)
        return 0;
    m_takePosition.store(first + uint64_t(count), std::memory_order_relaxed);
    // Frees the cells only after reading them all, so a waiting poster
    // finds the whole batch free at once rather than one cell per command.
    for (int32_t i = 0; i < count; ++i)
    {
        Cell& cell = m_cells[(first + uint64_t(i)) % kCapacity];
        (void)cell.command.release();
        cell.sequence.store(first + uint64_t(i) + kCapacity, std::memory_order_release);
    }
    return count;
}

bool nMixerCommandRing::WaitForPost(const Bv::Time& timeout)
{
    Bv::Threading::SpinWait spin(m_pauses);
    for (int i = 0; i < m_pauses + kIdleYields; ++i)
    {
        if (HasCommand())
            return true;
        spin.Once();
    }
    // Sleeps only once every claimed position is taken; a claim not yet
    // published is a moment away, so the caller looks again instead.
    const uint64_t taken = m_takePosition.load(std::memory_order_relaxed);
    uint64_t word = m_postWord.load(std::memory_order_relaxed);
    do
    {
        if ((word >> 1) != taken)
            return true;
    } while (!m_postWord.compare_exchange_weak(word, word | kSleeping, std::memory_order_relaxed));
    const bool signalled = m_posted.Wait(timeout);
    // After a time-out the bit may still be set; a poster clearing it at
    // the same time leaves a stale signal that only costs one early wake.
    m_postWord.fetch_and(~kSleeping, std::memory_order_relaxed);
    return signalled || HasCommand();
}

int32_t nMixerCommandRing::GetCount() const
{
    const uint64_t posted = m_postWord.load(std::memory_order_acquire) >> 1;
    const uint64_t taken = m_takePosition.load(std::memory_order_acquire);
    return posted > taken ? int32_t(posted - taken) : 0;
}
