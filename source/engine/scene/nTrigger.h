#pragma once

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

    // Strictly inside the box (a point on a face is outside). A trigger
    // without volume contains nothing.
    bool IsPointInside(const nVector& point);
    // False when an axis of the world matrix is zero or not finite: its
    // inverse would flatten that axis and hold everything above and below.
    bool HasVolume();
    bool Holds(const nItem* item) const;
    void ClearSeen();
    // The items whose records are unseen since the last ClearSeen.
    std::vector<nItem*> GetUnseen() const;
    const std::vector<ItemInTrigger>& GetRecords() const { return m_records; }

private:
    std::vector<ItemInTrigger> m_records;
};
