#pragma once

#include <cassert>
#include <cstdint>

#include "core/nArray.h"

// Writes one error line to the current log (kept out of the template so this
// header stays light).
void nArrayListLogError(const char* message);

// An ordered list of values kept in fixed slots and reached through an order
// table: the element at position i is slots[order[i]]. Inserting and removing
// in the middle moves 32-bit slot numbers, never the elements. Both tables are
// one longer than the capacity; the slot after the last element reads as a
// zero value. Storage grows and shrinks in steps of 64.
template <class T>
class nArrayList
{
public:
    static constexpr uint32_t kGrowStep = 64;

    nArrayList() { Resize(0); }
    virtual ~nArrayList() = default;

    nArrayList(const nArrayList&) = delete;
    nArrayList& operator=(const nArrayList&) = delete;

    // Inserts value at position index (0..count; count appends). False when
    // the index is out of range or the storage cannot grow.
    virtual bool Insert(const T& value, uint32_t index)
    {
        if (index > m_count)
            return false;
        if (uint64_t(m_count) + 1 >= m_slots.GetCount())
        {
            uint64_t capacity = uint64_t(m_slots.GetCount()) + m_growStep;
            if (capacity >= 0xFFFFFFFFull || !Resize(uint32_t(capacity)))
                return false;
        }
        uint32_t* order = m_order.GetData();
        uint32_t slot = order[m_count];
        for (uint32_t i = m_count; i > index; --i)
            order[i] = order[i - 1];
        order[index] = slot;
        ++m_count;
        m_slots[slot] = value;
        m_slots[order[m_count]] = T{};
        return true;
    }

    // Removes the element at position index. False when index is not below
    // the count. Shrinks the storage by one step once enough slots are free.
    virtual bool Remove(uint32_t index)
    {
        if (index >= m_count)
            return false;
        uint32_t* order = m_order.GetData();
        uint32_t slot = order[index];
        for (uint32_t i = index; i + 1 < m_count; ++i)
            order[i] = order[i + 1];
        order[m_count - 1] = slot;
        --m_count;
        m_slots[slot] = T{};
        uint32_t size = m_slots.GetCount();
        if (m_growStep < size - 1 && m_count + m_growStep + 1 < size)
            Resize(size - m_growStep);
        return true;
    }

    // Forgets every element; with freeStorage the storage shrinks to the
    // minimum.
    virtual void Clear(bool freeStorage)
    {
        m_count = 0;
        if (freeStorage)
        {
            Resize(0);
            return;
        }
        for (uint32_t i = 0; i < m_order.GetCount(); ++i)
            m_order[i] = i;
        if (m_slots.GetCount() > 0)
            m_slots[0] = T{};
    }

    // Makes room for capacity elements, keeping the elements in list order.
    // Refused (false) below the element count. Nothing changes unless both
    // tables could be allocated.
    bool Resize(uint32_t capacity)
    {
        if (capacity < m_count)
        {
            nArrayListLogError("Array list cannot shrink below its element count.");
            return false;
        }
        uint64_t size = uint64_t(capacity) + 1;
        if (size == m_slots.GetCount() && size == m_order.GetCount())
            return true;
        nArray<T> slots;
        if (size > 0xFFFFFFFFull || !nArray<T>::IsAllocatable(size) || !slots.Resize(uint32_t(size)))
        {
            nArrayListLogError("Failed to allocate new array.");
            return false;
        }
        nArray<uint32_t> order;
        if (!nArray<uint32_t>::IsAllocatable(size) || !order.Resize(uint32_t(size)))
        {
            nArrayListLogError("Failed to allocate array bookkeeping structures.");
            return false;
        }
        for (uint32_t i = 0; i < m_count; ++i)
            slots[i] = m_slots[m_order[i]];
        for (uint32_t i = 0; i < uint32_t(size); ++i)
            order[i] = i;
        slots[m_count] = T{};
        m_slots.TakeFrom(slots);
        m_order.TakeFrom(order);
        return true;
    }

    // Makes room for at least capacity elements without shrinking: a reader
    // that knows its count sizes the list once instead of growing it a step
    // at a time, which copies the whole list at each step.
    bool Reserve(uint32_t capacity)
    {
        return capacity <= GetCapacity() || Resize(capacity);
    }

    // Removes the first element equal to value (through Remove, so owning
    // lists release it). False when there is none.
    bool RemoveValue(const T& value)
    {
        int index = Find(value);
        return index >= 0 && Remove(uint32_t(index));
    }

    // Position of the first element equal to value, or -1.
    int Find(const T& value) const
    {
        for (uint32_t i = 0; i < m_count; ++i)
        {
            if (m_slots[m_order[i]] == value)
                return int(i);
        }
        return -1;
    }

    bool Contains(const T& value) const { return Find(value) >= 0; }

    // Position index must be below the count (the count itself reads the
    // zeroed slot after the last element).
    T& operator[](uint32_t index) { return GetAt(index); }
    const T& operator[](uint32_t index) const { return GetAt(index); }
    T& GetAt(uint32_t index)
    {
        assert(index <= m_count && "list position out of range");
        return m_slots[m_order[index]];
    }
    const T& GetAt(uint32_t index) const
    {
        assert(index <= m_count && "list position out of range");
        return m_slots[m_order[index]];
    }

    uint32_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // Number of elements that fit before the next growth.
    uint32_t GetCapacity() const { return m_slots.GetCount() ? m_slots.GetCount() - 1 : 0; }
    // Length of both tables (capacity + 1).
    uint32_t GetSize() const { return m_slots.GetCount(); }
    uint32_t GetGrowStep() const { return m_growStep; }

protected:
    nArray<T> m_slots;
    nArray<uint32_t> m_order;
    uint32_t m_count = 0;
    uint32_t m_growStep = kGrowStep;
};
