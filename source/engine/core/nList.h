#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

// Where the nodes of lists of T live: the C heap, unless the element type
// declares a specialisation next to itself (before any list of it gains a
// node) to take them from a pool. Allocate is told the value the node is
// made for.
template <class T>
struct nListNodeMemory
{
    static void* Allocate(std::size_t size, const T&) noexcept { return std::malloc(size); }
    static void Free(void* memory) noexcept { std::free(memory); }
};

// A doubly linked list of values, one allocated node per element. The
// operations that change membership are virtual so that the owning variants
// (nAutoList, nSharedList) can delete or release what leaves the list.
// A plain list of pointers never touches the pointed-to objects.
template <class T>
class nList
{
public:
    struct Node
    {
        T value;
        Node* prev; // not owned: the list owns its nodes
        Node* next; // not owned

        T& GetValue() { return value; }
        const T& GetValue() const { return value; }
        Node* GetNext() const { return next; }
        Node* GetPrev() const { return prev; }
    };

    // Walks the list remembering the successor before the caller looks at the
    // current node, so the current node may be removed during the walk.
    class Iterator
    {
    public:
        Iterator() = default;
        explicit Iterator(Node* first) : m_current(first), m_next(first ? first->next : nullptr) {}
        explicit Iterator(const nList& list) : Iterator(list.GetHead()) {}

        // Moves to the remembered successor and returns it (null at the end).
        Node* Next()
        {
            m_current = m_current ? m_next : nullptr;
            m_next = m_current ? m_current->next : nullptr;
            return m_current;
        }

        Node* GetNode() const { return m_current; }
        bool IsValid() const { return m_current != nullptr; }

        T& operator*() const { return m_current->value; }
        T* operator->() const { return &m_current->value; }
        Iterator& operator++()
        {
            Next();
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_current == other.m_current; }
        bool operator!=(const Iterator& other) const { return m_current != other.m_current; }

    private:
        // Borrowed: nodes of the list being walked.
        Node* m_current = nullptr;
        Node* m_next = nullptr;
    };

    nList() = default;
    virtual ~nList() { FreeNodes(); }

    nList(const nList&) = delete;
    nList& operator=(const nList&) = delete;

    // Links a copy of value right after `after`; a null `after` appends at the
    // tail. Returns the new node, or null (list unchanged) when out of memory.
    virtual Node* InsertAfter(const T& value, Node* after)
    {
        Node* node = NewNode(value);
        if (!node)
            return nullptr;
        LinkAfter(node, after);
        return node;
    }

    // Mirror of InsertAfter: a null `before` prepends at the head.
    virtual Node* InsertBefore(const T& value, Node* before)
    {
        Node* node = NewNode(value);
        if (!node)
            return nullptr;
        if (before)
        {
            node->next = before;
            node->prev = before->prev;
            if (before->prev)
                before->prev->next = node;
            else
                m_head = node;
            before->prev = node;
        }
        else
        {
            node->next = m_head;
            if (m_head)
                m_head->prev = node;
            else
                m_tail = node;
            m_head = node;
        }
        ++m_count;
        return node;
    }

    // Removes the first node holding value (through RemoveNode, so owning
    // lists drop the element too). False when there is none.
    virtual bool Remove(const T& value) { return RemoveNode(Find(value)); }

    // Unlinks and frees a node of this list. False for null.
    virtual bool RemoveNode(Node* node)
    {
        if (!node)
            return false;
        Unlink(node);
        FreeNode(node);
        return true;
    }

    virtual void Clear() { FreeNodes(); }

    // First node whose value equals value: pointer identity for pointers,
    // the element's own equality otherwise (strings compare cached hashes
    // first, and an empty key finds the first empty string).
    Node* Find(const T& value) const
    {
        for (Node* node = m_head; node; node = node->next)
        {
            if (node->value == value)
                return node;
        }
        return nullptr;
    }

    // Takes a node out of the list without freeing it; the caller relinks it
    // elsewhere or frees it with FreeNode.
    Node* Unlink(Node* node)
    {
        if (!node)
            return nullptr;
        if (node->prev)
            node->prev->next = node->next;
        else
            m_head = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            m_tail = node->prev;
        node->prev = nullptr;
        node->next = nullptr;
        --m_count;
        return node;
    }

    // Links a node that belongs to no list (one taken out by Unlink, or made
    // by the node memory of T) right after `after`; a null `after` appends
    // at the tail.
    void LinkAfter(Node* node, Node* after)
    {
        if (after)
        {
            node->prev = after;
            node->next = after->next;
            if (after->next)
                after->next->prev = node;
            else
                m_tail = node;
            after->next = node;
        }
        else
        {
            node->prev = m_tail;
            node->next = nullptr;
            if (m_tail)
                m_tail->next = node;
            else
                m_head = node;
            m_tail = node;
        }
        ++m_count;
    }

    // Empties the list without freeing its nodes and returns the first one:
    // the caller now owns the whole chain (walk it by `next`, free each node
    // with FreeNode). Owning lists drop nothing here.
    Node* ReleaseNodes()
    {
        Node* first = m_head;
        m_head = nullptr;
        m_tail = nullptr;
        m_count = 0;
        return first;
    }

    // Frees a node that is not linked into any list.
    static void FreeNode(Node* node)
    {
        if (!node)
            return;
        node->value.~T();
        nListNodeMemory<T>::Free(node);
    }

    uint32_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    Node* GetHead() const { return m_head; }
    Node* GetTail() const { return m_tail; }

    Iterator begin() const { return Iterator(m_head); }
    Iterator end() const { return Iterator(); }

private:
    static Node* NewNode(const T& value)
    {
        void* memory = nListNodeMemory<T>::Allocate(sizeof(Node), value);
        if (!memory)
            return nullptr;
        Node* node = static_cast<Node*>(memory);
        // Strings are created empty and copy-assigned, so the copy keeps the
        // source's cached hash and length.
        if constexpr (std::is_default_constructible_v<T> && std::is_copy_assignable_v<T>)
        {
            new (&node->value) T();
            node->value = value;
        }
        else
        {
            new (&node->value) T(value);
        }
        node->prev = nullptr;
        node->next = nullptr;
        return node;
    }

    void FreeNodes()
    {
        Node* node = m_head;
        while (node)
        {
            Node* next = node->next;
            FreeNode(node);
            node = next;
        }
        m_head = nullptr;
        m_tail = nullptr;
        m_count = 0;
    }

    uint32_t m_count = 0;
    Node* m_head = nullptr; // the list's own storage: a node chain, freed one by one by Clear
    Node* m_tail = nullptr; // borrowed: the chain's last node
};
