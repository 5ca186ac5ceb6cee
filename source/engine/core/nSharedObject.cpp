#include "core/nSharedObject.h"

#include <new>

int32_t nWeakBlock::GetWeakCount() const
{
    int32_t refs = m_refs.load(std::memory_order_acquire);
    return m_objectGone.load(std::memory_order_acquire) ? refs : refs - 1;
}

void nWeakBlock::ReleaseWeak()
{
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

nSharedObject::~nSharedObject()
{
    nWeakBlock* block = m_weakBlock.load(std::memory_order_acquire);
    if (block)
    {
        // Also reached when the creator deletes an object that was never
        // retained, so the flag is cleared here as well as in Release.
        block->MarkDead();
        block->m_objectGone.store(1, std::memory_order_release);
        block->ReleaseWeak();
    }
}

void nSharedObject::Release()
{
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Weak pointers tested while the destructor runs already see it gone.
    if (nWeakBlock* block = m_weakBlock.load(std::memory_order_acquire))
        block->MarkDead();
    delete this;
}

nWeakBlock* nSharedObject::GetWeakBlock()
{
    nWeakBlock* block = m_weakBlock.load(std::memory_order_acquire);
    if (block)
        return block;
    nWeakBlock* fresh = new (std::nothrow) nWeakBlock();
    if (!fresh)
        return nullptr;
    if (m_weakBlock.compare_exchange_strong(block, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh;
    // Another thread installed its block first; use that one.
    delete fresh;
    return block;
}
