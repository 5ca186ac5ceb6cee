// Lookups over a scene's items and groups, and item duplication.
#include <cstring>
#include <string>
#include <cmath>
#include <vector>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "core/nMinMax.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nItemKinds.h"
#include "scene/nTrigger.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"

namespace {

// Matches an empty wanted name against empty names only, so an empty path segment finds an item
// whose name is empty, and any other name is compared as C text.
bool NameIs(const nString& name, const std::string& wanted)
{
    if (wanted.empty())
        return name.IsEmpty();
    return name == wanted.c_str();
}

} // namespace

nMItem* nScene::FindItem(nMItem* instance, const char* path)
{
    if (!path)
        path = "";
    // With no '/' in the path, cut stands on its terminator, so cut - path is the whole name's
    // length and *cut is zero.
    const char* cut = FindCharIn(path, '/');
    nMItem* found = nullptr;
    std::vector<std::string> names;
    if (!instance && *cut == 0)
    {
        // A plain name among all items, the common case: straight to the
        // index, nothing split or copied.
        if (NameSlot* entry = FindName(path, size_t(cut - path)))
            return entry->first;
    }
    else
    {
        // A path with no '/' but an instance to search under is one name, which is looked for
        // among the instance's children.
        if (*cut == 0)
        {
            names.emplace_back(path);
        }
        else
        {
            nList<nString> pieces;
            // For example "door/handle" gives the names "door" and "handle": the first is looked
            // up here, and each later one inside the group instanced by the item found before it.
            nString::Split(nString(path), "/", pieces);
            for (auto* node = pieces.GetHead(); node; node = node->next)
                names.emplace_back(node->value.IsEmpty() ? "" : node->value.GetText());
        }
        // Keeps names[0] valid below when the split gives no pieces.
        if (names.empty())
            names.emplace_back();
        if (!instance)
        {
            if (NameSlot* entry = FindName(names[0].c_str(), names[0].size()))
                found = entry->first;
        }
        else if (nItem* part = instance->GetItem())
        {
            // Stops at the first child whose owning item has the name, so the order of the
            // children decides between duplicates.
            for (auto* node = part->GetChildren().GetHead(); node && !found; node = node->next)
            {
                nMItem* owner = node->value->GetOwner();
                if (owner && NameIs(owner->GetName(), names[0]))
                    found = owner;
            }
        }
    }
    if (!found)
    {
        Bv::Log::Warning() << "No item named '" << path << "' in scene '" << m_name << "'.\n";
        return nullptr;
    }
    // Each further segment steps into the template group of the item found so far, and a missing
    // group or name ends the walk with null.
    for (size_t i = 1; i < names.size() && found; ++i)
    {
        // Only instance items have a group to search, so a sub-path under any other kind is
        // refused with a warning.
        if (found->GetItemType() != nMItem::ItemTypeInstance)
        {
            Bv::Log::Warning() << "Cannot solve sub-path '" << names[i].c_str() << "' on item '" << found->GetName()
                               << "'.\n";
            return nullptr;
        }
        nGroup* group = found->GetInstancedGroup();
        found = group ? group->FindItem(names[i].c_str()) : nullptr;
    }
    return found;
}

nMItem* nScene::FindItemByUid(int32_t uid) const
{
    // Items are hashed by uid, and the predicate settles collisions by comparing the uid itself.
    const UidSlot* entry = m_byUid.Find(UidSlot::HashOf(uid), [&](const UidSlot& slot) { return slot.uid == uid; });
    return entry ? entry->item : nullptr;
}

nMItem* nScene::FindLight(const char* name) const
{
    for (auto* node = m_lights.GetHead(); node; node = node->next)
    {
        // A null name matches no light, so the walk ends with null.
        if (name && node->value->GetName() == name)
            return node->value;
    }
    return nullptr;
}

nMItem* nScene::FindConstraint(const char* name) const
{
    for (auto* node = m_items.GetHead(); node; node = node->next)
    {
        nMItem* item = node->value;
        // Walks every item rather than a list of constraints, so the cost grows with the scene's
        // size.
        if (name && item->GetItemType() == nMItem::ItemTypeConstraint && item->GetName() == name)
            return item;
    }
    return nullptr;
}

nGroup* nScene::FindGroup(const char* name) const
{
    // A null name is taken as empty and then matches the first group whose name is empty.
    const std::string wanted = name ? name : "";
    for (auto* node = m_groups.GetHead(); node; node = node->next)
    {
        if (NameIs(node->value->GetName(), wanted))
            return node->value;
    }
    return nullptr;
}

nGroup* nScene::AddGroup(nGroup* group)
{
    // m_groupListings counts how often each group sits in m_groups, and it counts only inserts
    // that succeeded.
    if (group && m_groups.InsertAfter(group, nullptr))
        ++m_groupListings[group];
    return group;
}

void nScene::RemoveGroup(nGroup* group)
{
    auto listing = m_groupListings.find(group);
    // A group never counted, or one the list fails to drop, leaves the count untouched.
    if (listing == m_groupListings.end() || !m_groups.Remove(group))
        return;
    // The entry goes once the last listing is removed, so a group added twice needs two removals.
    if (--listing->second == 0)
        m_groupListings.erase(listing);
}

void nScene::DeleteGroup(nGroup* group)
{
    if (!group)
        return;
    // Holds the group until the end of the call, so the member walk and RemoveGroup use it even
    // after the list lets it go.
    nSharedPtr<nGroup> keep(group);
    for (auto* node = group->GetMembers().GetHead(); node; node = node->next)
        QueueDeletion(node->value);
    RemoveGroup(group);
}

uint32_t nScene::GetGroupsOf(nMItem* item, nList<nGroup*>* out) const
{
    uint32_t count = 0;
    // Counts every group that holds the item, and fills out only when it is given, so a null out
    // just counts.
    for (auto* node = m_groups.GetHead(); node; node = node->next)
    {
        if (node->value->IsMember(item))
        {
            ++count;
            if (out)
                out->InsertAfter(node->value, nullptr);
        }
    }
    return count;
}

nMItem* nScene::RaytraceTriggers(const nVector& origin, const nVector& direction, float length)
{
    // A trigger's volume is the unit cube centred on its local origin, so the ray is moved into
    // each trigger's space rather than each cube into world space.
    const nMinMax box(nVector(-0.5f, -0.5f, -0.5f), nVector(0.5f, 0.5f, 0.5f));
    for (auto* node = m_items.GetHead(); node; node = node->next)
    {
        nMItem* item = node->value;
        nItem* part = item->GetItem();
        if (item->GetItemType() != nMItem::ItemTypeTrigger || !part)
            continue;
        // An item with no trigger object is still tested; only a trigger without volume is
        // skipped.
        if (nTrigger* trigger = item->GetTrigger(); trigger && !trigger->HasVolume())
            continue;
        const nMatrix4& inverse = part->GetInverseMatrix();
        const nVector start = nMatrix4::TransformPoint(inverse, nVector(origin.x, origin.y, origin.z));
        // The direction goes through the same inverse, so start + way * length in local space
        // covers the same stretch as origin + direction * length in world space.
        const nVector way = nMatrix4::TransformDirection(inverse, direction);
        nVector hit;
        // A length of -1 asks for an unbounded ray, and any other length clips the segment; the
        // first trigger hit in item order is returned, not the nearest.
        const bool hits = length == -1.0f ? nMinMax::ClipPoint(box, start, way, hit)
                                          : nMinMax::ClipSegment(box, start, start + way * length, hit);
        if (hits)
            return item;
    }
    return nullptr;
}

nMItem::ItemType nScene::GetItemType(nItem* part, nMItem** owner) const
{
    if (!part)
        return nMItem::ItemTypeNone;
    nMItem* item = part->GetOwner();
    // Parts owned by another scene, or by no item, give None and leave *owner as it was.
    if (!item || item->m_scene != this)
        return nMItem::ItemTypeNone;
    if (owner)
        *owner = item;
    return item->GetItemType();
}

uint32_t nScene::CountItemsOfType(nMItem::ItemType type) const
{
    uint32_t count = 0;
    for (auto* node = m_items.GetHead(); node; node = node->next)
    {
        if (node->value->GetItemType() == type)
            ++count;
    }
    return count;
}

nMItem* nScene::DuplicateItem(nMItem* source)
{
    if (!source)
        return nullptr;
    // Only these kinds are copied; any other kind gives null with nothing created.
    switch (source->GetItemType())
    {
    case nMItem::ItemTypeCamera:
    case nMItem::ItemTypeObject:
    case nMItem::ItemTypeLight:
    case nMItem::ItemTypeTrigger:
    case nMItem::ItemTypeInstance:
    case nMItem::ItemTypeConstraint:
        break;
    default:
        return nullptr;
    }
    nSharedPtr<nMItem> copy(nItemKinds::Create(source->GetItemType(), m_physicWorld));
    if (!copy.Get())
        return nullptr;
    // The copy takes the source's settings through its meta tag, read after BindItem and before
    // AddItem; the tag is deleted once it has been read.
    nMetaTag* tag = source->ToMetaTag();
    BindItem(copy);
    if (tag)
        copy->FromMetaTag(tag);
    AddItem(copy, false);
    delete tag;
    if (copy->GetItemType() == nMItem::ItemTypeInstance && source->GetInstancedGroup())
    {
        // The copy brings in its own copy of the template, set up as the
        // source's was; handlers of those set-ups may remove the copy.
        SetupInstancesOf({copy.Get()});
        // Each step checks the scene again, because set-up handlers may remove the copy, and a
        // removed copy gives null.
        if (nGroup* group = copy->GetScene() == this ? copy->GetInstancedGroup() : nullptr)
        {
            nSharedPtr<nGroup> holdGroup(group);
            group->Setup();
        }
        if (copy->GetScene() == this)
            copy->Setup(m_physicWorld);
        if (copy->GetScene() != this)
            return nullptr;
    }
    nItem* part = copy->GetItem();
    nItem* sourcePart = source->GetItem();
    // Puts the copy under the source's parent, so it sits beside the source in the hierarchy.
    if (part && sourcePart)
        part->SetParent(sourcePart->GetParent());
    return copy;
}

void nScene::SetMotion(const char* motion, nAutomationSourceGroup* sources, float fade, bool add)
{
    // A blend time that is not finite starts the motions at once.
    fade = std::isfinite(fade) ? fade : 0.0f;
    // Starting a motion raises no event, so the array stays as it is.
    for (nMItem* item : m_active)
    {
        // Every active item gets the same motion, sources, add mode and fade.
        if (item)
            item->StartMotion(motion, sources, add, fade);
    }
}

void nScene::GetGeometryBounds(nMinMax* out)
{
    if (!out)
        return;
    bool first = true;
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        nMItem* item = m_active[i];
        nMinMax box;
        // Only object items that report bounds count; with none, out is left as the caller passed
        // it.
        if (!item || item->GetItemType() != nMItem::ItemTypeObject || !item->GetGeometryBounds(box))
            continue;
        // The first box replaces out instead of merging, so out's earlier contents never widen the
        // result.
        if (first)
            *out = box;
        else
            out->Merge(box);
        first = false;
    }
}
