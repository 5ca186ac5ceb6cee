#pragma once
// Per-thread free lists of fixed-size blocks, for the small objects a parsed
// document makes and drops by the hundred thousand (tags, tag list nodes,
// short names): the general heap made reading and tearing down trees several
// times slower. Blocks are carved from large chunks and kept for reuse, never
// returned to the system. A block may be freed by another thread than the
// one that took it; a thread that ends hands its free blocks to the others.
// Running out of memory gives null, never an exception.
//
// Free blocks are remembered in a dense array of pointers rather than linked
// through the blocks themselves: taking a block then never waits for a cold
// block's memory to learn where the next one is, and the blocks wanted next
// can be prefetched well ahead. Only when that array cannot grow are blocks
// linked through their own memory instead.
//
// Under AddressSanitizer the same pool runs: free blocks are poisoned, so a
// use after free or a second free is reported, and every block is followed by
// a poisoned gap that catches an overflow into the next one.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZZ_BLOCK_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZZ_BLOCK_POOL_ASAN)
#define ZZ_BLOCK_POOL_ASAN 1
#endif
#if defined(ZZ_BLOCK_POOL_ASAN)
#include <sanitizer/asan_interface.h>
#endif

template <std::size_t BlockSize, std::size_t BlocksPerChunk = 1024, std::size_t Align = alignof(std::max_align_t)>
class nBlockPool
{
public:
#if defined(ZZ_BLOCK_POOL_ASAN)
    static constexpr bool kPoisoned = true;
#else
    static constexpr bool kPoisoned = false;
#endif
    static_assert(Align >= alignof(void*) && (Align & (Align - 1)) == 0, "alignment must be a power of two");
    static constexpr std::size_t kAlign = Align;
    static constexpr std::size_t kBlock = (BlockSize + kAlign - 1) & ~(kAlign - 1);
    // The poisoned gap behind each block in sanitizer builds.
    static constexpr std::size_t kGap = kPoisoned ? ((16 + kAlign - 1) & ~(kAlign - 1)) : 0;
    // Distance between the starts of neighbouring blocks in a chunk.
    static constexpr std::size_t kStride = kBlock + kGap;

    // A thread's own free list hands its blocks to the other threads once it
    // holds this many, so a thread that only frees what another allocates
    // (a loader feeding the main thread) cannot hoard memory while the other
    // keeps carving new chunks.
    static constexpr std::size_t kHandOverCount = 4 * BlocksPerChunk;

    static void* Allocate() noexcept
    {
        State& state = t_state;
        if (!state.guarded)
            Guard();
        if (state.ended)
            return Unpoison(TakeShared());
        if (state.count == 0 && !Refill(state))
            return nullptr;
        void* block = state.blocks[--state.count];
        // Far enough ahead for the memory to arrive before it is wanted.
        if (state.count >= kPrefetchDistance)
            Prefetch(state.blocks[state.count - kPrefetchDistance]);
        return Unpoison(block);
    }

    static void Free(void* memory) noexcept
    {
        if (!memory)
            return;
        Poison(memory);
        State& state = t_state;
        if (!state.guarded)
            Guard();
        if (state.ended)
        {
            // Freed during this thread's exit, after its list was handed over.
            Shared& shared = GetShared();
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.Put(memory);
            return;
        }
        if (state.count == state.capacity && !Grow(state))
        {
            Shared& shared = GetShared();
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.Put(memory);
            return;
        }
        state.blocks[state.count++] = memory;
        if (state.count > kHandOverCount)
            HandOver(state);
    }

    // Blocks on the calling thread's own free list (for tests and reports).
    static std::size_t GetLocalFreeCount() noexcept { return t_state.count; }

private:
    static constexpr std::size_t kPrefetchDistance = 8;

    static void Prefetch(const void* block)
    {
        for (std::size_t offset = 0; offset < kBlock; offset += 64)
            __builtin_prefetch(static_cast<const char*>(block) + offset, 1);
    }

#if defined(ZZ_BLOCK_POOL_ASAN)
    static void* Unpoison(void* block)
    {
        if (block)
            ASAN_UNPOISON_MEMORY_REGION(block, BlockSize);
        return block;
    }
    static void Poison(void* block)
    {
        // A block that is poisoned already is free already.
        if (__asan_address_is_poisoned(block))
        {
            std::fprintf(stderr, "nBlockPool: block %p freed twice\n", block);
            std::abort();
        }
        ASAN_POISON_MEMORY_REGION(block, kBlock);
    }
    static void PoisonChunk(char* chunk) { ASAN_POISON_MEMORY_REGION(chunk, kStride * BlocksPerChunk); }
    // A block linked through its own memory keeps its link readable.
    static void UnpoisonLink(void* block) { ASAN_UNPOISON_MEMORY_REGION(block, sizeof(FreeBlock)); }
#else
    static void* Unpoison(void* block) { return block; }
    static void Poison(void*) {}
    static void PoisonChunk(char*) {}
    static void UnpoisonLink(void*) {}
#endif

    struct FreeBlock
    {
        FreeBlock* next; // borrowed: the next free block of the same chain
    };

    // Trivially destructible, so it stays usable while the thread's other
    // objects are destroyed.
    struct State
    {
        void** blocks;
        std::size_t count;
        std::size_t capacity;
        bool guarded;
        bool ended;
    };

    // Blocks given up by threads, as a pointer array; blocks that found no
    // room in any array are linked through their own memory.
    struct Shared
    {
        std::mutex mutex;
        void** blocks = nullptr;
        std::size_t count = 0;
        std::size_t capacity = 0;
        FreeBlock* linked = nullptr;

        bool Reserve(std::size_t wanted)
        {
            if (wanted <= capacity)
                return true;
            std::size_t grown = capacity ? capacity * 2 : 1024;
            while (grown < wanted)
                grown *= 2;
            void** bigger = static_cast<void**>(std::realloc(blocks, grown * sizeof(void*)));
            if (!bigger)
                return false;
            blocks = bigger;
            capacity = grown;
            return true;
        }
        void Put(void* block)
        {
            if (count < capacity || Reserve(count + 1))
            {
                blocks[count++] = block;
                return;
            }
            UnpoisonLink(block);
            FreeBlock* linkedBlock = static_cast<FreeBlock*>(block);
            linkedBlock->next = linked;
            linked = linkedBlock;
        }
        void* Take()
        {
            if (count)
                return blocks[--count];
            if (!linked)
                return nullptr;
            FreeBlock* block = linked;
            linked = block->next;
            return block;
        }
    };

    struct ExitGuard
    {
        ~ExitGuard()
        {
            State& state = t_state;
            state.ended = true;
            HandOver(state);
            std::free(state.blocks);
            state.blocks = nullptr;
            state.capacity = 0;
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

    static bool Grow(State& state)
    {
        const std::size_t grown = state.capacity ? state.capacity * 2 : 2 * BlocksPerChunk;
        void** bigger = static_cast<void**>(std::realloc(state.blocks, grown * sizeof(void*)));
        if (!bigger)
            return false;
        state.blocks = bigger;
        state.capacity = grown;
        return true;
    }

    // Moves every block of the thread's list to the shared one.
    static void HandOver(State& state)
    {
        if (!state.count)
            return;
        Shared& shared = GetShared();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.Reserve(shared.count + state.count))
        {
            std::memcpy(shared.blocks + shared.count, state.blocks, state.count * sizeof(void*));
            shared.count += state.count;
        }
        else
        {
            for (std::size_t i = 0; i < state.count; ++i)
                shared.Put(state.blocks[i]);
        }
        state.count = 0;
    }

    // Every block of a new chunk is free, so all of it starts poisoned.
    static char* NewChunk()
    {
        char* chunk = nullptr;
        if constexpr (kAlign > alignof(std::max_align_t))
            chunk = static_cast<char*>(std::aligned_alloc(kAlign, kStride * BlocksPerChunk));
        else
            chunk = static_cast<char*>(std::malloc(kStride * BlocksPerChunk));
        if (chunk)
            PoisonChunk(chunk);
        return chunk;
    }

    // Takes up to a hand-over's worth of shared blocks, or carves a chunk.
    static bool Refill(State& state)
    {
        if (state.capacity < BlocksPerChunk && !Grow(state))
            return false;
        {
            Shared& shared = GetShared();
            std::lock_guard<std::mutex> lock(shared.mutex);
            std::size_t room = state.capacity < kHandOverCount ? state.capacity : kHandOverCount;
            const std::size_t taken = shared.count < room ? shared.count : room;
            // The most recently given blocks are the likeliest to be cached.
            if (taken)
                std::memcpy(state.blocks, shared.blocks + shared.count - taken, taken * sizeof(void*));
            shared.count -= taken;
            state.count = taken;
            room -= taken;
            while (room > 0 && shared.linked)
            {
                state.blocks[state.count++] = shared.Take();
                --room;
            }
        }
        if (state.count)
            return true;
        char* chunk = NewChunk();
        if (!chunk)
            return false;
        // Handed out from the chunk's start onwards.
        for (std::size_t i = BlocksPerChunk; i-- > 0;)
            state.blocks[state.count++] = chunk + i * kStride;
        return true;
    }

    static void* TakeShared()
    {
        Shared& shared = GetShared();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (void* block = shared.Take())
            return block;
        char* chunk = NewChunk();
        if (!chunk)
            return nullptr;
        for (std::size_t i = BlocksPerChunk; i-- > 1;)
            shared.Put(chunk + i * kStride);
        return chunk;
    }
};
