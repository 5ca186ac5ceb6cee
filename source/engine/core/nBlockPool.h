#pragma once
// Per-thread free lists of fixed-size blocks, for the small objects a parsed
// document makes and drops by the hundred thousand (tag list nodes, short
// names): the general heap made reading and tearing down trees several times
// slower. Blocks are carved from large chunks and kept for reuse, never
// returned to the system. A block may be freed by another thread than the
// one that took it; a thread that ends hands its free blocks to the others.
// Running out of memory gives null, never an exception.

#include <cstddef>
#include <cstdlib>
#include <mutex>

template <std::size_t BlockSize, std::size_t BlocksPerChunk = 1024>
class nBlockPool
{
public:
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZZ_BLOCK_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZZ_BLOCK_POOL_ASAN)
    // Address checks need every block to be its own heap block.
    static constexpr bool kPooled = false;
#else
    static constexpr bool kPooled = true;
#endif
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kBlock = (BlockSize + kAlign - 1) & ~(kAlign - 1);

    // A thread's own free list hands its blocks to the other threads once it
    // holds this many, so a thread that only frees what another allocates
    // (a loader feeding the main thread) cannot hoard memory while the other
    // keeps carving new chunks.
    static constexpr std::size_t kHandOverCount = 4 * BlocksPerChunk;

    static void* Allocate() noexcept
    {
        if constexpr (!kPooled)
            return std::malloc(BlockSize);
        State& state = t_state;
        if (!state.guarded)
            Guard();
        if (state.ended)
            return TakeShared();
        if (!state.list.head && !Refill(state))
            return nullptr;
        FreeBlock* block = state.list.Pop();
        if (state.list.head)
            __builtin_prefetch(state.list.head, 1); // the next block is wanted soon
        return block;
    }

    static void Free(void* memory) noexcept
    {
        if (!memory)
            return;
        if constexpr (!kPooled)
        {
            std::free(memory);
            return;
        }
        State& state = t_state;
        FreeBlock* block = static_cast<FreeBlock*>(memory);
        if (state.ended)
        {
            // Freed during this thread's exit, after its list was handed over.
            Shared& shared = GetShared();
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.list.Push(block);
            return;
        }
        state.list.Push(block);
        if (state.list.count > kHandOverCount)
            HandOver(state);
    }

    // Blocks on the calling thread's own free list (for tests and reports).
    static std::size_t GetLocalFreeCount() noexcept { return t_state.list.count; }

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };

    // A singly linked list that knows its tail and length, so whole lists
    // move between threads in constant time.
    struct List
    {
        FreeBlock* head;
        FreeBlock* tail;
        std::size_t count;

        void Push(FreeBlock* block)
        {
            block->next = head;
            if (!head)
                tail = block;
            head = block;
            ++count;
        }
        FreeBlock* Pop()
        {
            FreeBlock* block = head;
            head = block->next;
            if (!head)
                tail = nullptr;
            --count;
            return block;
        }
        // Moves every block of other to the front of this list.
        void Splice(List& other)
        {
            if (!other.head)
                return;
            other.tail->next = head;
            if (!head)
                tail = other.tail;
            head = other.head;
            count += other.count;
            other = List{};
        }
    };

    // Trivially destructible, so it stays usable while the thread's other
    // objects are destroyed.
    struct State
    {
        List list;
        bool guarded;
        bool ended;
    };

    struct Shared
    {
        std::mutex mutex;
        List list{};
    };

    struct ExitGuard
    {
        ~ExitGuard()
        {
            State& state = t_state;
            state.ended = true;
            HandOver(state);
        }
    };

    static inline thread_local State t_state{};

    static void Guard() noexcept
    {
        static thread_local ExitGuard guard;
        (void)guard;
        t_state.guarded = true;
    }

    static Shared& GetShared()
    {
        static Shared* shared = new Shared; // outlives every thread's list
        return *shared;
    }

    static void HandOver(State& state)
    {
        if (!state.list.head)
            return;
        Shared& shared = GetShared();
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.list.Splice(state.list);
    }

    static bool Carve(List& into)
    {
        char* chunk = static_cast<char*>(std::malloc(kBlock * BlocksPerChunk));
        if (!chunk)
            return false;
        for (std::size_t i = BlocksPerChunk; i-- > 0;)
            into.Push(reinterpret_cast<FreeBlock*>(chunk + i * kBlock));
        return true;
    }

    static bool Refill(State& state)
    {
        {
            Shared& shared = GetShared();
            std::lock_guard<std::mutex> lock(shared.mutex);
            state.list.Splice(shared.list);
        }
        return state.list.head || Carve(state.list);
    }

    static void* TakeShared()
    {
        Shared& shared = GetShared();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (!shared.list.head && !Carve(shared.list))
            return nullptr;
        return shared.list.Pop();
    }
};
