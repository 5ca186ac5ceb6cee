/*
 * Keeps a group's members in a list that allows duplicates, and records each membership on the
 * item's own m_groupEntries. Removal goes through an index from each item to its first node and
 * its count of entries. The first removal builds that index, and every AddItem keeps it current
 * from then on. Sub-groups form a tree that is checked for cycles when a group is added. The walks
 * that raise events (Setup, Reset, Activate) go over a held snapshot; the others go over the live
 * list and skip members a scene has dropped.
 */
#include "scene/nGroup.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "core/Log.h"
#include "core/nSharedPtr.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"

namespace {

// The members as they are now, each held: the events of Setup, Reset and
// activation may add, remove or delete members while the walk runs.
std::vector<nSharedPtr<nMItem>> Snapshot(const nSharedList<nMItem*>& members)
{
    std::vector<nSharedPtr<nMItem>> held;
    held.reserve(members.GetCount());
    for (auto* node = members.GetHead(); node; node = node->next)
        held.emplace_back(node->value);
    return held;
}

// A member a scene removed lingers outside it: walks pass it by.
bool Gone(const nMItem* member)
{
    return member->HasLeftScene();
}

// The item part of a member the walks may move, or null.
nItem* PartOf(nMItem* member)
{
    return Gone(member) ? nullptr : member->GetItem();
}

bool NameIs(const nString& name, const char* wanted)
{
    // A null or empty name matches only an unnamed member or group, so FindItem(nullptr) gives the
    // first nameless member, not simply the first one.
    if (!wanted || !*wanted)
        return name.IsEmpty();
    return name == wanted;
}

} // namespace

nGroup::~nGroup()
{
    // The members outlive the group when something else holds them.
    for (MemberNode* node = m_members.GetHead(); node; node = node->next)
        ForgetEntry(node->value);
}

void nGroup::ForgetEntry(nMItem* item)
{
    std::vector<nGroup*>& entries = item->m_groupEntries;
    // The entries are counted, not told apart: any one of them will do.
    auto entry = std::find(entries.rbegin(), entries.rend(), this);
    if (entry != entries.rend())
        entries.erase(std::next(entry).base());
}

nMItem* nGroup::AddItem(nMItem* item)
{
    if (!item)
        return nullptr;
    MemberNode* node = m_members.InsertAfter(item, nullptr);
    // The item's back-entry and the index change only when a node was actually created.
    if (node)
        item->m_groupEntries.push_back(this);
    // Before the index exists nothing is recorded here, since BuildMemberIndex later reads the
    // whole list. Example with the index built: adding A twice sets count 1 and first to the new
    // node, then raises count to 2 and leaves first alone.
    if (node && m_memberIndexBuilt)
    {
        // Members are only ever appended: an existing entry stays the first.
        MemberEntry& entry = m_memberIndex[item];
        if (entry.count++ == 0)
            entry.first = node;
    }
    return item;
}

void nGroup::BuildMemberIndex()
{
    // Rebuilt from scratch; walking from head to tail makes first the earliest node of each item.
    m_memberIndex.clear();
    m_memberIndex.reserve(m_members.GetCount());
    for (MemberNode* node = m_members.GetHead(); node; node = node->next)
    {
        MemberEntry& entry = m_memberIndex[node->value];
        if (entry.count++ == 0)
            entry.first = node;
    }
    m_memberIndexBuilt = true;
}

void nGroup::RemoveMemberNode(nMItem* item, MemberNode* node)
{
    auto entry = m_memberIndex.find(item);
    // Needs a built index that holds item, since the find result is not checked. When entries
    // remain and node was the first, the scan finds the next node of the same item, which must
    // exist because the count was above one. Example: in A B A, removing the first A moves first
    // to the third node.
    if (--entry->second.count == 0)
    {
        m_memberIndex.erase(entry);
    }
    else if (entry->second.first == node)
    {
        MemberNode* next = node->next;
        while (next->value != item)
            next = next->next;
        entry->second.first = next;
    }
    ForgetEntry(item);
    // Last: the release may run the item's destructor.
    m_members.RemoveNode(node);
}

void nGroup::RemoveItem(nMItem* item)
{
    // A removal is what builds the index; from then on AddItem keeps it current.
    if (!m_memberIndexBuilt)
        BuildMemberIndex();
    auto entry = m_memberIndex.find(item);
    if (entry != m_memberIndex.end())
        RemoveMemberNode(item, entry->second.first);
}

void nGroup::RemoveAllOf(nMItem* item)
{
    if (!m_memberIndexBuilt)
        BuildMemberIndex();
    // Finds the entry again after each removal, because RemoveMemberNode erases it once the count
    // reaches zero and so ends the loop.
    for (auto entry = m_memberIndex.find(item); entry != m_memberIndex.end(); entry = m_memberIndex.find(item))
        RemoveMemberNode(item, entry->second.first);
}

bool nGroup::IsMember(nMItem* item) const
{
    if (!item)
        return false;
    // Uses the index once it is built, and otherwise searches the list linearly.
    if (m_memberIndexBuilt)
        return m_memberIndex.count(item) != 0;
    return m_members.Find(item) != nullptr;
}

bool nGroup::Contains(const nGroup* group) const
{
    // Iterative: sub-group trees come from files.
    std::vector<const nGroup*> pending{this};
    while (!pending.empty())
    {
        const nGroup* g = pending.back();
        pending.pop_back();
        for (auto* node = g->m_groups.GetHead(); node; node = node->next)
        {
            if (node->value == group)
                return true;
            pending.push_back(node->value);
        }
    }
    return false;
}

nGroup* nGroup::AddGroup(nGroup* group)
{
    if (!group)
        return nullptr;
    // Example: with A holding B, B->AddGroup(A) is refused because A->Contains(B) is true. A
    // refusal returns null, not group.
    if (group == this || group->Contains(this))
    {
        Bv::Log::Warning() << "Group '" << group->m_name << "' cannot become a sub-group of '" << m_name
                           << "': it would contain itself.\n";
        return nullptr;
    }
    // Duplicates are not checked, so the same sub-group can be added twice.
    m_groups.InsertAfter(group, nullptr);
    return group;
}

void nGroup::RemoveGroup(nGroup* group)
{
    m_groups.Remove(group);
}

bool nGroup::IsSubGroup(nGroup* group) const
{
    return group && m_groups.Find(group) != nullptr;
}

nMItem* nGroup::FindItem(const char* name) const
{
    for (auto* node = m_members.GetHead(); node; node = node->next)
    {
        if (!Gone(node->value) && NameIs(node->value->GetName(), name))
            return node->value;
    }
    // The warning is logged on every miss, including a null or empty name.
    Bv::Log::Warning() << "No item '" << (name ? name : "") << "' in group '" << m_name << "'.\n";
    return nullptr;
}

nMItem* nGroup::FindItemByUid(int32_t uid) const
{
    for (auto* node = m_members.GetHead(); node; node = node->next)
    {
        if (!Gone(node->value) && node->value->GetUid() == uid)
            return node->value;
    }
    Bv::Log::Warning() << "No item with uid '" << uid << "' in group '" << m_name << "'.\n";
    return nullptr;
}

nGroup* nGroup::FindGroup(const char* name) const
{
    for (auto* node = m_groups.GetHead(); node; node = node->next)
    {
        if (NameIs(node->value->GetName(), name))
            return node->value;
    }
    Bv::Log::Warning() << "Could not find group '" << (name ? name : "") << "' in group '" << m_name << "'.\n";
    return nullptr;
}

void nGroup::Setup()
{
    // The snapshot is taken once, so members added during the walk are not set up in this call.
    // Gone is checked at each member's turn, so a member removed by an earlier member's event is
    // skipped.
    for (const nSharedPtr<nMItem>& member : Snapshot(m_members))
    {
        if (!Gone(member))
            member->Setup(nullptr);
    }
}

void nGroup::Reset()
{
    for (const nSharedPtr<nMItem>& member : Snapshot(m_members))
    {
        if (!Gone(member))
            member->Reset();
    }
}

void nGroup::RenderSetup(nResourceFactories* factories)
{
    for (auto* node = m_members.GetHead(); node; node = node->next)
    {
        if (nItem* item = PartOf(node->value))
            item->RenderSetup(factories);
    }
}

void nGroup::SetInvisible(bool invisible)
{
    for (auto* node = m_members.GetHead(); node; node = node->next)
    {
        nItem* item = PartOf(node->value);
        if (!item)
            continue;
        if (invisible)
            item->SetFlags(nItem::FlagInvisible);
        else
            item->ClearFlags(nItem::FlagInvisible);
    }
}

void nGroup::SetRootItem(nMItem* root)
{
    // The old root is weak: if it has died, current is null and the first pass detaches nothing.
    nMItem* current = m_root.Get();
    nItem* currentPart = current ? current->GetItem() : nullptr;
    nItem* newPart = root ? root->GetItem() : nullptr;
    // Two passes. The first detaches every member parented to the old root's item part. The second
    // parents every member still without a parent to the new part. Members with other parents keep
    // them, and a null root only detaches.
    for (auto* node = m_members.GetHead(); node; node = node->next)
    {
        nItem* item = PartOf(node->value);
        if (item && currentPart && item->GetParent() == currentPart)
            item->SetParent(nullptr);
    }
    if (newPart)
    {
        for (auto* node = m_members.GetHead(); node; node = node->next)
        {
            nItem* item = PartOf(node->value);
            if (item && !item->GetParent())
                item->SetParent(newPart);
        }
    }
    m_root = root;
}

void nGroup::OffsetMatrix(const nMatrix4& m)
{
    for (auto* node = m_members.GetHead(); node; node = node->next)
    {
        nItem* item = PartOf(node->value);
        if (!item || item->GetParent())
            continue;
        nMatrix4 world;
        nMatrix4::Multiply(world, m, item->GetMatrix());
        item->SetTransformMatrix(world, false, false);
    }
}

void nGroup::Translate(float x, float y, float z)
{
    for (auto* node = m_members.GetHead(); node; node = node->next)
    {
        nItem* item = PartOf(node->value);
        if (item && !item->GetParent())
            item->SetPosition(item->GetPosition() + nVector(x, y, z));
    }
}

void nGroup::Rotate(float x, float y, float z)
{
    for (auto* node = m_members.GetHead(); node; node = node->next)
    {
        nItem* item = PartOf(node->value);
        if (item && !item->GetParent())
            item->SetRotation(item->GetRotation() + nVector(x, y, z));
    }
}

bool nGroup::CopyMembersTo(nGroup* other) const
{
    if (!other)
        return false;
    // Copies every node, including members a scene removed and repeated entries; members already
    // in other get one more entry each.
    for (auto* node = m_members.GetHead(); node; node = node->next)
        other->AddItem(node->value);
    return true;
}

void nGroup::Activate(nScene* scene, bool active)
{
    if (!scene)
        return;
    // Unlike the other walks, this one does not skip removed members: each member is handed to the
    // scene.
    for (const nSharedPtr<nMItem>& member : Snapshot(m_members))
        scene->SetItemActive(member, active, false);
}

std::vector<nMItem*> nGroup::GetPresentMembers() const
{
    std::vector<nMItem*> present;
    present.reserve(m_members.GetCount());
    for (auto* node = m_members.GetHead(); node; node = node->next)
    {
        if (!Gone(node->value))
            present.push_back(node->value);
    }
    return present;
}

void nGroup::SetMotion(const char* motion, nAutomationSourceGroup* sources, float fade, bool add)
{
    // A blend time that is not finite starts the motions at once.
    fade = std::isfinite(fade) ? fade : 0.0f;
    // Starting a motion raises no event: the members stay as they are.
    for (auto* node = m_members.GetHead(); node; node = node->next)
    {
        if (!Gone(node->value))
            node->value->StartMotion(motion, sources, add, fade);
    }
}
