#pragma once

#include <cstdint>
#include <vector>

#include "scene/nItem.h"

// A box volume: the unit cube -0.5..0.5 in the trigger's own space, sized by
// its scale. It remembers which items it found inside, so the scene's trigger
// test can tell entries from exits.
class nTrigger : public nItem
{
public:
    struct ItemInTrigger
    {
        bool seen;
        nItem* item; // not owned
    };

    // Found inside this frame: marks the item's record, or adds one.
    virtual void ItemInside(nItem* item);
    // No longer inside: drops the item's record.
    virtual void ItemOutside(nItem* item);
    // Whether ItemInside and ItemOutside for item only keep the records, so
    // no handler can change the scene while the scene's test runs them. A
    // kind that calls out says so; unknown kinds are assumed to.
    virtual bool IsSilentFor(nItem* item) const;

    // Strictly inside the box (a point on a face is outside). A trigger
    // without volume contains nothing.
    bool IsPointInside(const nVector& point);
    // The same test for a point already in the trigger's own space. The six
    // comparisons are combined without short cuts: one branch, rarely taken,
    // instead of six that each go either way for points around the box.
    static bool IsLocalPointInside(const nVector& p)
    {
        return (p.x > -0.5f) & (p.x < 0.5f) & (p.y > -0.5f) & (p.y < 0.5f) & (p.z > -0.5f) & (p.z < 0.5f);
    }
    // False when an axis of the world matrix is zero or not finite: its
    // inverse would flatten that axis and hold everything above and below.
    bool HasVolume();
    bool Holds(const nItem* item) const;
    void ClearSeen();
    // Appends the items whose records are unseen since the last ClearSeen,
    // in the order they entered.
    void GetUnseen(std::vector<nItem*>& out) const;
    // The records in the order the items entered.
    const std::vector<ItemInTrigger>& GetRecords() const { return m_records; }

private:
    struct IndexEntry
    {
        const nItem* item; // borrowed: the item of the record
        uint32_t record;   // position in m_records
    };
    // The first index entry not below item.
    std::vector<IndexEntry>::iterator Find(const nItem* item);
    std::vector<IndexEntry>::const_iterator Find(const nItem* item) const;

    // In entering order (exits are raised in it); m_index holds the same
    // items sorted by address, so a lookup is a binary search.
    std::vector<ItemInTrigger> m_records;
    std::vector<IndexEntry> m_index;
};
