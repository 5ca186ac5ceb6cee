#include "audio/nMixerCommand.h"

#include <new>

// Address sanitizer builds keep every record its own allocation, so a use
// after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define ZZ_POOL_MIXER_COMMANDS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZZ_POOL_MIXER_COMMANDS 0
#endif
#endif
#ifndef ZZ_POOL_MIXER_COMMANDS
#define ZZ_POOL_MIXER_COMMANDS 1
#endif

namespace {

struct FreeRecord
{
    FreeRecord* next;
};
static_assert(sizeof(nMixerCommand) >= sizeof(FreeRecord));

// Each record takes whole cache lines of its own: the poster filling one
// record and the worker reading (or freeing) its neighbour would otherwise
// pass a shared line back and forth for every command.
constexpr size_t kLine = 64;
constexpr size_t kRecordSize = (sizeof(nMixerCommand) + kLine - 1) / kLine * kLine;

void* NewRecord() { return ::operator new(kRecordSize, std::align_val_t(kLine), std::nothrow); }
void DeleteRecord(void* memory) { ::operator delete(memory, std::align_val_t(kLine)); }

// Freed records gather in the freeing thread's own chain and go onto one
// shared stack a batch at a time (any thread pushes); an allocating thread
// takes the whole stack at once into a cache of its own and pops from
// there. Taking everything with one exchange leaves no ABA window, and
// batching keeps the worker, which frees every command, off the shared
// line most of the time. Past the cap, freed records go back to the
// general allocator, so a burst of many live commands is not kept for good.
constexpr int32_t kMaxReturned = 1024;
constexpr int32_t kReturnBatch = 16;
std::atomic<FreeRecord*> s_returned{nullptr};
alignas(64) std::atomic<int32_t> s_returnedCount{0};

void DeleteChain(FreeRecord* record)
{
    while (record)
    {
        FreeRecord* next = record->next;
        DeleteRecord(record);
        record = next;
    }
}

struct LocalRecords
{
    ~LocalRecords()
    {
        DeleteChain(head);
        DeleteChain(freed);
    }
    FreeRecord* head = nullptr; // to allocate from
    FreeRecord* freed = nullptr; // freed here, not yet returned
    FreeRecord* freedTail = nullptr;
    int32_t freedCount = 0;
};
thread_local LocalRecords t_records;

void* TakeRecord()
{
    LocalRecords& local = t_records;
    if (!local.head && local.freed)
    {
        // A thread that frees what it allocates keeps its records to itself.
        local.head = local.freed;
        local.freed = local.freedTail = nullptr;
        local.freedCount = 0;
    }
    else if (!local.head && s_returned.load(std::memory_order_relaxed))
    {
        FreeRecord* taken = s_returned.exchange(nullptr, std::memory_order_acquire);
        int32_t count = 0;
        for (FreeRecord* r = taken; r; r = r->next)
            ++count;
        s_returnedCount.fetch_sub(count, std::memory_order_relaxed);
        local.head = taken;
    }
    FreeRecord* record = local.head;
    if (record)
        local.head = record->next;
    return record;
}

void ReturnRecord(void* memory)
{
    LocalRecords& local = t_records;
    FreeRecord* record = static_cast<FreeRecord*>(memory);
    record->next = local.freed;
    local.freed = record;
    if (!local.freedTail)
        local.freedTail = record;
    if (++local.freedCount < kReturnBatch)
        return;
    FreeRecord* first = local.freed;
    FreeRecord* last = local.freedTail;
    const int32_t count = local.freedCount;
    local.freed = local.freedTail = nullptr;
    local.freedCount = 0;
    if (s_returnedCount.load(std::memory_order_relaxed) >= kMaxReturned)
    {
        DeleteChain(first);
        return;
    }
    s_returnedCount.fetch_add(count, std::memory_order_relaxed);
    last->next = s_returned.load(std::memory_order_relaxed);
    while (!s_returned.compare_exchange_weak(last->next, first, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

} // namespace

void* nMixerCommand::operator new(size_t size, const std::nothrow_t&) noexcept
{
    (void)size; // always the record's: the class is final
    if (ZZ_POOL_MIXER_COMMANDS)
    {
        if (void* record = TakeRecord())
            return record;
    }
    return NewRecord();
}

void* nMixerCommand::operator new(size_t size)
{
    if (void* memory = operator new(size, std::nothrow))
        return memory;
    throw std::bad_alloc();
}

void nMixerCommand::operator delete(void* memory) noexcept
{
    if (!memory)
        return;
    if (ZZ_POOL_MIXER_COMMANDS)
        ReturnRecord(memory);
    else
        DeleteRecord(memory);
}

void nMixerCommand::AnswerInt(int32_t value)
{
    if (!reply)
        return;
    nMixerVariant* variant = new (std::nothrow) nMixerVariant();
    if (variant)
        variant->intValue = value;
    reply->Answer(variant);
    reply = nullptr;
}

void nMixerCommand::AnswerFloat(float value)
{
    if (!reply)
        return;
    nMixerVariant* variant = new (std::nothrow) nMixerVariant();
    if (variant)
        variant->floatValue = value;
    reply->Answer(variant);
    reply = nullptr;
}

void nMixerCommand::AnswerSlot(nMixerDataSlot* slot)
{
    if (!reply)
    {
        delete slot;
        return;
    }
    nMixerVariant* variant = new (std::nothrow) nMixerVariant();
    if (variant)
        variant->slot = slot;
    else
        delete slot;
    reply->Answer(variant);
    reply = nullptr;
}
