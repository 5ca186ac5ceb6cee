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

// Each record takes whole cache lines of its own: the poster filling one
// record and the worker reading (or freeing) its neighbour would otherwise
// pass a shared line back and forth for every command.
constexpr size_t kLine = 64;
constexpr size_t kRecordSize = (sizeof(nMixerCommand) + kLine - 1) / kLine * kLine;

void* NewRecord() { return ::operator new(kRecordSize, std::align_val_t(kLine), std::nothrow); }
void DeleteRecord(void* memory) { ::operator delete(memory, std::align_val_t(kLine)); }

// Free records travel between threads in magazines: arrays of record
// addresses. Links kept inside the records themselves would make every
// allocation read a line the freeing thread wrote last, one miss after
// another on the poster's path; a magazine hands over a few dozen records
// for a handful of lines, and the allocator never reads a record at all.
// Freeing threads push full magazines onto one shared stack and allocating
// threads push the emptied ones onto another; each taker takes a whole
// stack with one exchange, which leaves no ABA window.
constexpr int32_t kMagazineRecords = 30;
struct alignas(kLine) Magazine
{
    Magazine* next = nullptr;
    int32_t count = 0;
    void* records[kMagazineRecords];
};

// Past this many records waiting on the shared stack, freed records go
// back to the general allocator, so a burst of live commands is not kept
// for good.
constexpr int32_t kMaxReturned = 1024;
std::atomic<Magazine*> s_full{nullptr};
alignas(kLine) std::atomic<int32_t> s_fullRecords{0};
alignas(kLine) std::atomic<Magazine*> s_empty{nullptr};

void Push(std::atomic<Magazine*>& stack, Magazine* magazine)
{
    magazine->next = stack.load(std::memory_order_relaxed);
    while (!stack.compare_exchange_weak(magazine->next, magazine, std::memory_order_release,
                                        std::memory_order_relaxed))
    {
    }
}

void DeleteMagazine(Magazine* magazine)
{
    for (int32_t i = 0; i < magazine->count; ++i)
        DeleteRecord(magazine->records[i]);
    delete magazine;
}

void DeleteMagazines(Magazine* magazine)
{
    while (magazine)
    {
        Magazine* next = magazine->next;
        DeleteMagazine(magazine);
        magazine = next;
    }
}

struct LocalRecords
{
    ~LocalRecords()
    {
        if (allocating)
            DeleteMagazine(allocating);
        if (freeing)
            DeleteMagazine(freeing);
        DeleteMagazines(full);
        DeleteMagazines(empty);
    }
    Magazine* allocating = nullptr; // popped from
    Magazine* freeing = nullptr; // filled by this thread's frees
    Magazine* full = nullptr; // taken from the shared stack, not yet used
    Magazine* empty = nullptr; // taken from the shared stack, to fill
};
thread_local LocalRecords t_records;

// Asks for the line of a record handed out a few allocations later in the
// state a write needs: its constructor's stores would otherwise wait on
// the freeing thread's cache when the poster's next locked instruction
// drains them, a trip that takes several posts' time.
constexpr int32_t kPrefetchAhead = 6;
void PrefetchAhead(const Magazine* magazine)
{
    if (magazine->count >= kPrefetchAhead)
        __builtin_prefetch(magazine->records[magazine->count - kPrefetchAhead], 1, 3);
}
void PrefetchFirst(const Magazine* magazine)
{
    for (int32_t i = 1; i < kPrefetchAhead && i <= magazine->count; ++i)
        __builtin_prefetch(magazine->records[magazine->count - i], 1, 3);
}

void* TakeRecord()
{
    LocalRecords& local = t_records;
    Magazine* magazine = local.allocating;
    if (!magazine || magazine->count == 0)
    {
        if (!local.full && s_full.load(std::memory_order_relaxed))
        {
            local.full = s_full.exchange(nullptr, std::memory_order_acquire);
            int32_t taken = 0;
            for (const Magazine* m = local.full; m; m = m->next)
                taken += m->count;
            s_fullRecords.fetch_sub(taken, std::memory_order_relaxed);
        }
        Magazine* next = local.full;
        if (next)
            local.full = next->next;
        else if (local.freeing && local.freeing->count > 0)
        {
            // A thread that frees what it allocates keeps its records to itself.
            next = local.freeing;
            local.freeing = nullptr;
        }
        else
            return nullptr;
        if (magazine)
            Push(s_empty, magazine);
        local.allocating = magazine = next;
        PrefetchFirst(magazine);
    }
    void* record = magazine->records[--magazine->count];
    PrefetchAhead(magazine);
    return record;
}

Magazine* EmptyMagazine()
{
    LocalRecords& local = t_records;
    if (!local.empty && s_empty.load(std::memory_order_relaxed))
        local.empty = s_empty.exchange(nullptr, std::memory_order_acquire);
    Magazine* magazine = local.empty;
    if (magazine)
    {
        local.empty = magazine->next;
        return magazine;
    }
    return new (std::nothrow) Magazine();
}

void ReturnRecord(void* memory)
{
    LocalRecords& local = t_records;
    Magazine* magazine = local.freeing;
    if (!magazine)
    {
        magazine = local.freeing = EmptyMagazine();
        if (!magazine)
        {
            DeleteRecord(memory);
            return;
        }
    }
    magazine->records[magazine->count++] = memory;
    if (magazine->count < kMagazineRecords)
        return;
    local.freeing = nullptr;
    if (s_fullRecords.load(std::memory_order_relaxed) >= kMaxReturned)
    {
        for (int32_t i = 0; i < magazine->count; ++i)
            DeleteRecord(magazine->records[i]);
        magazine->count = 0;
        local.freeing = magazine;
        return;
    }
    s_fullRecords.fetch_add(magazine->count, std::memory_order_relaxed);
    Push(s_full, magazine);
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
