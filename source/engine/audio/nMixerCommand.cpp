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

// Freed records go onto one shared stack (any thread pushes); an allocating
// thread takes the whole stack at once into a cache of its own and pops from
// there. Taking everything with one exchange leaves no ABA window. Past the
// cap, freed records go back to the general allocator, so a burst of many
// live commands is not kept for good.
constexpr int32_t kMaxReturned = 1024;
std::atomic<FreeRecord*> s_returned{nullptr};
std::atomic<int32_t> s_returnedCount{0};

struct LocalRecords
{
    ~LocalRecords()
    {
        while (head)
        {
            FreeRecord* next = head->next;
            ::operator delete(head);
            head = next;
        }
    }
    FreeRecord* head = nullptr;
};
thread_local LocalRecords t_records;

void* TakeRecord()
{
    LocalRecords& local = t_records;
    if (!local.head && s_returned.load(std::memory_order_relaxed))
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

} // namespace

void* nMixerCommand::operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (ZZ_POOL_MIXER_COMMANDS && size == sizeof(nMixerCommand))
    {
        if (void* record = TakeRecord())
            return record;
    }
    return ::operator new(size, std::nothrow);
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
    if (!ZZ_POOL_MIXER_COMMANDS || s_returnedCount.load(std::memory_order_relaxed) >= kMaxReturned)
    {
        ::operator delete(memory);
        return;
    }
    s_returnedCount.fetch_add(1, std::memory_order_relaxed);
    FreeRecord* record = static_cast<FreeRecord*>(memory);
    record->next = s_returned.load(std::memory_order_relaxed);
    while (!s_returned.compare_exchange_weak(record->next, record, std::memory_order_release,
                                             std::memory_order_relaxed))
    {
    }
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
