/*
 * Calls a scene's or an item's script event on its script units. Each event's enum value indexes a
 * row that gives the method name, an optional cached slot and the kind of argument that follows
 * the owner. Raise skips cached events whose method no unit has; otherwise it takes a
 * nScriptUnitWalk snapshot and runs the calls inside a single VM entry through AsOneEntry.
 * Collisions walk the snapshot up to three times: first to see whether any unit caches
 * OnCollisionEx, then, if so, to call it with a contact table, and finally to call OnCollision.
 */
#include "script/ScriptEvents.h"

#include <algorithm>

#include "script/base/ObjectType.h"
#include "script/base/nScriptVM.h"
#include "script/base/nScriptedObject.h"
#include "script/nCachedScriptUnit.h"

namespace {

// The argument after the owner: nothing, the bool flag, or the other item as a user pointer of
// objectTypeItem.
enum class Extra : uint8_t
{
    None,
    Flag,
    Item,
};

// One event: its method, the cached slot (-1: looked up by name at each
// event) and what follows the owner.
struct EventRow
{
    const char* name;
    int32_t cached;
    Extra extra;
};

// Indexed by the nSceneScriptEvent value, so the rows must stay in the enum's order; for example,
// Update (8) picks the "OnUpdate" row.
const EventRow kSceneEvents[] = {
    {"OnSetup", -1, Extra::None},
    {"OnSetupDone", -1, Extra::None},
    {"OnDelete", -1, Extra::None},
    {"OnRender", nSceneScriptUnit::CachedRender, Extra::None},
    {"OnRenderDone", nSceneScriptUnit::CachedRenderDone, Extra::None},
    {"OnRenderUser", nSceneScriptUnit::CachedRenderUser, Extra::None},
    {"OnRenderUIDone", nSceneScriptUnit::CachedRenderUIDone, Extra::None},
    {"OnReset", -1, Extra::None},
    {"OnUpdate", nSceneScriptUnit::CachedUpdate, Extra::None},
    {"OnPhysicStep", nSceneScriptUnit::CachedPhysicStep, Extra::Flag},
};

// Indexed by the nItemScriptEvent value in enum order; for example, ItemEnter (5) picks
// "OnItemEnter" with the item argument. A value past the table's end is ignored by the Raise
// functions.
const EventRow kItemEvents[] = {
    {"OnSetup", -1, Extra::None},
    {"OnSetupDone", -1, Extra::None},
    {"OnReset", -1, Extra::None},
    {"OnActivate", nMItemScriptUnit::CachedActivate, Extra::Flag},
    {"OnPhysicStep", nMItemScriptUnit::CachedPhysicStep, Extra::Flag},
    {"OnItemEnter", -1, Extra::Item},
    {"OnItemExit", -1, Extra::Item},
    {"OnEnterTrigger", -1, Extra::Item},
    {"OnTrigger", -1, Extra::Item},
    {"OnExitTrigger", -1, Extra::Item},
    {"OnUpdate", nMItemScriptUnit::CachedUpdate, Extra::None},
    {"OnDelete", -1, Extra::None},
    {"OnRenderDone", -1, Extra::None},
    {"OnRenderUser", nMItemScriptUnit::CachedRenderUser, Extra::None},
};

nScriptObject* Cached(nScriptUnit* unit, int32_t slot)
{
    return unit->GetCachedMethod(slot);
}

// What follows the owner in the event's calls, made once for all units.
void MakeExtra(const EventRow& row, nMItem* other, bool flag, nScriptValue& out)
{
    // For Extra::None the value is left untouched and never pushed.
    if (row.extra == Extra::Flag)
        out = flag;
    else if (row.extra == Extra::Item)
        out.SetUserPointer(other, objectTypeItem);
}

void CallUnits(nScriptUnitWalk& walk, const EventRow& row, nMItem* other, bool flag)
{
    nScriptValue extra;
    MakeExtra(row, other, flag, extra);
    // A null argument tells both CallCached and the generic path to push nothing after the owner.
    const nScriptValue* extraArg = row.extra == Extra::None ? nullptr : &extra;
    while (nScriptUnit* unit = walk.Next())
    {
        nScriptObject* method = nullptr;
        // When CallCached reports anything but NotCached, the unit class has dealt with the call
        // itself. Otherwise the cached handle is called generically, and a unit without one is
        // skipped. For uncached rows the method stays null and only the name reaches
        // BeginMethodCall.
        if (row.cached >= 0)
        {
            // Per-frame events: the unit class calls what it cached.
            const nScriptUnit::CachedCall call = unit->CallCached(row.cached, row.name, extraArg);
            if (call != nScriptUnit::CachedCall::NotCached)
                continue;
            if (!(method = Cached(unit, row.cached)))
                continue;
        }
        if (!unit->BeginMethodCall(row.name, method))
            continue;
        if (extraArg)
            unit->PushArg(extra);
        unit->Call(nullptr);
    }
}

// Runs the event's calls as one script entry when the VM can, so the units
// share one recursion guard.
template <typename Work>
void AsOneEntry(nScriptVM* vm, Work&& work)
{
    // Without a VM the calls run directly, outside any script entry.
    if (!vm)
    {
        work();
        return;
    }
    // RunEntry takes a plain function and a context pointer, so the capture-less lambda casts the
    // context back to Work. work is the caller's object and outlives the call.
    vm->RunEntry([](void* context) { (*static_cast<Work*>(context))(); }, &work);
}

// A cached event reaches only units whose class has its method: when none
// has, there is nothing to call and no script entry to make.
bool AnyUnitHasMethod(const nScriptedObject* units, int32_t slot)
{
    for (nScriptUnit* unit : units->GetScriptUnits())
        if (unit->GetCachedMethod(slot))
            return true;
    return false;
}

void Raise(const nScriptedObject* units, const EventRow& row, nMItem* other, bool flag)
{
    // This check runs before the walk and the entry are built, so frames where no unit has the
    // method cost only this loop.
    if (row.cached >= 0 && !AnyUnitHasMethod(units, row.cached))
        return;
    nScriptUnitWalk walk(units);
    if (walk.IsEmpty())
        return;
    AsOneEntry(units->GetVM(), [&] { CallUnits(walk, row, other, flag); });
}

// A new array of script "Vector"s; a point whose construction fails is
// left out (the call leaves the stack as it found it).
nScriptObject* NewVectorArray(nScriptVM* vm, const nVector* vectors, uint32_t count)
{
    // A failed NewArray returns null and the loop does nothing. Each point goes through the
    // script's "Vector" constructor, and non-object results are dropped, so the array can hold
    // fewer than count entries.
    nScriptObject* array = vm->NewArray();
    for (uint32_t i = 0; array && i < count; ++i)
    {
        if (!vm->BeginCall("Vector", nullptr, nullptr))
            continue;
        vm->PushArg(nScriptValue(vectors[i].x));
        vm->PushArg(nScriptValue(vectors[i].y));
        vm->PushArg(nScriptValue(vectors[i].z));
        nScriptValue vector;
        if (vm->Call(&vector) && vector.GetKind() == nScriptValue::KindObject)
            vm->ArrayAppend(vector, array);
    }
    return array;
}

void CallCollision(nScriptVM* vm, nScriptUnitWalk& walk, nMItem* other, const nScriptContact& contact)
{
    // This pass only reads cached handles. Restart rewinds the same snapshot for the call pass.
    bool wantsTable = false;
    while (nScriptUnit* unit = walk.Next())
        wantsTable = wantsTable || Cached(unit, nMItemScriptUnit::CachedCollisionEx);
    walk.Restart();
    // Without a VM, or when no unit caches OnCollisionEx, no table is built and only OnCollision
    // runs.
    if (wantsTable && vm)
    {
        // Clamped to the four slots nScriptContact has; a count of 6 gives 4.
        const uint32_t count = std::min(contact.count, 4u);
        nScriptObject* table = vm->NewTable();
        nScriptObject* points = table ? NewVectorArray(vm, contact.points, count) : nullptr;
        nScriptObject* normals = table ? NewVectorArray(vm, contact.normals, count) : nullptr;
        if (table && points && normals)
        {
            // Scripts read the table as count, p (points) and n (normals).
            vm->SetSlot("count", nScriptValue(int(count)), table);
            vm->SetSlot("p", nScriptValue(points), table);
            vm->SetSlot("n", nScriptValue(normals), table);
            while (nScriptUnit* unit = walk.Next())
            {
                if (!unit->BeginMethodCall("OnCollisionEx", Cached(unit, nMItemScriptUnit::CachedCollisionEx)))
                    continue;
                // Arguments follow the owner: the other item, the contact table, then true.
                unit->PushUserPointerArg(other, objectTypeItem);
                unit->PushArg(nScriptValue(table));
                unit->PushArg(nScriptValue(true));
                unit->Call(nullptr);
            }
        }
        // The objects are deleted after every OnCollisionEx call has returned, whichever of them
        // was made; deleting a null pointer does nothing.
        delete normals;
        delete points;
        delete table;
        walk.Restart();
    }
    // The flag is unused here because the row's extra is the item.
    CallUnits(walk, {"OnCollision", nMItemScriptUnit::CachedCollision, Extra::Item}, other, false);
}

} // namespace

void RaiseSceneScriptEvent(const nScriptedObject* units, nSceneScriptEvent event, bool flag)
{
    const int32_t index = int32_t(event);
    // A null owner or an out-of-range event does nothing.
    if (units && index >= 0 && index < int32_t(std::size(kSceneEvents)))
        Raise(units, kSceneEvents[index], nullptr, flag);
}

void RaiseItemScriptEvent(const nScriptedObject* units, nItemScriptEvent event, nMItem* other, bool flag)
{
    const int32_t index = int32_t(event);
    if (units && index >= 0 && index < int32_t(std::size(kItemEvents)))
        Raise(units, kItemEvents[index], other, flag);
}

bool ItemScriptEventHasMethod(const nScriptedObject* units, nItemScriptEvent event)
{
    const int32_t index = int32_t(event);
    // Uncached events (slot -1) count as having a method as soon as any unit exists, since their
    // method is only found by name when called.
    if (!units || units->GetScriptUnits().IsEmpty() || index < 0 || index >= int32_t(std::size(kItemEvents)))
        return false;
    const int32_t slot = kItemEvents[index].cached;
    return slot < 0 || AnyUnitHasMethod(units, slot);
}

void RaiseItemCollision(const nScriptedObject* units, bool itemActive, nMItem* other, const nScriptContact& contact)
{
    // An inactive item gets neither collision method.
    if (!units || !itemActive)
        return;
    // One snapshot for both methods: a callback may delete the owner and
    // with it the scripted object.
    nScriptVM* vm = units->GetVM();
    nScriptUnitWalk walk(units);
    if (walk.IsEmpty())
        return;
    AsOneEntry(vm, [&] { CallCollision(vm, walk, other, contact); });
}

