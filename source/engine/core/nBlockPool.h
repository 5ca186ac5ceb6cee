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

    static void* Allocate() noexcept
    {
        if constexpr (!kPooled)
            return std::malloc(BlockSize);
        State& state = t_state;
        if (!state.guarded)
            Guard();
        if (state.ended)
            return TakeShared();
        if (!state.head && !Refill(state))
            return nullptr;
        FreeBlock* block = state.head;
        state.head = block->next;
        if (!state.head)
            state.tail = nullptr;
        else
            __builtin_prefetch(state.head, 1); // the next block is wanted soon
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
            block->next = shared.head;
            shared.head = block;
            return;
        }
        block->next = state.head;
        if (!state.head)
            state.tail = block;
        state.head = block;
    }

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };

    // Trivially destructible, so it stays usable while the thread's other
    // objects are destroyed.
    struct State
    {
        FreeBlock* head;
        FreeBlock* tail;
        bool guarded;
        bool ended;
    };

    struct Shared
    {
        std::mutex mutex;
        FreeBlock* head = nullptr;
    };

    struct ExitGuard
    {
        ~ExitGuard()
        {
            State& state = t_state;
            state.ended = true;
            if (!state.head)
                return;
            Shared& shared = GetShared();
            std::lock_guard<std::mutex> lock(shared.mutex);
            state.tail->next = shared.head;
            shared.head = state.head;
            state.head = state.tail = nullptr;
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

    static FreeBlock* Carve()
    {
        char* chunk = static_cast<char*>(std::malloc(kBlock * BlocksPerChunk));
        if (!chunk)
            return nullptr;
        FreeBlock* head = nullptr;
        for (std::size_t i = BlocksPerChunk; i-- > 0;)
        {
            FreeBlock* block = reinterpret_cast<FreeBlock*>(chunk + i * kBlock);
            block->next = head;
            head = block;
        }
        return head;
    }

    static bool Refill(State& state)
    {
        {
            Shared& shared = GetShared();
            std::lock_guard<std::mutex> lock(shared.mutex);
            if (shared.head)
            {
                state.head = shared.head;
                shared.head = nullptr;
            }
        }
        if (!state.head)
            state.head = Carve();
        if (!state.head)
            return false;
        FreeBlock* tail = state.head;
        while (tail->next)
            tail = tail->next;
        state.tail = tail;
        return true;
    }

    static void* TakeShared()
    {
        Shared& shared = GetShared();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (!shared.head)
            shared.head = Carve();
        FreeBlock* block = shared.head;
        if (block)
            shared.head = block->next;
        return block;
    }
};
