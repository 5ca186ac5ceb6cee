#pragma once

#include <type_traits>

#include "core/nArrayList.h"
#include "core/nSharedObject.h"

// An array list of shared objects holding one reference on each element from
// insertion until it is removed, cleared or the list is destroyed.
template <class T>
class nSharedArrayList : public nArrayList<T>
{
    static_assert(std::is_pointer_v<T>, "nSharedArrayList holds pointers to shared objects");

public:
    nSharedArrayList() = default;
    ~nSharedArrayList() override { nSharedArrayList::Clear(true); }

    // The reference is taken before inserting and given back when the insert
    // fails, so a failed insert leaves the count as it was.
    bool Insert(const T& value, uint32_t index) override
    {
        T element = value;
        if (element)
            static_cast<nSharedObject*>(element)->AddRef();
        if (nArrayList<T>::Insert(element, index))
            return true;
        nSharedObject::Release(element);
        return false;
    }

    bool Remove(uint32_t index) override
    {
        if (index >= this->m_count)
            return false;
        T element = this->GetAt(index);
        // Taken out first, so a destructor run by the release never finds
        // itself still in the list.
        nArrayList<T>::Remove(index);
        nSharedObject::Release(element);
        return true;
    }

    // Releases every element in list order, then clears.
    void Clear(bool freeStorage) override
    {
        for (uint32_t i = 0; i < this->m_count; ++i)
        {
            T& slot = this->GetAt(i);
            T element = slot;
            slot = nullptr;
            nSharedObject::Release(element);
        }
        nArrayList<T>::Clear(freeStorage);
    }
};
