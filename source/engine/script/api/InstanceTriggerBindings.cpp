/*
 * Answers two scene queries for scripts: the present members of an instance's group, and the items
 * a trigger recorded as inside. Each call builds a fresh list of item references. ForEachInside
 * walks the trigger's records and stops as soon as its visitor returns false, which
 * TriggerTestItem uses to stop at the first match.
 */
#include "script/api/InstanceTriggerBindings.h"

#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nTrigger.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"

namespace {

// Members a scene removed may linger in the instance's group: they are not
// handed out.
NativeRefList<objectTypeItem> InstanceGetItemList(NativeRef<objectTypeInstance> instance)
{
    nGroup* group = instance->GetInstancedGroup();
    // An instance without a group yields an empty list, not a failure.
    if (!group)
        return {};
    return {group->GetPresentMembers()};
}

// The managed items the trigger found inside at its scene's last trigger
// test, in the order they entered.
template <typename Visit>
void ForEachInside(nMItem& owner, Visit visit)
{
    nTrigger* trigger = owner.GetTrigger();
    if (!trigger)
        return;
    for (const nTrigger::ItemInTrigger& record : trigger->GetRecords())
    {
        nMItem* item = record.seen && record.item ? record.item->GetOwner() : nullptr;
        if (item && !item->HasLeftScene() && !visit(item))
            return;
    }
}

NativeRefList<objectTypeItem> TriggerGetItemList(NativeRef<objectTypeTrigger> trigger)
{
    NativeRefList<objectTypeItem> list;
    ForEachInside(*trigger, [&](nMItem* item) {
        list.objects.push_back(item);
        return true;
    });
    return list;
}

bool TriggerTestItem(NativeRef<objectTypeTrigger> trigger, nMItem& item)
{
    bool inside = false;
    ForEachInside(*trigger, [&](nMItem* found) {
        // Example: with records A, B, C and item B, visiting A leaves inside false and continues,
        // and B sets it true and stops the walk, so C is never visited.
        inside = found == &item;
        return !inside;
    });
    return inside;
}

const NativeFunctionRow kInstance[] = {
    Native<InstanceGetItemList>("InstanceGetItemList", ".x"),
};

const NativeFunctionRow kTrigger[] = {
    Native<TriggerGetItemList>("TriggerGetItemList", ".x"),
    Native<TriggerTestItem>("TriggerTestItem", ".xx"),
};

} // namespace

void RegisterInstanceBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kInstance);
}

void RegisterTriggerBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kTrigger);
}
