#include "core/nFrameArena.h"

#include <cassert>

// The header keeps the block's payload at the largest alignment served.
struct alignas(nFrameArena::kMaxAlignment) nFrameArena::Block
{
    Block* next = nullptr;
    size_t size = 0;
    // The bytes handed out in blocks before this one, for GetUsed.
    size_t before = 0;

    char* Data() { return reinterpret_cast<char*>(this + 1); }
};

nFrameArena::nFrameArena(size_t firstBlock) : m_firstBlock(firstBlock > 0 ? firstBlock : 1)
{
}

nFrameArena::~nFrameArena()
{
    FreeChain(m_head);
}

nFrameArena::Block* nFrameArena::NewBlock(size_t bytes)
{
    if (bytes > SIZE_MAX - sizeof(Block))
        return nullptr;
    void* memory = ::operator new(sizeof(Block) + bytes, std::align_val_t(kMaxAlignment), std::nothrow);
    if (!memory)
        return nullptr;
    Block* block = new (memory) Block();
    block->size = bytes;
    return block;
}

void nFrameArena::FreeChain(Block* block)
{
    while (block)
    {
        Block* next = block->next;
        block->~Block();
        ::operator delete(block, std::align_val_t(kMaxAlignment));
        block = next;
    }
}

void nFrameArena::Reset()
{
    if (m_head && m_head->next)
    {
        const size_t total = GetCapacity();
        FreeChain(m_head);
        // Without memory for the merged block the next allocation starts a
        // chain again.
        m_head = NewBlock(total);
    }
    m_current = m_head;
    m_offset = 0;
}

void* nFrameArena::Allocate(size_t bytes, size_t alignment)
{
    assert(alignment > 0 && (alignment & (alignment - 1)) == 0 && alignment <= kMaxAlignment);
    // Zero bytes still take one, so every pointer handed out is distinct.
    if (bytes == 0)
        bytes = 1;
    if (m_current)
    {
        const size_t start = (m_offset + alignment - 1) & ~(alignment - 1);
        if (start >= m_offset && start <= m_current->size && bytes <= m_current->size - start)
        {
            m_offset = start + bytes;
            return m_current->Data() + start;
        }
    }
    if (!Advance(bytes, alignment))
        return nullptr;
    // A fresh block starts at the largest alignment.
    m_offset = bytes;
    return m_current->Data();
}

bool nFrameArena::Advance(size_t bytes, size_t alignment)
{
    (void)alignment;
    const size_t handed = m_current ? m_current->before + m_offset : 0;
    // A block later in the chain, left by a rewind, is used when it fits.
    if (m_current && m_current->next && m_current->next->size >= bytes)
    {
        m_current->next->before = handed;
        m_current = m_current->next;
        m_offset = 0;
        return true;
    }
    // Each new block at least doubles the capacity, so a frame needs few.
    size_t size = m_head ? GetCapacity() : m_firstBlock;
    if (size < bytes)
        size = bytes;
    Block* block = NewBlock(size);
    if (!block)
        return false;
    block->before = handed;
    if (!m_current)
    {
        // The first block, or the merged one could not be made: start the chain.
        block->next = m_head;
        m_head = block;
    }
    else
    {
        block->next = m_current->next;
        m_current->next = block;
    }
    m_current = block;
    m_offset = 0;
    return true;
}

void nFrameArena::Rewind(const Mark& mark)
{
    if (!mark.block)
    {
        m_current = m_head;
        m_offset = 0;
        return;
    }
    m_current = static_cast<Block*>(mark.block);
    m_offset = mark.offset;
}

size_t nFrameArena::GetCapacity() const
{
    size_t total = 0;
    for (const Block* block = m_head; block; block = block->next)
        total += block->size;
    return total;
}

uint32_t nFrameArena::GetBlockCount() const
{
    uint32_t count = 0;
    for (const Block* block = m_head; block; block = block->next)
        ++count;
    return count;
}

size_t nFrameArena::GetUsed() const
{
    return m_current ? m_current->before + m_offset : 0;
}
