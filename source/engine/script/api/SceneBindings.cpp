/*
 * Binds scene operations to Squirrel natives: loading and saving, per-frame lifetime calls, the
 * scene's script unit, items and groups, motions, and collision and trigger ray tests. Natives
 * that change an item or group first check that it belongs to the receiving scene, and fail with a
 * named error otherwise. Calls that run scene events hold shared pointers to the scene and the
 * items involved, then re-check membership afterwards. Several natives take SceneOrInstance and
 * act either on the whole scene or on the group an instance brought in.
 */
#include "script/api/SceneBindings.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nSharedPtr.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicWorld.h"
#include "scene/nAutomationSourceGroup.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nItemKinds.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/MotionStarts.h"
#include "script/api/PlacedItem.h"
#include "script/api/SceneOrInstance.h"
#include "script/api/SceneRefusals.h"
#include "script/api/SceneSettingsBindings.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptObject.h"
#include "script/base/nScriptUnit.h"
#include "script/base/nScriptedObject.h"
#include "script/nSquirrelObject.h"
#include "video/nRenderer.h"
#include "video/nResourceFactories.h"

namespace {

// Shared by both load natives. The mask selects which parts of the file are read, and the returned
// group is the one the load filled in. A refusal while emptying answers a null group, not an
// error.
NativeResult<nGroup*> LoadInto(nScene& scene, const char* path, uint32_t mask)
{
    // Emptying would meet the new items and never end.
    if (scene.IsEmptying())
    {
        LogSceneRefusal("SceneLoad", "emptying");
        return static_cast<nGroup*>(nullptr);
    }
    nGroup* group = nullptr;
    if (!scene.LoadFromFile(path, &group, mask))
        return NativeFail("Failed to load scene.");
    // Instances are set up after every successful load, before the group is returned.
    scene.SetupInstances();
    return group;
}

NativeResult<nGroup*> SceneLoad(nScene& scene, const char* path)
{
    return LoadInto(scene, path, SceneLoadAll);
}

NativeResult<nGroup*> SceneLoadAndStoreGroup(nScene& scene, const char* path, uint32_t mask)
{
    return LoadInto(scene, path, mask);
}

bool SceneSave(nScene& scene, const char* path)
{
    // A scene that cannot be turned into a tag returns false without writing a file. Otherwise the
    // result is whatever saving the one-root document returns.
    nMetaTag* tag = SaveSceneToNml(&scene);
    if (!tag)
        return false;
    nMetaFile document;
    document.AddRoot(tag);
    return nMetaFile::Save(path, document);
}

bool ScenePreloadResources(NativeUnread, nResourceFactories& factories, const char* path)
{
    // The scene argument is not read; only the path and the renderer factory decide what is
    // preloaded.
    return PreloadSceneResources(path, factories.GetRendererFactory());
}

void SceneRenderSetup(nScene& scene, nResourceFactories& factories)
{
    scene.RenderSetup(&factories, false);
}

void SceneReset(nScene& scene)
{
    if (!RefusedOnDyingScene(&scene, "SceneReset"))
        scene.Reset();
}

void SceneUpdate(nScene& scene)
{
    if (!RefusedWhileBusy(scene, "SceneUpdate"))
        scene.Update();
}

void SceneEnd(nScene& scene)
{
    // Only raises the request flag; the scene is not stopped or destroyed here.
    scene.SetFlags(nScene::FlagEndRequested);
}

void SceneDeleteContent(nScene& scene)
{
    if (!RefusedWhileBusy(scene, "SceneDeleteContent"))
        scene.DeleteContent(true);
}

void SceneFlushDeletionQueue(nScene& scene)
{
    // Processes the deletion queue that the delete natives below fill.
    scene.FlushDeletionQueueAfterUpdate();
}

void SceneSetGlobal(nScene& scene)
{
    scene.SetScriptGlobals(nullptr);
}

NativeResult<void> SceneSetScript(nScene& scene, const char* path, const char* className)
{
    nScriptedObject* units = scene.GetScriptedObject();
    if (!units)
        return NativeFail(NativeTexts::kNoSceneScriptSystem);
    const nList<nScriptUnit*>::Node* head = units->GetScriptUnits().GetHead();
    // Reuses the first script unit if there is one; otherwise it creates one and adds it. Setting
    // path and class on an existing unit overwrites what it had.
    nScriptUnit* unit = head ? head->value : units->AddScriptUnit(units->CreateScriptUnit());
    if (!unit)
        return NativeFail("Could not create script unit.");
    unit->SetScriptPath(path);
    unit->SetClassName(className);
    return {};
}

NativeResult<NativeObject> InstanceOf(nScriptUnit* unit)
{
    // An instance that is not a Squirrel object, including no instance at all, is reported as a
    // unit not open.
    const nSquirrelObject* instance = dynamic_cast<const nSquirrelObject*>(unit->GetInstance());
    if (!instance)
        return NativeFail(NativeTexts::kScriptUnitNotOpen);
    return NativeObject{instance->GetSquirrelObject()};
}

NativeResult<NativeObject> SceneGetScriptInstance(nScene& scene)
{
    nScriptedObject* units = scene.GetScriptedObject();
    if (!units)
        return NativeFail(NativeTexts::kNoSceneScriptSystem);
    // Only the first unit is considered, the same one SceneSetScript configures.
    const nList<nScriptUnit*>::Node* head = units->GetScriptUnits().GetHead();
    if (!head)
        return NativeFail("No script unit");
    return InstanceOf(head->value);
}

NativeResult<NativeObject> SceneGetScriptInstanceFromClass(nScene& scene, const char* className)
{
    nScriptedObject* units = scene.GetScriptedObject();
    if (!units)
        return NativeFail(NativeTexts::kNoSceneScriptSystem);
    // Units are tried in list order, and the first with a matching class name wins.
    for (const nList<nScriptUnit*>::Node* node = units->GetScriptUnits().GetHead(); node; node = node->next)
    {
        if (node->value->GetClassName() == className)
            return InstanceOf(node->value);
    }
    return NativeFail("Script unit not found");
}

// Null for a scene without a name.
const char* SceneGetName(nScene& scene)
{
    // Also bound as SceneGetPath, so both script names return the scene's name.
    return scene.GetName().IsTextEmpty() ? nullptr : scene.GetName().GetText();
}

void SceneSetRenderless(nScene& scene, bool on)
{
    if (on)
        scene.SetFlags(nScene::FlagRenderless);
    else
        scene.ClearFlags(nScene::FlagRenderless);
}

void ScenePushRenderable(nScene& scene, nRenderer& renderer)
{
    scene.PushRenderables(&renderer);
}

void SceneRenderUI(nScene& scene, nRenderer& renderer)
{
    if (!RefusedOnDyingScene(&scene, "SceneRenderUI"))
        scene.RenderUI(&renderer, nullptr);
}

// --- Items, cameras, lights and groups ---------------------------------

std::string Quoted(const char* before, const char* text, const char* after)
{
    // A null text becomes empty: Quoted("Item '", nullptr, "'.") gives "Item ''."
    return std::string(before) + (text ? text : "") + after;
}

// Natives that change or bind an item work on members of their own scene
// only: an item of another scene would be left dangling, updated by two
// scenes or placed in the wrong world.
NativeFailure NotInScene(const nMItem& item)
{
    return NativeFailure{Quoted("Item '", item.GetName().GetText(), "' is not in this scene.")};
}

bool InScene(const nScene& scene, const nMItem& item)
{
    // Membership is decided by the item's own scene pointer, not by a search of the scene's lists.
    return item.GetScene() == &scene;
}

// Every present member of the group is the scene's.
const nMItem* StrangerIn(const nScene& scene, const nGroup& group)
{
    // Returns the first member from another scene, so the error can name it. An empty group
    // passes.
    for (nMItem* member : group.GetPresentMembers())
    {
        if (!InScene(scene, *member))
            return member;
    }
    return nullptr;
}

// A new item joins, is set up and reset. Those events run scripts that may
// delete it or empty the scene: scene and item are held until the
// reference is pushed, which is a reference to null once the item left.
using AddedItem = NativeHeld<NativeRefAmong<objectTypeItem, objectTypeCamera, objectTypeLight, objectTypeObject>,
                             nScene, nMItem>;

NativeResult<AddedItem> AddNew(nScene& scene, const char* name, nMItem::ItemType itemType, int32_t refType,
                               const char* native, const char* failure)
{
    // A dying scene answers a null reference of the requested kind rather than an error.
    if (RefusedOnDyingScene(&scene, native))
        return AddedItem{{nullptr, refType}, {}};
    nSharedPtr<nScene> holdScene(&scene);
    // The item is created for the scene's physics world and fails with the caller's text if
    // creation gives nothing.
    nSharedPtr<nMItem> item(nItemKinds::Create(itemType, scene.GetPhysicWorld()));
    if (!item.Get())
        return NativeFailure{Quoted(failure, name, "'.")};
    item->SetName(nString(name));
    scene.AddItem(item, true);
    // Membership is checked before set-up, again before reset and once more at the end. If a
    // set-up handler removes the item, reset is skipped and the script receives a null reference.
    // The held pointers still keep the object alive until the push.
    if (InScene(scene, *item))
        item->Setup(scene.GetPhysicWorld());
    if (InScene(scene, *item))
        item->Reset();
    nMItem* added = InScene(scene, *item) ? item.Get() : nullptr;
    return AddedItem{{added, refType}, {std::move(holdScene), std::move(item)}};
}

NativeResult<AddedItem> SceneAddCamera(nScene& scene, const char* name)
{
    // The failure text ends at the opening quote and AddNew closes it with the name, as in "Failed
    // to allocate camera 'cam1'."
    return AddNew(scene, name, nMItem::ItemTypeCamera, objectTypeCamera, "SceneAddCamera", "Failed to allocate camera '");
}

NativeResult<AddedItem> SceneAddLight(nScene& scene, const char* name)
{
    return AddNew(scene, name, nMItem::ItemTypeLight, objectTypeLight, "SceneAddLight", "Failed to create light '");
}

NativeResult<AddedItem> SceneAddObject(nScene& scene, const char* name)
{
    return AddNew(scene, name, nMItem::ItemTypeObject, objectTypeObject, "SceneAddObject", "Failed to allocate object '");
}

NativeResult<void> QueueMember(nScene& scene, nMItem& item)
{
    // Deletion is only queued here, and only for the scene's own items; SceneFlushDeletionQueue
    // processes the queue.
    if (!InScene(scene, item))
        return NotInScene(item);
    scene.QueueDeletion(&item);
    return {};
}

NativeResult<void> SceneDeleteItem(nScene& scene, nMItem& item)
{
    return QueueMember(scene, item);
}

NativeResult<void> SceneDeleteObject(nScene& scene, NativeRef<objectTypeObject> object)
{
    return QueueMember(scene, *object);
}

void SceneDeleteLight(nScene& scene, const char* name)
{
    // The light is looked up by name among the scene's lights and queued like the other deletions.
    scene.QueueDeletion(scene.FindLight(name));
}

void SceneDeleteAllLights(nScene& scene)
{
    // Every light in the scene's light list is queued, in list order.
    for (auto* node = scene.GetLights().GetHead(); node; node = node->next)
        scene.QueueDeletion(node->value);
}

NativeRef<objectTypeCamera> SceneGetCurrentCamera(nScene& scene)
{
    // The current camera is held as a part, and the native answers its owning item. It gives a
    // null reference when there is no camera, when the owner is in another scene, or when the
    // owner is not a camera.
    nItem* part = scene.GetCurrentCamera();
    nMItem* owner = part ? part->GetOwner() : nullptr;
    if (!owner || !InScene(scene, *owner) || owner->GetItemType() != nMItem::ItemTypeCamera)
        return {};
    return {owner};
}

NativeResult<void> SceneSetCurrentCamera(nScene& scene, NativeRef<objectTypeCamera> camera)
{
    if (!InScene(scene, *camera))
        return NotInScene(*camera);
    // The scene stores the camera's part, the same form that SceneGetCurrentCamera reads back.
    scene.SetCurrentCamera(camera->GetItem());
    return {};
}

NativeRefList<objectTypeItem> SceneGetItemList(SceneOrInstance where)
{
    NativeRefList<objectTypeItem> list;
    // With a scene, the list holds every item in scene order. With an instance, it holds the
    // members its group still has. With neither, it is empty.
    if (where.scene)
    {
        list.objects.reserve(where.scene->GetItemCount());
        for (auto* node = where.scene->GetItems().GetHead(); node; node = node->next)
            list.objects.push_back(node->value);
    }
    else if (nGroup* group = where.GetGroup())
    {
        list.objects = group->GetPresentMembers();
    }
    return list;
}

NativeRefList<objectTypeItem> SceneGetItemChildrenList(nScene& scene, PlacedItem parent)
{
    NativeRefList<objectTypeItem> list;
    // Scans every item of the scene and keeps those whose part has parent.part as its parent.
    // Items without a part never match, and the cost grows with the scene's size, not with the
    // number of children.
    for (auto* node = scene.GetItems().GetHead(); node; node = node->next)
    {
        nItem* part = node->value->GetItem();
        if (part && part->GetParent() == parent.part)
            list.objects.push_back(node->value);
    }
    return list;
}

NativeResult<nMItem*> SceneFindItem(SceneOrInstance where, const char* path)
{
    nMItem* found = nullptr;
    // A scene search starts at its root, passed as a null start. An instance search stays inside
    // the instance's group.
    if (where.scene)
        found = where.scene->FindItem(nullptr, path);
    else if (nGroup* group = where.GetGroup())
        found = group->FindItem(path);
    if (!found)
        return NativeFailure{Quoted("Item '", path, "' not found.")};
    return found;
}

NativeResult<nMItem*> SceneFindItemChild(SceneOrInstance where, PlacedItem start, const char* path)
{
    // Only a scene can be searched from a start item; given an instance, this always fails with
    // the not-found message.
    nMItem* found = where.scene ? where.scene->FindItem(start.owner, path) : nullptr;
    if (!found)
        return NativeFailure{Quoted("Child item '", path, "' not found")};
    return found;
}

NativeResult<void> SceneSetupItem(nScene& scene, nMItem& item)
{
    if (!InScene(scene, item))
        return NotInScene(item);
    if (RefusedOnDyingScene(&scene, "SceneSetupItem"))
        return {};
    // Set-up runs events whose handlers may delete the item or the scene, so both are held for the
    // call.
    nSharedPtr<nScene> holdScene(&scene);
    nSharedPtr<nMItem> holdItem(&item);
    item.Setup(scene.GetPhysicWorld());
    return {};
}

// Pushed while scene and source are held: an instance copy runs set-up
// events whose handlers may remove it, the source or the scene itself.
using CopiedItem = NativeHeld<nMItem*, nScene, nMItem>;

NativeResult<CopiedItem> SceneDuplicateItem(nScene& scene, nMItem& item)
{
    if (!InScene(scene, item))
        return NotInScene(item);
    if (RefusedOnDyingScene(&scene, "SceneDuplicateItem"))
        return CopiedItem{nullptr, {}};
    nSharedPtr<nScene> holdScene(&scene);
    nSharedPtr<nMItem> holdSource(&item);
    nMItem* copy = scene.DuplicateItem(&item);
    // A copy that is no longer in this scene once the events have run is answered as null.
    if (copy && !InScene(scene, *copy))
        copy = nullptr;
    return CopiedItem{copy, {std::move(holdScene), std::move(holdSource)}};
}

NativeResult<void> SceneSetItemStatic(nScene& scene, nMItem& item, bool isStatic)
{
    if (!InScene(scene, item))
        return NotInScene(item);
    // Only the scene's own items may change static state; note that the flag comes first in the
    // scene's call.
    scene.SetItemStatic(isStatic, &item);
    return {};
}

// Shared by both activate natives, where withChildren chooses the item alone or its whole
// hierarchy. Only the scene is held here, not the item.
NativeResult<void> Activate(nScene& scene, nMItem& item, bool active, bool withChildren, const char* native)
{
    if (!InScene(scene, item))
        return NotInScene(item);
    if (RefusedOnDyingScene(&scene, native))
        return {};
    nSharedPtr<nScene> holdScene(&scene);
    scene.SetItemActive(&item, active, withChildren);
    return {};
}

NativeResult<void> SceneItemActivate(nScene& scene, nMItem& item, bool active)
{
    return Activate(scene, item, active, false, "SceneItemActivate");
}

NativeResult<void> SceneItemActivateHierarchy(nScene& scene, nMItem& item, bool active)
{
    return Activate(scene, item, active, true, "SceneItemActivateHierarchy");
}

NativeResult<void> SceneGroupActivate(nScene& scene, nGroup& group, bool active)
{
    // Every present member is checked before anything changes, so a group with one foreign item
    // activates nothing.
    if (const nMItem* stranger = StrangerIn(scene, group))
        return NotInScene(*stranger);
    if (RefusedOnDyingScene(&scene, "SceneGroupActivate"))
        return {};
    nSharedPtr<nScene> holdScene(&scene);
    nSharedPtr<nGroup> holdGroup(&group);
    group.Activate(&scene, active);
    return {};
}

NativeRefList<objectTypeGroup> SceneGetGroupList(nScene& scene)
{
    NativeRefList<objectTypeGroup> list;
    // Lists every group of the scene, in its list order.
    for (auto* node = scene.GetGroups().GetHead(); node; node = node->next)
        list.objects.push_back(node->value);
    return list;
}

NativeResult<nGroup*> SceneFindGroup(SceneOrInstance where, const char* name)
{
    nGroup* found = nullptr;
    if (where.scene)
        found = where.scene->FindGroup(name);
    else if (nGroup* group = where.GetGroup())
        found = group->FindGroup(name);
    if (!found)
        return NativeFailure{Quoted("Group '", name, "' not found.")};
    return found;
}

NativeResult<void> SceneDeleteGroup(nScene& scene, nGroup& group)
{
    if (const nMItem* stranger = StrangerIn(scene, group))
        return NotInScene(*stranger);
    // The group goes straight to DeleteGroup rather than to the deletion queue, once all its
    // present members are found to be the scene's.
    scene.DeleteGroup(&group);
    return {};
}

NativeShared<objectTypeAutomationSourceGroup> StartMotions(SceneOrInstance where, const char* motion, float blend,
                                                           bool add)
{
    // The callback fills a fresh source group with the motion, for the scene or for the instance's
    // group; given neither, nothing is set into it. The add flag is all that separates
    // SceneSetMotionAdd from SceneSetMotion.
    return StartInNewSourceGroup([&](nAutomationSourceGroup* sources) {
        if (where.scene)
            where.scene->SetMotion(motion, sources, blend, add);
        else if (nGroup* group = where.GetGroup())
            group->SetMotion(motion, sources, blend, add);
    });
}

NativeShared<objectTypeAutomationSourceGroup> SceneSetMotion(SceneOrInstance where, const char* motion, float blend)
{
    return StartMotions(where, motion, blend, false);
}

NativeShared<objectTypeAutomationSourceGroup> SceneSetMotionAdd(SceneOrInstance where, const char* motion,
                                                                float blend)
{
    return StartMotions(where, motion, blend, true);
}

// --- Queries and collision ray tests -----------------------------------

bool IsFinitePoint(const nVector& v)
{
    // Only the trigger ray's origin is checked with this.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

NativeResult<NativeTable> SceneCollisionRaytrace(nScene& scene, nVector start, nVector direction, uint32_t mask,
                                                 int32_t unused, float maxDistance)
{
    nPhysicWorld* world = scene.GetPhysicWorld();
    if (!world)
        return NativeFail("No collision system in scene.");
    // Both vectors get w = 1 before the cast, the direction included.
    start.w = 1.0f;
    direction.w = 1.0f;
    // The uint16_t cast keeps the low 16 bits, so a mask of 0x10005 filters as 5.
    nPhysicRayHit hit;
    // The mask is a 16-bit filter: -1 sees every group, 0x10000 none.
    const bool hits = world->RayCast(start, direction, hit, uint16_t(mask), unused, maxDistance);
    // Slots are added in the order scripts see them listed.
    NativeTable table;
    table.Add("hit", hits);
    if (hits)
    {
        // The hit's owner counts only if it is an item of this scene. A hit on anything else still
        // reports shape, point and normal, but with item set to null.
        nMItem* owner = hit.item ? dynamic_cast<nMItem*>(hit.item->owner) : nullptr;
        if (owner && !InScene(scene, *owner))
            owner = nullptr;
        const float dx = hit.point.x - start.x;
        const float dy = hit.point.y - start.y;
        const float dz = hit.point.z - start.z;
        table.Add("shape", hit.shape);
        table.Add("item", owner);
        // An empty material name is reported as null.
        table.Add("material", hit.material.IsTextEmpty() ? nullptr : hit.material.GetText());
        table.Add("p", hit.point);
        table.Add("n", hit.normal);
        // d is the straight-line distance from start to the hit point: start (0,0,0) and hit
        // (3,4,0) give 5.
        table.Add("d", std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return table;
}

// A scene reference to null answers null rather than an error; so does a
// ray that is not a number anywhere.
nMItem* SceneRaytraceTriggerList(nScene* scene, nVector origin, nVector direction, float length)
{
    // The origin must be finite, but the direction and length are only checked for NaN, so
    // infinite values still reach the trigger test.
    if (!scene || !IsFinitePoint(origin) || std::isnan(direction.x) || std::isnan(direction.y) ||
        std::isnan(direction.z) || std::isnan(length))
        return nullptr;
    return scene->RaytraceTriggers(origin, direction, length);
}

// Given an instance, the search stays inside what it brought in.
NativeResult<NativeRef<objectTypeConstraint>> SceneFindConstraint(SceneOrInstance where, const char* name)
{
    nMItem* found = nullptr;
    if (where.scene)
    {
        found = where.scene->FindConstraint(name);
    }
    else if (nGroup* group = where.GetGroup())
    {
        // Within an instance, the first present member of constraint type whose name matches wins.
        for (nMItem* member : group->GetPresentMembers())
        {
            if (member->GetItemType() == nMItem::ItemTypeConstraint && member->GetName() == name)
            {
                found = member;
                break;
            }
        }
    }
    if (!found)
        return NativeFailure{Quoted("Constraint '", name, "' not found.")};
    return NativeRef<objectTypeConstraint>{found};
}

void SceneRecordLocation(nScene& scene)
{
    scene.RecordItemLocations();
}

void ScenePrintItemList(nScene& scene)
{
    scene.DumpContent();
}

// The renderer forgets the environment when the scene dies.
void SceneRegisterAsPropertyCallback(nScene& scene, nRenderer& renderer)
{
    renderer.SetEnvironment(scene.GetRendererEnvironment());
}

// Loading, lifetime, items, groups and queries.
const NativeFunctionRow kScene[] = {
    Native<SceneLoad>("SceneLoad", ".xs"),
    Native<SceneLoad>("SceneFromFile", ".xs"),
    Native<SceneLoad>("SceneFromNML", ".xs"),
    Native<SceneLoadAndStoreGroup>("SceneLoadAndStoreGroup", ".xsi"),
    Native<SceneLoadAndStoreGroup>("SceneFromFileStoreGroup", ".xsi"),
    Native<SceneLoadAndStoreGroup>("SceneFromNMLStoreGroup", ".xsi"),
    Native<SceneSave>("SceneSave", ".xs"),
    Native<ScenePreloadResources>("ScenePreloadResources", ".xxs"),
    Native<SceneRenderSetup>("SceneRenderSetup", ".xx"),
    Native<SceneReset>("SceneReset", ".x"),
    Native<SceneUpdate>("SceneUpdate", ".x"),
    Native<SceneEnd>("SceneEnd", ".x"),
    Native<SceneDeleteContent>("SceneDeleteContent", ".x"),
    Native<SceneFlushDeletionQueue>("SceneFlushDeletionQueue", ".x"),
    Native<SceneSetScript>("SceneSetScript", ".xss"),
    Native<SceneGetScriptInstance>("SceneGetScriptInstance", ".x"),
    Native<SceneGetScriptInstanceFromClass>("SceneGetScriptInstanceFromClass", ".xs"),
    Native<SceneSetGlobal>("SceneSetGlobal", ".x"),
    Native<SceneGetName>("SceneGetName", ".x"),
    Native<SceneGetName>("SceneGetPath", ".x"),
    Native<SceneSetRenderless>("SceneSetRenderless", ".xb"),
    Native<ScenePushRenderable>("ScenePushRenderable", ".xx"),
    Native<SceneRenderUI>("SceneRenderUI", ".xx"),
    Native<SceneAddCamera>("SceneAddCamera", ".xs"),
    Native<SceneAddLight>("SceneAddLight", ".xs"),
    Native<SceneAddObject>("SceneAddObject", ".xs"),
    Native<SceneDeleteItem>("SceneDeleteItem", ".xx"),
    Native<SceneDeleteObject>("SceneDeleteObject", ".xx"),
    Native<SceneDeleteLight>("SceneDeleteLight", ".xs"),
    Native<SceneDeleteAllLights>("SceneDeleteAllLights", ".x"),
    Native<SceneGetCurrentCamera>("SceneGetCurrentCamera", ".x"),
    Native<SceneSetCurrentCamera>("SceneSetCurrentCamera", ".xx"),
    Native<SceneGetItemList>("SceneGetItemList", ".x"),
    Native<SceneGetItemChildrenList>("SceneGetItemChildrenList", ".xx"),
    Native<SceneFindItem>("SceneFindItem", ".xs"),
    Native<SceneFindItemChild>("SceneFindItemChild", ".xxs"),
    Native<SceneSetupItem>("SceneSetupItem", ".xx"),
    Native<SceneDuplicateItem>("SceneDuplicateItem", ".xx"),
    Native<SceneSetItemStatic>("SceneSetItemStatic", ".xxb"),
    Native<SceneItemActivate>("SceneItemActivate", ".xxb"),
    Native<SceneItemActivateHierarchy>("SceneItemActivateHierarchy", ".xxb"),
    Native<SceneGroupActivate>("SceneGroupActivate", ".xxb"),
    Native<SceneGetGroupList>("SceneGetGroupList", ".x"),
    Native<SceneFindGroup>("SceneFindGroup", ".xs"),
    Native<SceneDeleteGroup>("SceneDeleteGroup", ".xx"),
    Native<SceneSetMotion>("SceneSetMotion", ".xsn"),
    Native<SceneSetMotionAdd>("SceneSetMotionAdd", ".xsn"),
    Native<SceneCollisionRaytrace>("SceneCollisionRaytrace", ".xxxiin"),
    Native<SceneRaytraceTriggerList>("SceneRaytraceTriggerList", ".xxxn"),
    Native<SceneFindConstraint>("SceneFindConstraint", ".xs"),
    Native<SceneRecordLocation>("SceneRecordLocation", ".x"),
    Native<ScenePrintItemList>("ScenePrintItemList", ".x"),
    Native<SceneRegisterAsPropertyCallback>("SceneRegisterAsPropertyCallback", ".xx"),
};

// The FlagLoad values come from the scene load mask names that SceneLoadAndStoreGroup passes on.
// The ImportFlag values are single bits from 1 to 2048, and -1 sets all of them.
const NativeConstantRow kSceneConstants[] = {
    IntegerConstant("FlagLoadCamera", SceneLoadCamera),
    IntegerConstant("FlagLoadLight", SceneLoadLight),
    IntegerConstant("FlagLoadObject", SceneLoadObject),
    IntegerConstant("FlagLoadTrigger", SceneLoadTrigger),
    IntegerConstant("FlagLoadGroup", SceneLoadGroup),
    IntegerConstant("FlagLoadMotion", SceneLoadMotion),
    IntegerConstant("FlagLoadSettings", SceneLoadSettings),
    IntegerConstant("FlagLoadGlobals", SceneLoadGlobals),
    IntegerConstant("FlagLoadCollision", SceneLoadCollision),
    IntegerConstant("FlagLoadPhysic", SceneLoadPhysic),
    IntegerConstant("FlagLoadPath", SceneLoadPath),
    // Every bit, as a script integer.
    IntegerConstant("FlagLoadAll", -1),
    IntegerConstant("ImportFlagCamera", 1),
    IntegerConstant("ImportFlagLight", 2),
    IntegerConstant("ImportFlagObject", 4),
    IntegerConstant("ImportFlagTrigger", 8),
    IntegerConstant("ImportFlagInstance", 16),
    IntegerConstant("ImportFlagGroup", 32),
    IntegerConstant("ImportFlagMotion", 64),
    IntegerConstant("ImportFlagSettings", 128),
    IntegerConstant("ImportFlagGlobals", 256),
    IntegerConstant("ImportFlagCollision", 512),
    IntegerConstant("ImportFlagPhysic", 1024),
    IntegerConstant("ImportFlagPath", 2048),
    IntegerConstant("ImportFlagAll", -1),
};

// Gives scripts NullItem, a null reference of item kind.
const NativeNullReferenceRow kSceneNullReferences[] = {
    {"NullItem", objectTypeItem},
};

} // namespace

void RegisterSceneBindings(HSQUIRRELVM vm)
{
    // Scene natives come first, then the settings natives, the flag constants and the null item
    // reference.
    RegisterNatives(vm, kScene);
    RegisterSceneSettingsNatives(vm);
    RegisterConstants(vm, kSceneConstants);
    RegisterNullReferences(vm, kSceneNullReferences);
}
