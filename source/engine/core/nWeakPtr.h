#pragma once

#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"

// Observes a shared object without keeping it alive. The object may be used
// only while IsAlive holds; once the object is gone the pointer keeps the
// small weak block, never the object.
template <class T>
class nWeakPtr
{
public:
    nWeakPtr() = default;
    nWeakPtr(T* object) { Take(object); }
    nWeakPtr(const nWeakPtr& other) : m_object(other.m_object), m_block(other.m_block)
    {
        if (m_block)
            m_block->AddWeak();
    }
    nWeakPtr(nWeakPtr&& other) noexcept : m_object(other.m_object), m_block(other.m_block)
    {
        other.m_object = nullptr;
        other.m_block = nullptr;
    }
    ~nWeakPtr() { LetGo(m_block); }

    T* operator=(T* object)
    {
        // A dead pointer at the same address is a new object that took the
        // old one's memory, so it gets its own block.
        if (object == m_object && (object == nullptr || IsAlive()))
            return object;
        nWeakBlock* old = m_block;
        Take(object);
        LetGo(old);
        return object;
    }
    nWeakPtr& operator=(const nWeakPtr& other)
    {
        if (this == &other || (other.m_object == m_object && other.m_block == m_block))
            return *this;
        if (other.m_block)
            other.m_block->AddWeak();
        nWeakBlock* old = m_block;
        m_object = other.m_object;
        m_block = other.m_block;
        LetGo(old);
        return *this;
    }
    nWeakPtr& operator=(nWeakPtr&& other) noexcept
    {
        if (this != &other)
        {
            nWeakBlock* old = m_block;
            m_object = other.m_object;
            m_block = other.m_block;
            other.m_object = nullptr;
            other.m_block = nullptr;
            LetGo(old);
        }
        return *this;
    }

    bool IsAlive() const { return m_block && m_block->IsAlive(); }
    // The object while it is alive, null otherwise.
    T* Get() const { return IsAlive() ? m_object : nullptr; }
    // The stored pointer whether or not the object still exists (for
    // identity comparisons only).
    T* GetRaw() const { return m_object; }
    nWeakBlock* GetBlock() const { return m_block; }

private:
    void Take(T* object)
    {
        m_object = object;
        m_block = object ? static_cast<nSharedObject*>(object)->GetWeakBlock() : nullptr;
        if (m_block)
            m_block->AddWeak();
    }
    static void LetGo(nWeakBlock* block)
    {
        if (block)
            block->ReleaseWeak();
    }

    T* m_object = nullptr;        // weak: valid only while m_block says it lives
    nWeakBlock* m_block = nullptr; // one weak count
};

// A weak pointer's object held for the length of one use: another thread may
// drop the object's last reference at any moment, and testing IsAlive first
// leaves a window for that. Empty when the object is gone or going. An
// object nobody shares (its creator owns it outright) is lent as it is; its
// lifetime stays its creator's business.
template <class T>
class nWeakUse
{
public:
    explicit nWeakUse(const nWeakPtr<T>& weak)
    {
        nWeakBlock* block = weak.GetBlock();
        T* object = weak.GetRaw();
        if (!block || !object)
            return;
        const nWeakBlock::Retained retained = block->TryRetain(static_cast<nSharedObject*>(object));
        if (retained == nWeakBlock::Retained::No)
            return;
        m_object = object;
        if (retained == nWeakBlock::Retained::Yes)
            m_held = nSharedPtr<T>::Adopt(object);
    }
    nWeakUse(const nWeakUse&) = delete;
    nWeakUse& operator=(const nWeakUse&) = delete;

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    // Borrowed: m_held's object, or one its creator owns outright.
    T* m_object = nullptr;
    // The use's reference on a shared object, taken by TryRetain; null for
    // an object owned outright.
    nSharedPtr<T> m_held;
};
