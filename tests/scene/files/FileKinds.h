/*
 * One managed item class stands in for every kind the scene file tests load, and FileKinds
 * registers it under each tag name for a test's lifetime. FromMetaTag and ToMetaTag carry name,
 * uid, activity and a template path through the file; the instancing group and constrained pair
 * are only stored and returned. GetItem picks the part by type: none for constraints, the nObject
 * for objects, the plain nItem otherwise, both owned by the kind.
 */
#pragma once

// Small managed kinds for the scene file tests: each reads and writes its
// name, uid and activity in the "MItem" part, objects carry a real object
// part (skins), constraints and instances keep what the scene gives them.

#include <string>

#include "../SceneFakes.h"
#include "core/nMetaTag.h"
#include "core/nSharedPtr.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nItemKinds.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"

namespace filetest {

class FileKind : public nMItem
{
public:
    FileKind(ItemType type, const char* tag) : m_tag(tag)
    {
        SetItemType(type);
        m_plain.SetOwner(this);
        m_object.SetOwner(this);
    }
    nItem* GetItem() override
    {
        if (GetItemType() == ItemTypeConstraint)
            return nullptr;
        return GetItemType() == ItemTypeObject ? static_cast<nItem*>(&m_object) : &m_plain;
    }
    bool FromMetaTag(const nMetaTag* tag) override
    {
        // A tag holding a Broken child fails the read before any field is set.
        if (!tag || tag->GetTag("Broken"))
            return false;
        const nMetaTag* id = tag->GetTag("MItem:Id;");
        SetName(id && id->GetValue().GetText() ? id->GetValue().GetText() : "");
        // -1 when the file carries no uid.
        SetUid(tag->GetChildInt("MItem:UId;", -1));
        // Only the presence of the Active child counts; without it the active flag is cleared.
        if (!tag->GetTag("MItem:Active;"))
            ClearFlags(ItemFlagActive);
        const nMetaTag* path = tag->GetTag("Template");
        if (path && path->GetValue().GetText())
            m_template = path->GetValue().GetText();
        return true;
    }
    nMetaTag* ToMetaTag() override
    {
        auto* tag = new nMetaTag(m_tag.c_str());
        nMetaTag* managed = tag->AddChild("MItem");
        managed->AddChild("Id", GetName().GetText() ? GetName().GetText() : "");
        managed->AddChild("UId", int(GetUid()));
        if (IsActive())
            managed->AddChild("Active");
        if (!m_template.IsTextEmpty())
            tag->AddChild("Template", m_template.GetText());
        return tag;
    }
    nGroup* GetInstancedGroup() override { return m_group.Get(); }
    void SetInstancedGroup(nGroup* group) override { m_group = group; }
    const nString& GetTemplate() const override { return m_template; }
    void SetConstrainedItems(nMItem* a, nMItem* b) override
    {
        m_a = a;
        m_b = b;
    }
    void GetConstrainedItems(nMItem*& a, nMItem*& b) override
    {
        a = m_a;
        b = m_b;
    }
    nRenderable* GetRenderable() override
    {
        const int32_t type = GetItemType();
        // Only emitters and terrains report a renderable, the shared fake.
        return type == ItemTypeEmitter || type == ItemTypeTerrain ? &m_drawable : nullptr;
    }
    nObject& Object() { return m_object; }

private:
    std::string m_tag;
    nItem m_plain;
    nObject m_object;
    nString m_template;
    nSharedPtr<nGroup> m_group;
    nMItem* m_a = nullptr;
    nMItem* m_b = nullptr;
    scenetest::FakeRenderable m_drawable;
};

// Registers the kinds under the file's tag names for the test's lifetime.
struct FileKinds
{
    FileKinds()
    {
        nItemKinds::Clear();
        Register<nMItem::ItemTypeCamera>("MCamera");
        Register<nMItem::ItemTypeObject>("MObject");
        Register<nMItem::ItemTypeLight>("MLight");
        Register<nMItem::ItemTypeTrigger>("MTrigger");
        Register<nMItem::ItemTypeTrigger>("Trigger");
        Register<nMItem::ItemTypeEmitter>("MEmitter");
        Register<nMItem::ItemTypeInstance>("Instance");
        Register<nMItem::ItemTypeTerrain>("MTerrain");
        Register<nMItem::ItemTypeConstraint>("MConstraint");
    }
    ~FileKinds() { nItemKinds::Clear(); }

    template <nMItem::ItemType Type>
    static void Register(const char* tag)
    {
        // The lambda ignores the physics world and writes back under TagOf(Type), not the
        // registered tag, so an item read from Trigger is saved as MTrigger.
        nItemKinds::Register(Type, tag, [](nPhysicWorld*) -> nMItem* { return new FileKind(Type, TagOf(Type)); });
    }
    static const char* TagOf(int32_t type)
    {
        static const char* const names[] = {"", "MCamera", "MObject", "MLight", "MTrigger",
                                            "MEmitter", "Instance", "MTerrain", "MConstraint"};
        // Types 1 to 8 index the names in order; any other value gives an empty tag.
        return type > 0 && type < 9 ? names[type] : "";
    }
};

} // namespace filetest
