#include "platform/JobQueue.h"

namespace Bv {
namespace Threading {

JobQueue::JobQueue()
{
    for (uint32_t i = 0; i < kCellCount; ++i)
    {
        m_cells[i].sequence.store(i, std::memory_order_relaxed);
        m_cells[i].job = nullptr;
    }
    m_enqueuePos.store(0, std::memory_order_relaxed);
    m_dequeuePos.store(0, std::memory_order_release);
    (void)m_pad;
}

bool JobQueue::TryEnqueue(Job* job)
{
    uint32_t pos = m_enqueuePos.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = m_cells[pos & kMask];
        const uint32_t seq = cell.sequence.load(std::memory_order_acquire);
        const int32_t d = int32_t(seq - pos);
        if (d == 0)
        {
            // On failure `pos` receives the current position and we retry there.
            if (m_enqueuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
            {
                cell.job = job;
                // Publishes the job pointer to the consumer that sees this
                // sequence. Sequentially consistent, so the job system can
                // read its sleeper count right after without a fence of its
                // own (one locked store instead of a store and a fence).
                cell.sequence.store(pos + 1, std::memory_order_seq_cst);
                return true;
            }
        }
        else if (d < 0)
        {
            return false;
        }
        else
        {
            pos = m_enqueuePos.load(std::memory_order_relaxed);
        }
    }
}

bool JobQueue::TryDequeue(Job*& out)
{
    uint32_t pos = m_dequeuePos.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = m_cells[pos & kMask];
        const uint32_t seq = cell.sequence.load(std::memory_order_acquire);
        const int32_t d = int32_t(seq - (pos + 1));
        if (d == 0)
        {
            if (m_dequeuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
            {
                out = cell.job;
                // Hands the cell back to the producer one lap later.
                cell.sequence.store(pos + kMask + 1, std::memory_order_release);
                return true;
            }
        }
        else if (d < 0)
        {
            return false;
        }
        else
        {
            pos = m_dequeuePos.load(std::memory_order_relaxed);
        }
    }
}

} // namespace Threading
} // namespace Bv
