/*
 * Makes nStack own the pointers it holds: popping, clearing, taking over another stack and
 * destruction delete the elements first and then leave storage to the base class.
 */
#pragma once

#include <type_traits>

#include "core/nStack.h"

// A stack of pointers that owns its elements: popped, cleared, replaced and
// remaining elements are deleted.
template <class T>
class nAutoStack : public nStack<T>
{
    static_assert(std::is_pointer_v<T>, "nAutoStack holds pointers");

public:
    nAutoStack() = default;
    ~nAutoStack() override { DeleteElements(); }

    void TakeFrom(nStack<T>& other) override
    {
        if (&other == this)
            return;
        // The elements held now are deleted before the base class replaces them, so none are left
        // behind unfreed.
        DeleteElements();
        nStack<T>::TakeFrom(other);
    }

    void Pop() override
    {
        if (this->m_count == 0)
            return;
        T& top = this->m_storage[this->m_count - 1];
        T element = top;
        // The slot is cleared before deletion, so it never holds a dangling pointer.
        top = nullptr;
        --this->m_count;
        delete element;
    }

    void Clear(bool freeStorage) override
    {
        DeleteElements();
        nStack<T>::Clear(freeStorage);
    }

private:
    void DeleteElements()
    {
        for (uint32_t i = 0; i < this->m_count; ++i)
        {
            delete this->m_storage[i];
            this->m_storage[i] = nullptr;
        }
        // The count ends at zero, so the base class then sees an empty stack.
        this->m_count = 0;
    }
};
