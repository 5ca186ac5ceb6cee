// The scene's flat lookup table against a std::map: runs of colliding
// entries, erases that move later entries back across the array's end, and
// growth while entries are present.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "scene/nProbeTable.h"

namespace {

struct Slot
{
    int key = -1;
    uint64_t hash = 0;
    bool IsEmpty() const { return key < 0; }
    uint64_t Hash() const { return hash; }
};

class Checked
{
public:
    // A few distinct hashes only: most keys share a run with others. Hashes
    // from an offset near the table's end make the runs wrap around it.
    explicit Checked(uint64_t hashes, uint64_t offset = 0) : m_hashes(hashes), m_offset(offset) {}

    void Add(int key)
    {
        bool inserted = false;
        Slot& slot = m_table.FindOrAdd(HashOf(key), Match{key}, inserted);
        EXPECT_EQ(inserted, m_reference.count(key) == 0) << key;
        slot.key = key;
        slot.hash = HashOf(key);
        m_reference[key] = true;
    }

    void Remove(int key)
    {
        Slot* slot = m_table.Find(HashOf(key), Match{key});
        ASSERT_EQ(slot != nullptr, m_reference.count(key) == 1) << key;
        if (!slot)
            return;
        m_table.Erase(slot);
        m_reference.erase(key);
    }

    void Verify(int upTo)
    {
        ASSERT_EQ(m_table.GetCount(), m_reference.size());
        for (int key = 0; key < upTo; ++key)
        {
            const Slot* slot = m_table.Find(HashOf(key), Match{key});
            ASSERT_EQ(slot != nullptr, m_reference.count(key) == 1) << key;
            if (slot)
            {
                EXPECT_EQ(slot->key, key);
            }
        }
    }

    nProbeTable<Slot> m_table;

private:
    uint64_t HashOf(int key) const { return m_offset + uint64_t(key) % m_hashes; }
    struct Match
    {
        int key;
        bool operator()(const Slot& slot) const { return slot.key == key; }
    };

    uint64_t m_hashes;
    uint64_t m_offset;
    std::map<int, bool> m_reference;
};

TEST(ProbeTable, AgreesWithAMapThroughAddsAndErases)
{
    struct Spread
    {
        uint64_t hashes;
        uint64_t offset;
    };
    // 200 keys at most: reserved for, the table has 512 slots throughout.
    const Spread spreads[] = {{1, 0}, {3, 0}, {17, 0}, {1000003, 0}, {3, 509}, {40, 490}, {1, 511}};
    for (const Spread& spread : spreads)
    {
        SCOPED_TRACE(testing::Message() << spread.hashes << " from " << spread.offset);
        Checked table(spread.hashes, spread.offset);
        table.m_table.Reserve(200);
        std::mt19937 random{unsigned(spread.hashes + spread.offset)};
        std::uniform_int_distribution<int> pick(0, 199);
        for (int step = 0; step < 3000; ++step)
        {
            const int key = pick(random);
            if (random() % 3 == 0)
                table.Remove(key);
            else
                table.Add(key);
            if (step % 250 == 0)
                table.Verify(200);
        }
        table.Verify(200);
        // Emptied and refilled, the table still finds everything.
        for (int key = 0; key < 200; ++key)
            table.Remove(key);
        table.Verify(200);
        for (int key = 0; key < 200; key += 2)
            table.Add(key);
        table.Verify(200);
    }
}

TEST(ProbeTable, ReserveKeepsEntriesAndClearEmpties)
{
    Checked table(7);
    for (int key = 0; key < 40; ++key)
        table.Add(key);
    table.m_table.Reserve(5000);
    table.Verify(40);
    table.m_table.Clear();
    EXPECT_EQ(table.m_table.GetCount(), 0u);
    EXPECT_EQ(table.m_table.Find(0, [](const Slot&) { return true; }), nullptr);
}

} // namespace
