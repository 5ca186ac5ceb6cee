#pragma once

#include <type_traits>

#include "core/nArrayList.h"

// An array list that owns its elements: whatever is removed, cleared or
// still held at destruction is deleted. An insert that fails leaves the
// element with its caller.
template <class T>
class nAutoArrayList : public nArrayList<T>
{
    static_assert(std::is_pointer_v<T>, "nAutoArrayList holds pointers");

public:
    nAutoArrayList() = default;
    ~nAutoArrayList() override { nAutoArrayList::Clear(true); }

    bool Remove(uint32_t index) override
    {
        if (index >= this->m_count)
            return false;
        T element = this->GetAt(index);
        // Taken out first, so a destructor never finds itself still listed.
        nArrayList<T>::Remove(index);
        delete element;
        return true;
    }

    // Deletes every element in list order, then clears.
    void Clear(bool freeStorage) override
    {
        for (uint32_t i = 0; i < this->m_count; ++i)
        {
            T& slot = this->GetAt(i);
            T element = slot;
            slot = nullptr;
            delete element;
        }
        nArrayList<T>::Clear(freeStorage);
    }
};
