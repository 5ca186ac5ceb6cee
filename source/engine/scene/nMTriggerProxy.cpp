#include "scene/nMTriggerProxy.h"

#include <typeinfo>

#include "scene/nIItemEvent.h"
#include "scene/nMItem.h"

namespace {

// Only the do-nothing base itself: any kind derived from it may run scripts.
bool DoesNothing(const nIItemEvent* event)
{
    return !event || typeid(*event) == typeid(nIItemEvent);
}

} // namespace

void nMTriggerProxy::ItemInside(nItem* item)
{
    nMItem* owner = item ? item->GetOwner() : nullptr;
    if (!owner || !m_trigger)
    {
        nTrigger::ItemInside(item);
        return;
    }
    // A handler deleting either item from the scene leaves it alive: the
    // scene's trigger test holds both until it is done.
    owner->GetEvent()->OnTrigger(owner, m_trigger);
    nTrigger::ItemInside(item);
    owner->GetEvent()->OnEnterTrigger(owner, m_trigger);
    m_trigger->GetEvent()->OnItemEnter(m_trigger, owner);
}

void nMTriggerProxy::ItemOutside(nItem* item)
{
    nMItem* owner = item ? item->GetOwner() : nullptr;
    if (owner && m_trigger)
    {
        owner->GetEvent()->OnExitTrigger(owner, m_trigger);
        m_trigger->GetEvent()->OnItemExit(m_trigger, owner);
    }
    nTrigger::ItemOutside(item);
}

bool nMTriggerProxy::IsSilentFor(nItem* item) const
{
    nMItem* owner = item ? item->GetOwner() : nullptr;
    if (!owner || !m_trigger)
        return true;
    return DoesNothing(owner->GetEvent()) && DoesNothing(m_trigger->GetEvent());
}
