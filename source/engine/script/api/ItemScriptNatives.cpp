/*
 * Script natives for an item's script units, its command list and its motions, gathered in one
 * table and registered on a VM in one call. The unit natives go through OnUnits, which requires
 * the item's scripted object before the handler runs, and report failures as NativeFail texts.
 * Unit lookups walk the unit list from its head. Index lookups check the count first, so the walk
 * never runs past the last node. Motion natives go straight to the item's motion player.
 */
#include "script/api/ItemScriptNatives.h"

#include <cmath>
#include <string>

#include "core/Log.h"
#include "core/nSharedPtr.h"
#include "scene/ace/nItemACEManager.h"
#include "scene/nAutomationSource.h"
#include "scene/nMItem.h"
#include "scene/nMotion.h"
#include "scene/nMotionPlayer.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/HeldItem.h"
#include "script/api/SceneRefusals.h"
#include "script/base/nScriptUnit.h"
#include "script/base/nScriptedObject.h"
#include "script/nSquirrelObject.h"

namespace {

using UnitNode = nList<nScriptUnit*>::Node;

std::string NotOpen(const nMItem& item)
{
    return "Script unit for '" + std::string(item.GetName().GetText()) + "' is not open.";
}

// Turns a unit into the script object of its instance. It fails, with a message naming the item,
// when the unit has no instance or the instance is not an nSquirrelObject.
NativeResult<NativeObject> InstanceOf(const nMItem& item, const nScriptUnit& unit)
{
    const nSquirrelObject* instance = dynamic_cast<const nSquirrelObject*>(unit.GetInstance());
    if (!instance)
        return NativeFail(NotOpen(item).c_str());
    return NativeObject{instance->GetSquirrelObject()};
}

// A native on the item's script units: F takes the item, its scripted
// object and the script's other arguments, all read before Run is called.
template <auto F>
struct OnUnitsOf;

template <typename R, typename... A, NativeResult<R> (*F)(nMItem&, nScriptedObject&, A...)>
struct OnUnitsOf<F>
{
    // The scripted object is looked up on every call. An item without one fails with the
    // no-scene-script-system text, and F is never called.
    static NativeResult<R> Run(nMItem& item, A... args)
    {
        nScriptedObject* units = item.GetScriptedObject();
        if (!units)
            return NativeFail(NativeTexts::kNoSceneScriptSystem);
        return F(item, *units, args...);
    }
};

template <auto F>
constexpr auto OnUnits = &OnUnitsOf<F>::Run;

// The first unit, made and appended when there is none; null when it
// cannot be made.
nScriptUnit* FirstUnit(nScriptedObject& units)
{
    const UnitNode* head = units.GetScriptUnits().GetHead();
    // Whatever AddScriptUnit returns is the answer, so callers treat a null here as a failure to
    // make the unit.
    return head ? head->value : units.AddScriptUnit(units.CreateScriptUnit());
}

// The first unit's path and class. An instance the unit already has stays.
NativeResult<void> ItemSetScript(nMItem&, nScriptedObject& units, const char* path, const char* className)
{
    nScriptUnit* unit = FirstUnit(units);
    if (!unit)
        return NativeFail("Could not create script unit.");
    unit->SetScriptPath(path);
    unit->SetClassName(className);
    return {};
}

// Runs the script file and the class's constructor, which may delete the
// item, empty its scene or drop the unit: all three are held for the call.
NativeResult<void> ItemSetupScript(nMItem& item, nScriptedObject& units)
{
    nScriptUnit* first = FirstUnit(units);
    if (!first)
        return NativeFail("Could not create script unit.");
    // On a dying scene the native returns an empty success after the refusal, so no error reaches
    // the script and Setup never runs.
    if (RefusedOnDyingScene(item.GetScene(), "ItemSetupScript"))
        return {};
    // The item hold and the shared unit reference are both taken before Setup runs. They are
    // released only when the function returns, after the constructor has finished.
    const HeldItem held(item);
    const nSharedPtr<nScriptUnit> unit(first);
    unit->Setup();
    return {};
}

NativeResult<NativeObject> ItemGetScriptInstance(nMItem& item, nScriptedObject& units)
{
    // Unlike FirstUnit, this getter never creates a unit: an empty list fails with the item's
    // name.
    const UnitNode* head = units.GetScriptUnits().GetHead();
    if (!head)
        return NativeFail(("Item '" + std::string(item.GetName().GetText()) + "' has no script unit.").c_str());
    return InstanceOf(item, *head->value);
}

NativeResult<uint32_t> ItemGetScriptInstanceCount(nMItem&, nScriptedObject& units)
{
    return units.GetScriptUnits().GetCount();
}

NativeResult<NativeObject> ItemGetScriptInstanceFromIndex(nMItem& item, nScriptedObject& units, int32_t index)
{
    // Rejecting negatives and indices at or past the count guarantees the walk below stays on real
    // nodes. For example, index 2 with 3 units steps from the head to next, then next again, and
    // stops on the third node.
    if (index < 0 || uint32_t(index) >= units.GetScriptUnits().GetCount())
        return NativeFail(NativeTexts::kIndexOutOfRange);
    const UnitNode* node = units.GetScriptUnits().GetHead();
    for (int32_t i = 0; i < index; ++i)
        node = node->next;
    return InstanceOf(item, *node->value);
}

const nScriptUnit* UnitOfClass(const nScriptedObject& units, const char* className)
{
    for (const UnitNode* node = units.GetScriptUnits().GetHead(); node; node = node->next)
    {
        // The first unit whose class matches wins, so when two units share a class, the later ones
        // cannot be reached by class.
        if (node->value->GetClassName() == className)
            return node->value;
    }
    return nullptr;
}

NativeResult<NativeObject> ItemGetScriptInstanceFromClass(nMItem& item, nScriptedObject& units, const char* className)
{
    const nScriptUnit* unit = UnitOfClass(units, className);
    if (!unit)
        return NativeFail("Script unit not found");
    return InstanceOf(item, *unit);
}

NativeResult<bool> ItemHasScript(nMItem&, nScriptedObject& units, const char* className)
{
    // Uses the same lookup as ItemGetScriptInstanceFromClass, but answers false instead of failing
    // when no unit matches.
    return UnitOfClass(units, className) != nullptr;
}

// The compiler logs its own errors; the item's update runs the list.
void ItemSetCommandList(nMItem& item, const char* text)
{
    GetItemACEManager()->Compile(&item, text);
}

void ItemResetCommandList(nMItem& item)
{
    item.Clear();
}

bool ItemIsCommandListDone(nMItem& item)
{
    return item.IsDone();
}

uint32_t ItemGetMotionCount(nMItem& item)
{
    return item.GetMotionPlayer()->GetMotions().GetCount();
}

// The script's reference holds a count: the motion outlives its player for it.
NativeResult<NativeShared<objectTypeMotion>> ItemGetMotionFromIndex(nMItem& item, int32_t index)
{
    const nSharedList<nMotion*>& motions = item.GetMotionPlayer()->GetMotions();
    if (index < 0 || uint32_t(index) >= motions.GetCount())
        return NativeFail(NativeTexts::kIndexOutOfRange);
    const nSharedList<nMotion*>::Node* node = motions.GetHead();
    for (int32_t i = 0; i < index; ++i)
        node = node->next;
    NativeShared<objectTypeMotion> held;
    held.object = node->value;
    // A null motion entry yields a reference to null with no count taken, so there is nothing to
    // release for it.
    if (held.object)
        held.object->AddRef();
    return held;
}

void ItemStopAllMotions(nMItem& item)
{
    item.GetMotionPlayer()->ClearSources();
}

// An unknown motion starts nothing (a source playing no motion would fade
// the others out); the script gets a reference to null.
nAutomationSource* ItemSetMotion(nMItem& item, const char* name, float fade)
{
    if (!item.GetMotionPlayer()->FindMotion(name))
    {
        Bv::Log::Warning() << "Item '" << item.GetName() << "' has no motion '" << name << "'.\n";
        return nullptr;
    }
    // A non-finite fade, such as NaN or infinity, becomes 0 before the motion starts.
    return item.StartMotion(name, nullptr, false, std::isfinite(fade) ? fade : 0.0f);
}

void ItemSetMotionRelative(nMItem& item, bool on)
{
    nMotionPlayer* player = item.GetMotionPlayer();
    const uint32_t flags = player->GetFlags();
    // Sets or clears only FlagRelative; every other flag bit stays as the player had it.
    player->SetFlags(on ? flags | nMotionPlayer::FlagRelative : flags & ~uint32_t(nMotionPlayer::FlagRelative));
}

// Each type string begins with '.' for the receiver and 'x' for the item instance. It then lists
// the handler's remaining arguments in order: s for a string, i for an integer, n for a number, b
// for a bool.
const NativeFunctionRow kItemScripts[] = {
    Native<OnUnits<ItemSetScript>>("ItemSetScript", ".xss"),
    Native<OnUnits<ItemSetupScript>>("ItemSetupScript", ".x"),
    Native<OnUnits<ItemGetScriptInstance>>("ItemGetScriptInstance", ".x"),
    Native<OnUnits<ItemGetScriptInstanceCount>>("ItemGetScriptInstanceCount", ".x"),
    Native<OnUnits<ItemGetScriptInstanceFromIndex>>("ItemGetScriptInstanceFromIndex", ".xi"),
    Native<OnUnits<ItemGetScriptInstanceFromClass>>("ItemGetScriptInstanceFromClass", ".xs"),
    Native<OnUnits<ItemHasScript>>("ItemHasScript", ".xs"),
    Native<ItemSetCommandList>("ItemSetCommandList", ".xs"),
    Native<ItemResetCommandList>("ItemResetCommandList", ".x"),
    Native<ItemIsCommandListDone>("ItemIsCommandListDone", ".x"),
    Native<ItemGetMotionCount>("ItemGetMotionCount", ".x"),
    Native<ItemGetMotionFromIndex>("ItemGetMotionFromIndex", ".xi"),
    Native<ItemStopAllMotions>("ItemStopAllMotions", ".x"),
    Native<ItemSetMotion>("ItemSetMotion", ".xsn"),
    Native<ItemSetMotionRelative>("ItemSetMotionRelative", ".xb"),
};

} // namespace

void RegisterItemScriptNatives(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kItemScripts);
}
