#include "audio/nMixerCommandRing.h"

#include "audio/nMixerCommand.h"
#include "platform/SpinWait.h"

namespace {
// The worker's checks before it sleeps: a few pauses (a poster on another
// processor is a few hundred cycles away), then turns that yield, so a
// poster sharing the worker's processor runs and posts without a wake-up.
constexpr int kIdlePauses = 32;
constexpr int kIdleTurns = 48;
// A poster facing a full ring pauses as long, then yields each turn: a
// worker sharing its processor drains only once it gets it.
constexpr int kFullPauses = 32;
} // namespace

nMixerCommandRing::nMixerCommandRing()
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
    uint64_t position = m_postPosition.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = m_cells[position % kCapacity];
        const uint64_t sequence = cell.sequence.load(std::memory_order_acquire);
        const int64_t difference = int64_t(sequence) - int64_t(position);
        if (difference == 0)
        {
            if (m_postPosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                cell.command = command;
                cell.sequence.store(position + 1, std::memory_order_seq_cst);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false; // full: the taker has not freed this cell yet
        }
        else
        {
            position = m_postPosition.load(std::memory_order_relaxed);
        }
    }
}

void nMixerCommandRing::Post(nMixerCommand* command)
{
    Bv::Threading::SpinWait spin(kFullPauses);
    while (!TryPost(command))
        spin.Once();
    if (m_sleeping.load(std::memory_order_seq_cst) != 0 && m_sleeping.exchange(0, std::memory_order_seq_cst) != 0)
        m_posted.Set();
}

bool nMixerCommandRing::HasCommand() const
{
    const uint64_t position = m_takePosition.load(std::memory_order_relaxed);
    return m_cells[position % kCapacity].sequence.load(std::memory_order_seq_cst) == position + 1;
}

nMixerCommand* nMixerCommandRing::Take()
{
    const uint64_t position = m_takePosition.load(std::memory_order_relaxed);
    Cell& cell = m_cells[position % kCapacity];
    if (cell.sequence.load(std::memory_order_acquire) != position + 1)
        return nullptr;
    nMixerCommand* command = cell.command;
    cell.command = nullptr;
    m_takePosition.store(position + 1, std::memory_order_relaxed);
    // Frees the cell for the poster that will hold position + capacity.
    cell.sequence.store(position + kCapacity, std::memory_order_release);
    return command;
}

bool nMixerCommandRing::WaitForPost(const Bv::Time& timeout)
{
    Bv::Threading::SpinWait spin(kIdlePauses);
    for (int i = 0; i < kIdleTurns; ++i)
    {
        if (HasCommand())
            return true;
        spin.Once();
    }
    m_sleeping.store(1, std::memory_order_seq_cst);
    if (HasCommand())
    {
        m_sleeping.store(0, std::memory_order_relaxed);
        return true;
    }
    const bool signalled = m_posted.Wait(timeout);
    m_sleeping.store(0, std::memory_order_relaxed);
    return signalled || HasCommand();
}

int32_t nMixerCommandRing::GetCount() const
{
    const uint64_t posted = m_postPosition.load(std::memory_order_acquire);
    const uint64_t taken = m_takePosition.load(std::memory_order_acquire);
    return posted > taken ? int32_t(posted - taken) : 0;
}
