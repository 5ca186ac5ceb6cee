#pragma once

#include <atomic>
#include <cstdint>

namespace Bv {
namespace Threading {

class Job;

// Bounded multi-producer, multi-consumer queue of 256 cells. Each cell's
// sequence number tells whose turn it is; positions only ever increase and
// are compared as signed 32-bit differences, so they may wrap.
class JobQueue
{
public:
    static constexpr uint32_t kCellCount = 256;

    JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // False when the queue is full.
    bool TryEnqueue(Job* job);
    // False when the queue is empty.
    bool TryDequeue(Job*& out);

    // For inspection: the positions and a cell's sequence number.
    uint32_t GetEnqueuePosition() const { return m_enqueuePos.load(std::memory_order_acquire); }
    uint32_t GetDequeuePosition() const { return m_dequeuePos.load(std::memory_order_acquire); }
    uint32_t GetCellSequence(uint32_t index) const
    {
        return m_cells[index & kMask].sequence.load(std::memory_order_acquire);
    }

private:
    static constexpr uint32_t kMask = kCellCount - 1;

    // Cells are packed, four to a cache line: when the submitter runs ahead
    // of the workers (the common case under load) a worker then pulls one
    // line per four jobs instead of one per job, which measured well ahead
    // of a line per cell; a queue kept nearly empty shares lines either way.
    struct Cell
    {
        std::atomic<uint32_t> sequence;
        Job* job; // borrowed: the submitter keeps the job until it is done
    };

    // Producers, consumers and the cells each keep to their own cache lines.
    alignas(64) Cell m_cells[kCellCount];
    alignas(64) std::atomic<uint32_t> m_enqueuePos;
    alignas(64) std::atomic<uint32_t> m_dequeuePos;
    char m_pad[64 - sizeof(std::atomic<uint32_t>)];
};

} // namespace Threading
} // namespace Bv
