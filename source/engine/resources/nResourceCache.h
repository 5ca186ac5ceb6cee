#pragma once
// The cache behind every cached resource factory: an insertion-ordered list
// holding one reference per entry (purge and dump walk it in that order) and
// a hash index from name to entries, so a lookup does not scan the list.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/nSharedList.h"

template <class T>
class nResourceCache
{
public:
    using List = nSharedList<T*>;
    using Node = typename List::Node;

    nResourceCache() = default;
    nResourceCache(const nResourceCache&) = delete;
    nResourceCache& operator=(const nResourceCache&) = delete;

    // The oldest entry filed under key, or null. An empty or null key finds
    // only entries filed under the empty name (see Insert).
    T* Find(const char* key) const
    {
        auto found = m_index.find(std::string_view(key ? key : ""));
        if (found == m_index.end() || found->second.empty())
            return nullptr;
        return found->second.front()->value;
    }

    // Appends object (the cache takes a reference) and files it under name
    // and, when different, under alias. Empty names are filed only when
    // indexEmpty is set. False (nothing cached) when out of memory.
    bool Insert(T* object, const char* name, const char* alias = nullptr, bool indexEmpty = false)
    {
        if (!object)
            return false;
        Node* node = m_list.InsertAfter(object, nullptr);
        if (!node)
            return false;
        std::vector<std::string>& keys = m_keys[node];
        AddKey(node, keys, name, indexEmpty);
        if (alias && !(name && std::string_view(alias) == name))
            AddKey(node, keys, alias, indexEmpty);
        return true;
    }

    // Drops every entry nobody else holds; returns how many went.
    int Purge()
    {
        int removed = 0;
        for (Node* node = m_list.GetHead(); node;)
        {
            Node* next = node->next;
            if (node->value && node->value->GetRefCount() == 1)
            {
                Unindex(node);
                m_list.RemoveNode(node);
                ++removed;
            }
            node = next;
        }
        return removed;
    }

    void Clear()
    {
        m_index.clear();
        m_keys.clear();
        m_list.Clear();
    }

    int GetCount() const { return int(m_list.GetCount()); }
    const List& GetList() const { return m_list; }

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    void AddKey(Node* node, std::vector<std::string>& keys, const char* key, bool indexEmpty)
    {
        if (!key)
        {
            if (!indexEmpty)
                return;
            key = "";
        }
        if (!*key && !indexEmpty)
            return;
        keys.emplace_back(key);
        m_index[keys.back()].push_back(node);
    }

    void Unindex(Node* node)
    {
        auto keys = m_keys.find(node);
        if (keys == m_keys.end())
            return;
        for (const std::string& key : keys->second)
        {
            auto entry = m_index.find(key);
            if (entry == m_index.end())
                continue;
            std::vector<Node*>& nodes = entry->second;
            for (size_t i = 0; i < nodes.size(); ++i)
            {
                if (nodes[i] == node)
                {
                    nodes.erase(nodes.begin() + std::ptrdiff_t(i));
                    break;
                }
            }
            if (nodes.empty())
                m_index.erase(entry);
        }
        m_keys.erase(keys);
    }

    List m_list;
    // Entries of one key in insertion order, so the first is what a scan of
    // the list would have found.
    std::unordered_map<std::string, std::vector<Node*>, Hash, std::equal_to<>> m_index;
    std::unordered_map<Node*, std::vector<std::string>> m_keys;
};
