#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/nMatrix4.h"
#include "core/nSharedList.h"
#include "core/nSharedObject.h"
#include "core/nString.h"
#include "core/nWeakPtr.h"

class nAutomationSourceGroup;
class nMItem;
class nResourceFactories;
class nScene;

// A named set of managed items of one scene, with sub-groups and an optional
// root item the parentless members hang under.
class nGroup : public nSharedObject
{
public:
    nGroup() = default;
    explicit nGroup(const char* name) : m_name(name) {}
    ~nGroup() override;

    // Appends item (duplicates allowed); null is ignored and gives null.
    nMItem* AddItem(nMItem* item);
    // Removes the first entry of item.
    void RemoveItem(nMItem* item);
    // Removes every entry of item.
    void RemoveAllOf(nMItem* item);
    bool IsMember(nMItem* item) const;
    // Appends a sub-group; the group itself or one that already holds this
    // group below it is refused with a warning (a counted cycle never dies).
    nGroup* AddGroup(nGroup* group);
    void RemoveGroup(nGroup* group);
    bool IsSubGroup(nGroup* group) const;
    // True when group is reachable through the sub-groups, at any depth.
    bool Contains(const nGroup* group) const;

    // The first member of that name; a warning and null otherwise.
    nMItem* FindItem(const char* name) const;
    nMItem* FindItemByUid(int32_t uid) const;
    // The first sub-group of that name (null or empty: the first unnamed).
    nGroup* FindGroup(const char* name) const;

    // Operations on every member, in member order; members without an item
    // part are skipped where one is needed, and so are members a scene has
    // removed (they may linger here, outside any scene).
    void Setup();
    void Reset();
    void RenderSetup(nResourceFactories* factories);
    void SetInvisible(bool invisible);
    void SetRootItem(nMItem* root);
    nMItem* GetRootItem() const { return m_root.Get(); }
    // Every parentless member's world matrix becomes m * world: m applies in
    // world space, after the member's own transform.
    void OffsetMatrix(const nMatrix4& m);
    void Translate(float x, float y, float z);
    void Rotate(float x, float y, float z);
    bool CopyMembersTo(nGroup* other) const;
    // Queues the activity change of every member in the scene.
    void Activate(nScene* scene, bool active);
    // Starts the named motion on every member that has it, fading in over
    // fade; add keeps the running sources, else they fade out. The new
    // sources join sources when given.
    void SetMotion(const char* motion, nAutomationSourceGroup* sources, float fade, bool add);

    const nSharedList<nMItem*>& GetMembers() const { return m_members; }
    // The members in member order, less those a scene has removed.
    std::vector<nMItem*> GetPresentMembers() const;
    const nSharedList<nGroup*>& GetGroups() const { return m_groups; }
    const nString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

private:
    // Weak: the root may die first (an instance's group outlives its
    // instance item in the scene's group list).
    nWeakPtr<nMItem> m_root;
    using MemberNode = nList<nMItem*>::Node;
    // Each member's first entry and entry count, built on the first removal
    // and kept from then on: a scene removing its items one by one must not
    // search every group's whole member list for each of them.
    struct MemberEntry
    {
        MemberNode* first; // borrowed: a node of the member list
        uint32_t count;
    };
    void BuildMemberIndex();
    // Takes one of this group's entries off the item's own list.
    void ForgetEntry(nMItem* item);
    // Unlinks node (an entry of item) and keeps the index right.
    void RemoveMemberNode(nMItem* item, MemberNode* node);

    nSharedList<nMItem*> m_members;
    std::unordered_map<const nMItem*, MemberEntry> m_memberIndex;
    bool m_memberIndexBuilt = false;
    nSharedList<nGroup*> m_groups;
    nString m_name;
};
