#pragma once

#include <type_traits>

#include "core/nList.h"
#include "core/nSharedObject.h"

// A list of shared objects holding one reference on each element from
// insertion until it is removed, cleared or the list is destroyed.
template <class T>
class nSharedList : public nList<T>
{
    static_assert(std::is_pointer_v<T>, "nSharedList holds pointers to shared objects");

public:
    using Node = typename nList<T>::Node;

    nSharedList() = default;
    ~nSharedList() override { nSharedList::Clear(); }

    Node* InsertAfter(const T& value, Node* after) override
    {
        Node* node = nList<T>::InsertAfter(value, after);
        if (node && value)
            static_cast<nSharedObject*>(value)->AddRef();
        return node;
    }

    Node* InsertBefore(const T& value, Node* before) override
    {
        Node* node = nList<T>::InsertBefore(value, before);
        if (node && value)
            static_cast<nSharedObject*>(value)->AddRef();
        return node;
    }

    bool Remove(const T& value) override { return nSharedList::RemoveNode(this->Find(value)); }

    bool RemoveNode(Node* node) override
    {
        if (!node)
            return false;
        T element = node->value;
        // Unlinked first, so a destructor run by the release never finds
        // itself still in the list.
        nList<T>::RemoveNode(node);
        nSharedObject::Release(element);
        return true;
    }

    // Releases every element in list order, then frees the nodes.
    void Clear() override
    {
        for (Node* node = this->GetHead(); node; node = node->next)
        {
            T element = node->value;
            node->value = nullptr;
            nSharedObject::Release(element);
        }
        nList<T>::Clear();
    }
};
