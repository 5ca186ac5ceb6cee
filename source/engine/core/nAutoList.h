#pragma once

#include <type_traits>

#include "core/nList.h"

// A list of pointers that owns its elements: whatever is removed, cleared or
// still held at destruction is deleted.
template <class T>
class nAutoList : public nList<T>
{
    static_assert(std::is_pointer_v<T>, "nAutoList holds pointers");

public:
    using Node = typename nList<T>::Node;

    nAutoList() = default;
    ~nAutoList() override { nAutoList::Clear(); }

    bool Remove(const T& value) override { return nAutoList::RemoveNode(this->Find(value)); }

    bool RemoveNode(Node* node) override
    {
        if (!node)
            return false;
        T element = node->value;
        nList<T>::RemoveNode(node);
        delete element;
        return true;
    }

    // Deletes every element in list order, then frees the nodes.
    void Clear() override
    {
        for (Node* node = this->GetHead(); node; node = node->next)
        {
            delete node->value;
            node->value = nullptr;
        }
        nList<T>::Clear();
    }
};
