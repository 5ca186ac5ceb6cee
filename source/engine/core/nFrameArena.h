#pragma once
// Per-frame scratch: bump allocation, all of it given back at once when the
// next frame starts. A frame that outgrows the block continues in overflow
// blocks; the next Reset replaces them all by one block of their whole size,
// so once the frames stop growing they allocate nothing. Nothing allocated
// here is destroyed: only trivially destructible objects live in it.
// Single-threaded: the frame's thread allocates, and workers write only into
// what it handed them.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

class nFrameArena
{
public:
    // The largest alignment Allocate serves (a cache line).
    static constexpr size_t kMaxAlignment = 64;

    // firstBlock: the size of the first block, made on the first allocation.
    explicit nFrameArena(size_t firstBlock = 64 * 1024);
    ~nFrameArena();

    nFrameArena(const nFrameArena&) = delete;
    nFrameArena& operator=(const nFrameArena&) = delete;

    // Forgets every allocation, and merges the blocks into one when the last
    // frame needed more than one.
    void Reset();

    // bytes aligned to alignment (a power of two, at most kMaxAlignment);
    // null when memory runs out. Zero bytes give a valid, unique pointer.
    void* Allocate(size_t bytes, size_t alignment);

    // count value-initialised Ts, or null when memory runs out or the size
    // overflows.
    template <class T>
    T* NewArray(size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T>, "the arena never runs destructors");
        static_assert(alignof(T) <= kMaxAlignment, "over-aligned for the arena");
        if (count > SIZE_MAX / sizeof(T))
            return nullptr;
        T* items = static_cast<T*>(Allocate(count * sizeof(T), alignof(T)));
        if (items)
            for (size_t i = 0; i < count; ++i)
                new (items + i) T();
        return items;
    }

    // A place to come back to: what is allocated after it can be given back
    // early, for scratch whose life ends before the frame does.
    struct Mark
    {
        void* block = nullptr; // borrowed: one of the arena's blocks
        size_t offset = 0;
    };
    Mark GetMark() const { return {m_current, m_offset}; }
    // Gives back everything allocated since mark (of this frame).
    void Rewind(const Mark& mark);

    // Rewinds to where it was made when it goes, unless the arena is held.
    class Scope
    {
    public:
        explicit Scope(nFrameArena& arena) : m_arena(arena), m_mark(arena.GetMark()) {}
        ~Scope()
        {
            if (!m_arena.IsHeld())
                m_arena.Rewind(m_mark);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        nFrameArena& m_arena;
        Mark m_mark;
    };

    // While held, scopes give nothing back: what they made may still be read
    // (draw records kept for a later replay) until the hold ends. Holds nest;
    // Reset still forgets everything.
    void Hold() { ++m_holds; }
    void Unhold()
    {
        if (m_holds)
            --m_holds;
    }
    bool IsHeld() const { return m_holds != 0; }

    // Bytes the blocks hold together, and how many blocks there are.
    size_t GetCapacity() const;
    uint32_t GetBlockCount() const;
    // Bytes handed out since the last Reset, alignment padding included,
    // counting only what has not been rewound.
    size_t GetUsed() const;

private:
    struct Block;

    // A block of at least bytes after its header, or null.
    static Block* NewBlock(size_t bytes);
    static void FreeChain(Block* block);
    // Moves on to a block with room for bytes at alignment, making one when
    // the chain has none; false when memory runs out.
    bool Advance(size_t bytes, size_t alignment);

    // The arena's own storage, managed here: a chain through Block::next,
    // freed block by block by the arena; m_current is one of them.
    Block* m_head = nullptr;
    Block* m_current = nullptr;
    size_t m_offset = 0;
    size_t m_firstBlock;
    uint32_t m_holds = 0;
};
