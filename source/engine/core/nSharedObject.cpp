#include "core/nSharedObject.h"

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
    m_retaining.fetch_add(1, std::memory_order_seq_cst);
    Retained result = Retained::No;
    if (m_alive.load(std::memory_order_seq_cst) && !m_dying.load(std::memory_order_seq_cst))
    {
        int32_t count = object->m_refCount.load(std::memory_order_acquire);
        for (;;)
        {
            if (count <= 0)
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

void nWeakBlock::BeginDying()
{
    // Either a retain sees the flag, or this sees the retain and waits for it
    // (both sides are sequentially consistent).
    m_dying.store(1, std::memory_order_seq_cst);
    while (m_retaining.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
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
    nWeakBlock* block = m_weakBlock.load(std::memory_order_acquire);
    if (!block)
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        // Weak pointers tested while the destructor runs already see it gone.
        if ((block = m_weakBlock.load(std::memory_order_acquire)) != nullptr)
            block->MarkDead();
        delete this;
        return;
    }
    // Weak pointers may be retaining on other threads: the last reference
    // goes only once new retains are barred, or a retain that got in first
    // would be left holding a deleted object.
    for (;;)
    {
        int32_t count = m_refCount.load(std::memory_order_acquire);
        if (count != 1)
        {
            if (m_refCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
                return;
            continue;
        }
        block->BeginDying();
        int32_t last = 1;
        if (m_refCount.compare_exchange_strong(last, 0, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            block->MarkDead();
            delete this;
            return;
        }
        // A retain took a reference first: the object lives on.
        block->EndDying();
    }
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
