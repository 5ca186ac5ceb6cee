#pragma once

#include "scene/nTrigger.h"

class nMItem;

// The volume of a managed trigger: entering and leaving raise the events of
// the item found and of the trigger.
class nMTriggerProxy : public nTrigger
{
public:
    explicit nMTriggerProxy(nMItem* trigger) : m_trigger(trigger) {}

    void ItemInside(nItem* item) override;
    void ItemOutside(nItem* item) override;
    // Silent while neither item has handlers installed.
    bool IsSilentFor(nItem* item) const override;

    nMItem* GetManagedTrigger() const { return m_trigger; }

private:
    nMItem* m_trigger; // not owned: the managed trigger embeds this volume
};
