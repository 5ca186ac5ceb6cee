#include "core/nSharedObject.h"

#include "core/nWatchedObject.h"

#include <cassert>
#include <new>
#include <thread>

int32_t nWeakBlock::GetWeakCount() const
{
    int32_t refs = m_refs.load(std::memory_order_acquire);
    return m_objectGone.load(std::memory_order_acquire) ? refs : refs - 1;
}

nWeakBlock::Retained nWeakBlock::TryRetain(nSharedObject* object)
{
    if (!object)
        return Retained::No;
    // Announced before the look at the flag, so that MarkDead either sees
    // this retain and waits for it, or this retain sees the object dead and
    // never reads its memory (both sides are sequentially consistent).
    m_retaining.fetch_add(1, std::memory_order_seq_cst);
    Retained result = Retained::No;
    if (m_alive.load(std::memory_order_seq_cst))
    {
        int32_t count = object->m_refCount.load(std::memory_order_acquire);
        for (;;)
        {
            if (count < 0)
                break; // the last owner has let go: final
            if (count == 0)
            {
                result = Retained::Unowned;
                break;
            }
            if (object->m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                                         std::memory_order_acquire))
            {
                result = Retained::Yes;
                break;
            }
        }
    }
    m_retaining.fetch_sub(1, std::memory_order_release);
    return result;
}

void nWeakBlock::MarkDead()
{
    m_alive.store(0, std::memory_order_seq_cst);
    while (m_retaining.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

void nWeakBlock::ReleaseWeak()
{
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

nSharedObject::~nSharedObject()
{
    if (m_watched)
        AnnounceDeath(this);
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
    // The last reference turns the count into kDying in the same atomic step
    // that takes it from 1, and retains never raise a negative count: once a
    // use has been refused the object is surely on its way out, and a retain
    // can never slip in between the last owner's look at the count and its
    // decision to delete. A plain decrement to 0 would read as "never shared"
    // to a weak use racing the delete.
    int32_t count = m_refCount.load(std::memory_order_acquire);
    for (;;)
    {
        assert(count > 0 && "release of an object nobody holds");
        const int32_t next = count == 1 ? kDying : count - 1;
        if (m_refCount.compare_exchange_weak(count, next, std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }
    if (count != 1)
        return;
    // Weak uses already under way finish before the memory goes.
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
