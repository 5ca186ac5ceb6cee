// The scene file writer: the inverse of the reader, leaving out what set-up
// instances brought in (they bring it again on the next load).

#include <unordered_set>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "core/nVector.h"
#include "physics/nPhysicWorld.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "script/base/nScriptedObject.h"

using Bv::Log;

namespace {

// The groups instances loaded, with every group and item below them.
struct InstancedContent
{
    // Walked once per save and read by the savers: items for any item, groups so that SaveGroups
    // leaves out every group an instance loaded.
    std::unordered_set<const nGroup*> groups;
    std::unordered_set<const nMItem*> items;

    // The insert result stops the walk at a group already seen, so a group reached twice, or
    // through a cycle, is walked once; members of nested groups are collected too.
    void AddGroup(const nGroup* group)
    {
        if (!group || !groups.insert(group).second)
            return;
        for (auto* node = group->GetMembers().GetHead(); node; node = node->next)
            items.insert(node->value);
        for (auto* node = group->GetGroups().GetHead(); node; node = node->next)
            AddGroup(node->value);
    }
    bool Has(const nMItem* item) const { return items.count(item) != 0; }
};

void AddColor(nMetaTag& globals, const char* name, const nColor& color)
{
    globals.AddChild(nVector::ToMetaTag(name, nVector(color.r, color.g, color.b, color.a), false));
}

// Empty text adds no child at all, so the reader finds no tag rather than an empty one.
void AddText(nMetaTag& globals, const char* name, const nString& text)
{
    if (!text.IsTextEmpty())
        globals.AddChild(name, text.GetText());
}

// The managed item owning part, when it is a member of scene that is kept.
nMItem* KeptOwner(const nScene& scene, nItem* part, const InstancedContent& skipped)
{
    // A null part gives null; an owner from another scene, or one an instance loaded, also gives
    // null.
    nMItem* owner = part ? part->GetOwner() : nullptr;
    return owner && owner->GetScene() == &scene && !skipped.Has(owner) ? owner : nullptr;
}

// section must be a non-null child of root; when it has no children it is taken out of root and
// freed, so no empty section is written.
void DropIfEmpty(nMetaTag& root, nMetaTag* section)
{
    if (section->HasChildren())
        return;
    root.GetChildren().Remove(section);
    delete section;
}

// Only items of the instance type count, each adding its instanced group and everything below it.
InstancedContent InstancedContentOf(const nScene& scene)
{
    InstancedContent skipped;
    for (auto* node = scene.GetItems().GetHead(); node; node = node->next)
    {
        if (node->value && node->value->GetItemType() == nMItem::ItemTypeInstance)
            skipped.AddGroup(node->value->GetInstancedGroup());
    }
    return skipped;
}

// Each kept item's tag, and a link to its parent where that is kept too.
void SaveItemsAndLinks(const nScene& scene, const InstancedContent& skipped, nMetaTag& items, nMetaTag& links)
{
    for (auto* node = scene.GetItems().GetHead(); node; node = node->next)
    {
        nMItem* item = node->value;
        // Items an instance loaded are left out, as the instance brings them again on load.
        if (!item || skipped.Has(item))
            continue;
        if (nMetaTag* tag = item->ToMetaTag())
            items.AddChild(tag);
        nItem* part = item->GetItem();
        // The parent's owner must be kept, so an item whose parent lies in another scene or came
        // from an instance gets no link.
        if (nMItem* parent = part ? KeptOwner(scene, part->GetParent(), skipped) : nullptr)
        {
            nMetaTag* link = links.AddChild("Link");
            // The item's tag is already in Items; only its link is lost, and the next item is
            // still saved.
            if (!link)
            {
                Log::Error() << "Failed to allocate link tag.\n";
                continue;
            }
            link->AddChild("Item", int(item->GetUid()));
            link->AddChild("Link", int(parent->GetUid()));
        }
    }
}

// One object's skin: its kept bones with their bind matrices; null when no
// bone is kept.
nMetaTag* SavedSkinOf(const nScene& scene, const InstancedContent& skipped, const nMItem& item,
                       const nObject& object, const nSkin& skin)
{
    // Owned here until returned; the caller adds it to Skins.
    nMetaTag* skinTag = new (std::nothrow) nMetaTag("Skin");
    if (!skinTag)
    {
        Log::Error() << "Failed to allocate skin tag.\n";
        return nullptr;
    }
    skinTag->AddChild("UId", int(item.GetUid()));
    // Slots are written as Index, so gaps stay: with bones 0 and 2 kept and bone 1 from an
    // instance, the tags carry Index 0 and Index 2.
    for (uint32_t slot = 0; slot < skin.boneCount; ++slot)
    {
        nMItem* bone = KeptOwner(scene, skin.bones[slot], skipped);
        if (!bone)
            continue;
        nMetaTag* boneTag = skinTag->AddChild("Bone");
        if (!boneTag)
        {
            Log::Error() << "Failed to allocate bone tag.\n";
            continue;
        }
        boneTag->AddChild("Index", int(slot));
        boneTag->AddChild("UId", int(bone->GetUid()));
        nMatrix4 bind;
        // A bone whose bind matrix cannot be read is still written with its Index and UId, only
        // without BindMatrix.
        if (object.GetBindMatrix(slot, bind))
            boneTag->AddChild(nMatrix4::ToMetaTag("BindMatrix", bind));
        else
            Log::Error() << "Failed to serialize bone " << slot << " bind matrix for object '" << item.GetName()
                         << "'.\n";
    }
    // UId is the one child besides bones, so a count above 1 means at least one Bone tag; a count
    // of 1 means no bone was kept and the tag is freed.
    if (skinTag->GetChildren().GetCount() > 1)
        return skinTag;
    delete skinTag;
    return nullptr;
}

void SaveSkins(const nScene& scene, const InstancedContent& skipped, nMetaTag& skins)
{
    for (auto* node = scene.GetItems().GetHead(); node; node = node->next)
    {
        nMItem* item = node->value;
        if (!item || skipped.Has(item) || item->GetItemType() != nMItem::ItemTypeObject)
            continue;
        // The cast gives null for an object item whose part is not an nObject, which then is
        // skipped.
        auto* object = dynamic_cast<nObject*>(item->GetItem());
        nSkin* skin = object ? object->GetSkin() : nullptr;
        if (!skin || skin->boneCount == 0)
            continue;
        if (nMetaTag* skinTag = SavedSkinOf(scene, skipped, *item, *object, *skin))
            skins.AddChild(skinTag);
    }
}

void SaveConstraints(const nScene& scene, const InstancedContent& skipped, nMetaTag& constraints)
{
    for (auto* node = scene.GetItems().GetHead(); node; node = node->next)
    {
        nMItem* item = node->value;
        if (!item || skipped.Has(item) || item->GetItemType() != nMItem::ItemTypeConstraint)
            continue;
        // A failed tag skips only this constraint.
        nMetaTag* tag = constraints.AddChild("Constraint");
        if (!tag)
            continue;
        tag->AddChild("Uid", int(item->GetUid()));
        nMItem* a = nullptr;
        nMItem* b = nullptr;
        item->GetConstrainedItems(a, b);
        // Each end is written only when it belongs to this scene and is kept; a constraint with
        // neither end kept still gets a tag with its Uid alone.
        if (a && a->GetScene() == &scene && !skipped.Has(a))
            tag->AddChild("UidA", int(a->GetUid()));
        if (b && b->GetScene() == &scene && !skipped.Has(b))
            tag->AddChild("UidB", int(b->GetUid()));
    }
}

// The kept groups with their kept members; false when the section could not
// be made.
bool SaveGroups(const nScene& scene, const InstancedContent& skipped, nMetaTag& root)
{
    bool anyGroup = false;
    for (auto* node = scene.GetGroups().GetHead(); node; node = node->next)
        anyGroup = anyGroup || (node->value && !skipped.groups.count(node->value));
    if (!anyGroup)
        return true;
    nMetaTag* groups = root.AddChild("Groups");
    if (!groups)
        return false;
    for (auto* node = scene.GetGroups().GetHead(); node; node = node->next)
    {
        const nGroup* group = node->value;
        if (!group || skipped.groups.count(group))
            continue;
        nMetaTag* tag = groups->AddChild("Group");
        if (!tag)
            continue;
        // A group whose name has no text is written with an empty Id.
        tag->AddChild("Id", group->GetName().GetText() ? group->GetName().GetText() : "");
        for (auto* member = group->GetMembers().GetHead(); member; member = member->next)
        {
            // Members from another scene or loaded by an instance are left out, so a group may be
            // written with no Item.
            if (member->value && member->value->GetScene() == &scene && !skipped.Has(member->value))
                tag->AddChild("Item", int(member->value->GetUid()));
        }
    }
    return true;
}

// Colours go out as four-part vectors, map and sky names only when not empty, and the scalar
// settings every time.
void SaveGlobals(const nScene& scene, nMetaTag& globals)
{
    AddColor(globals, "BackgroundColor", scene.backgroundColor);
    AddColor(globals, "AmbientColor", scene.ambientColor);
    AddText(globals, "Irradiance", scene.irradianceMap);
    AddText(globals, "Radiance", scene.radianceMap);
    AddText(globals, "SkyLayer0", scene.skyLayers[0]);
    AddText(globals, "SkyLayer1", scene.skyLayers[1]);
    AddText(globals, "SkyShader", scene.skyShader);
    globals.AddChild("TimeOfDay", scene.timeOfDay);
    globals.AddChild("AmbientIntensity", scene.ambientIntensity);
    globals.AddChild("TargetExposure", scene.targetExposure);
    globals.AddChild("FogNear", scene.fogNear);
    globals.AddChild("FogFar", scene.fogFar);
    AddColor(globals, "FogColor", scene.fogColor);
}

} // namespace

nMetaTag* SaveSceneToNml(const nScene* constScene)
{
    if (!constScene)
        return nullptr;
    nScene& scene = const_cast<nScene&>(*constScene);
    nMetaTag* root = new (std::nothrow) nMetaTag("Scene");
    if (!root)
    {
        Log::Error() << "Could not create scene root tag to serialize.\n";
        return nullptr;
    }
    // Computed once, so every section below leaves out the same items and groups.
    const InstancedContent skipped = InstancedContentOf(scene);
    // Logs which section failed, deletes the root built so far and returns null, so the caller
    // gets either a whole tag or nothing.
    auto fail = [root](const char* name) -> nMetaTag* {
        Log::Error() << "Failed to allocate <" << name << "> root tag.\n";
        delete root;
        return nullptr;
    };
    // Scripts come first and are optional: no scripted object, or no tag from it, simply writes
    // none.
    if (const nScriptedObject* scripts = scene.GetScriptedObject())
    {
        if (nMetaTag* tag = scripts->ToMetaTag())
            root->AddChild(tag);
    }
    nMetaTag* items = root->AddChild("Items");
    if (!items)
        return fail("Items");
    nMetaTag* links = root->AddChild("Links");
    if (!links)
        return fail("Links");
    nMetaTag* skins = root->AddChild("Skins");
    if (!skins)
        return fail("Skins");
    // Unlike the sections around it, a failed Constraints tag is not fatal; constraints are just
    // not saved.
    nMetaTag* constraints = root->AddChild("Constraints");
    SaveItemsAndLinks(scene, skipped, *items, *links);
    SaveSkins(scene, skipped, *skins);
    // Links and Skins are dropped only after being filled, when nothing went into them; Items and
    // Constraints stay even when empty.
    DropIfEmpty(*root, links);
    DropIfEmpty(*root, skins);
    if (constraints)
        SaveConstraints(scene, skipped, *constraints);
    if (!SaveGroups(scene, skipped, *root))
        return fail("Groups");
    nMetaTag* globals = root->AddChild("Globals");
    if (!globals)
        return fail("Globals");
    SaveGlobals(scene, *globals);
    if (const nPhysicWorld* world = scene.GetPhysicWorld())
    {
        if (nMetaTag* physics = root->AddChild("Physics"))
            physics->AddChild("Frequency", world->fixedStep > 0.0f ? 1.0f / world->fixedStep : 0.0f);
    }
    // The camera is written by name, and only when its owner is kept in this scene.
    if (nMItem* camera = KeptOwner(scene, scene.GetCurrentCamera(), skipped))
        root->AddChild("CurrentCamera", camera->GetName().GetText() ? camera->GetName().GetText() : "");
    return root;
}
