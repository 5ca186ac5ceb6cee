#pragma once
// A flat hash table for the scene's item lookups: slots in one array, linear
// probing, no allocation per entry. The slot type keeps its own key (or a
// hash of it) and says when it is empty:
//   bool IsEmpty() const;  uint64_t Hash() const;  (a default slot is empty)
// Lookups pass the hash and a predicate on the slot, so a slot may hold a
// pointer into the key's owner (an item and its name) instead of a copy.

#include <cstddef>
#include <cstdint>
#include <vector>

template <class Slot>
class nProbeTable
{
public:
    size_t GetCount() const { return m_count; }

    // Room for count entries without a rehash.
    void Reserve(size_t count)
    {
        if (count * 2 > m_slots.size())
            Rehash(count);
    }

    void Clear()
    {
        m_slots.clear();
        m_count = 0;
    }

    template <class Match>
    Slot* Find(uint64_t hash, Match match)
    {
        if (m_count == 0)
            return nullptr;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Home(hash);; i = (i + 1) & mask)
        {
            Slot& slot = m_slots[i];
            if (slot.IsEmpty())
                return nullptr;
            if (slot.Hash() == hash && match(slot))
                return &slot;
        }
    }

    template <class Match>
    const Slot* Find(uint64_t hash, Match match) const
    {
        return const_cast<nProbeTable*>(this)->Find(hash, match);
    }

    // Starts loading the home slot of that hash into the cache, for a
    // lookup that follows after some other work.
    void Prefetch(uint64_t hash) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[Home(hash)]);
    }

    // The matching slot, or an empty one the caller must fill with a key of
    // that hash (inserted tells which).
    template <class Match>
    Slot& FindOrAdd(uint64_t hash, Match match, bool& inserted)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            Rehash(m_count + 1);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = Home(hash);; i = (i + 1) & mask)
        {
            Slot& slot = m_slots[i];
            if (slot.IsEmpty())
            {
                inserted = true;
                ++m_count;
                return slot;
            }
            if (slot.Hash() == hash && match(slot))
            {
                inserted = false;
                return slot;
            }
        }
    }

    // Empties a slot Find or FindOrAdd returned; later entries of its run
    // move back, so no tombstones build up. Slot pointers are stale after.
    void Erase(Slot* erased)
    {
        const size_t mask = m_slots.size() - 1;
        size_t hole = size_t(erased - m_slots.data());
        for (size_t next = (hole + 1) & mask; !m_slots[next].IsEmpty(); next = (next + 1) & mask)
        {
            // An entry moves into the hole unless its home lies between the
            // hole and it (cyclically): then it would be unreachable there.
            const size_t home = Home(m_slots[next].Hash());
            const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (stays)
                continue;
            m_slots[hole] = m_slots[next];
            hole = next;
        }
        m_slots[hole] = Slot();
        --m_count;
    }

private:
    // The low bits, with the higher ones folded in: sequential keys (the
    // scene's uids) sit side by side, so a run of lookups stays in cache,
    // and keys a multiple of the size apart still part. Hashes that are
    // mixed already (names) lose nothing.
    size_t Home(uint64_t hash) const
    {
        return size_t(hash ^ (hash >> m_bits) ^ (hash >> (2 * m_bits))) & (m_slots.size() - 1);
    }

    void Rehash(size_t count)
    {
        size_t capacity = 16;
        int bits = 4;
        while (capacity < count * 2)
        {
            capacity *= 2;
            ++bits;
        }
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(capacity, Slot());
        m_bits = bits;
        const size_t mask = capacity - 1;
        for (const Slot& slot : old)
        {
            if (slot.IsEmpty())
                continue;
            size_t i = Home(slot.Hash());
            while (!m_slots[i].IsEmpty())
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    int m_bits = 4;
};
