/*
 * Binds nGroup operations for scripts, mostly as direct forwards. Setup and reset hold a shared
 * count on the group while they run, because the events they raise may release it. The item list
 * and the root item hide members that have left their scene. GroupSetMotion starts the motion
 * inside a new automation source group and returns that group to the script.
 */
#include "script/api/GroupBindings.h"

#include "core/Log.h"
#include "core/nMatrix4.h"
#include "core/nSharedPtr.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/Matrix4Class.h"
#include "script/api/MotionStarts.h"
#include "video/nResourceFactories.h"

namespace {

// Set-up and reset raise events whose handlers may drop the group: it is
// held for the walk.
void GroupSetup(nGroup& group)
{
    // Keeps the group alive until Setup returns, even if an event handler drops the script's last
    // reference.
    nSharedPtr<nGroup> hold(&group);
    group.Setup();
}

void GroupSetupScript(nGroup&)
{
    Bv::Log::Out() << "[V] GroupSetupScript: STUB\n";
}

void GroupReset(nGroup& group)
{
    nSharedPtr<nGroup> hold(&group);
    group.Reset();
}

void GroupRenderSetup(nGroup& group, nResourceFactories& factories)
{
    group.RenderSetup(&factories);
}

// Members a scene removed may linger in the group: they are not handed out.
NativeRefList<objectTypeItem> GroupGetItemList(nGroup& group)
{
    return {group.GetPresentMembers()};
}

nMItem* GroupGetRootItem(nGroup& group)
{
    nMItem* root = group.GetRootItem();
    // A root that has left its scene reads as null, matching how the item list skips such members.
    return root && !root->HasLeftScene() ? root : nullptr;
}

// A reference to null unlinks the members from the old root.
NativeResult<void> GroupSetRootItem(nGroup& group, NativeRefOrNull<objectTypeItem> root)
{
    // Only a non-null root is checked: it must have a transform item, otherwise the call fails
    // with kItemHasNoTransform and the root is left unchanged.
    if (root.object && !root.object->GetItem())
        return NativeFail(NativeTexts::kItemHasNoTransform);
    group.SetRootItem(root.object);
    return {};
}

void GroupSetInvisible(nGroup& group, bool invisible)
{
    group.SetInvisible(invisible);
}

NativeResult<nMItem*> GroupFindItem(nGroup& group, const char* name)
{
    nMItem* found = group.FindItem(name);
    // A missing name raises a script error rather than returning null.
    if (!found)
        return NativeFail("Item not found");
    return found;
}

bool GroupItemIsMember(nGroup& group, nMItem& item)
{
    return group.IsMember(&item);
}

void GroupAddItem(nGroup& group, nMItem& item)
{
    group.AddItem(&item);
}

void GroupRemoveItem(nGroup& group, nMItem& item)
{
    group.RemoveItem(&item);
}

void GroupSetName(nGroup& group, const char* name)
{
    group.SetName(name);
}

const char* GroupGetName(nGroup& group)
{
    // An empty name comes back as null, not as an empty string.
    return group.GetName().IsTextEmpty() ? nullptr : group.GetName().GetText();
}

void GroupOffsetMatrix(nGroup& group, const nMatrix4& matrix)
{
    group.OffsetMatrix(matrix);
}

NativeShared<objectTypeAutomationSourceGroup> GroupSetMotion(nGroup& group, const char* motion, float blend)
{
    // StartInNewSourceGroup creates the source group, passes it to this lambda and returns it. The
    // lambda captures by reference, so it must run within this call.
    return StartInNewSourceGroup(
        [&](nAutomationSourceGroup* sources) { group.SetMotion(motion, sources, blend, false); });
}

// The entries follow the same mask letters as the other tables; 's' is a string.
const NativeFunctionRow kGroup[] = {
    Native<GroupSetup>("GroupSetup", ".x"),
    Native<GroupSetupScript>("GroupSetupScript", ".x"),
    Native<GroupReset>("GroupReset", ".x"),
    Native<GroupRenderSetup>("GroupRenderSetup", ".xx"),
    Native<GroupGetItemList>("GroupGetItemList", ".x"),
    Native<GroupGetRootItem>("GroupGetRootItem", ".x"),
    Native<GroupSetRootItem>("GroupSetRootItem", ".xx"),
    Native<GroupSetInvisible>("GroupSetInvisible", ".xb"),
    Native<GroupFindItem>("GroupFindItem", ".xs"),
    Native<GroupItemIsMember>("GroupItemIsMember", ".xx"),
    Native<GroupAddItem>("GroupAddItem", ".xx"),
    Native<GroupRemoveItem>("GroupRemoveItem", ".xx"),
    Native<GroupSetName>("GroupSetName", ".xs"),
    Native<GroupGetName>("GroupGetName", ".x"),
    Native<GroupOffsetMatrix>("GroupOffsetMatrix", ".xx"),
    Native<GroupSetMotion>("GroupSetMotion", ".xsn"),
    // Registered twice, the second time as the first.
    Native<GroupSetup>("GroupSetup", ".x"),
};

} // namespace

void RegisterGroupBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kGroup);
}
