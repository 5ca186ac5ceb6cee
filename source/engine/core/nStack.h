#pragma once

#include <cassert>
#include <cstdint>
#include <utility>

#include "core/nArray.h"

// A growable array used as a stack. Storage grows by 64 elements at a time
// and never shrinks on its own, so per-frame pushes rarely allocate.
template <class T>
class nStack
{
public:
    static constexpr uint32_t kGrowStep = 64;

    nStack() = default;
    virtual ~nStack() = default;

    nStack(const nStack&) = delete;
    nStack& operator=(const nStack&) = delete;

    // Discards this stack's elements and storage and takes other's; other is
    // left without storage and with no elements.
    virtual void TakeFrom(nStack& other)
    {
        if (&other == this)
            return;
        m_storage.TakeFrom(other.m_storage);
        m_count = other.m_count;
        other.m_count = 0;
    }

    // Copies value on top. False, stack unchanged, when growing fails.
    virtual bool Push(const T& value)
    {
        if (m_count == m_storage.GetCount())
        {
            uint64_t wanted = uint64_t(m_count) + m_growStep;
            if (wanted > 0xFFFFFFFFull)
                return false;
            // The value may live in the storage about to be replaced.
            T copy = value;
            // Existing elements are handed over, not copied.
            if (!m_storage.Grow(uint32_t(wanted)))
                return false;
            m_storage[m_count] = std::move(copy);
            ++m_count;
            return true;
        }
        m_storage[m_count] = value;
        ++m_count;
        return true;
    }

    // Drops the top element; it is not destroyed (the slot is reused).
    virtual void Pop()
    {
        if (m_count > 0)
            --m_count;
    }

    // Forgets every element; with freeStorage the storage goes as well.
    virtual void Clear(bool freeStorage)
    {
        m_count = 0;
        if (freeStorage)
            m_storage.Free();
    }

    uint32_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    uint32_t GetCapacity() const { return m_storage.GetCount(); }

    T& operator[](uint32_t i)
    {
        assert(i < m_count && "stack index out of range");
        return m_storage[i];
    }
    const T& operator[](uint32_t i) const
    {
        assert(i < m_count && "stack index out of range");
        return m_storage[i];
    }
    T* GetData() { return m_storage.GetData(); }
    const T* GetData() const { return m_storage.GetData(); }
    // The element on top; the stack must not be empty.
    T& Top()
    {
        assert(m_count > 0 && "top of an empty stack");
        return m_storage[m_count - 1];
    }
    const T& Top() const
    {
        assert(m_count > 0 && "top of an empty stack");
        return m_storage[m_count - 1];
    }

    T* begin() { return m_storage.GetData(); }
    T* end() { return m_storage.GetData() + m_count; }
    const T* begin() const { return m_storage.GetData(); }
    const T* end() const { return m_storage.GetData() + m_count; }

protected:
    nArray<T> m_storage;
    uint32_t m_count = 0;
    uint32_t m_growStep = kGrowStep;
};
