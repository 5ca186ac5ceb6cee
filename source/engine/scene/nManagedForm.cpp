/*
 * Reads and writes the "MItem" tag that the managed kinds share: name, uid, flags, recorded
 * location, priority, motion player, scripted object and physics description. Read resets the
 * location and uid, then sends each child through a name table to the matching setter. WriteKind
 * wraps Write's tag in the kind's root tag, and each kind attaches its own child after it. A
 * scripted-object tag read while the item has no scripted object is kept and written back
 * unchanged.
 */
#include "scene/nManagedForm.h"

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "core/Log.h"
#include "scene/nMItem.h"
#include "scene/nMotionPlayer.h"
#include "scene/nItemForm.h"

namespace {

struct FlagName
{
    uint32_t flag;
    const char* name;
};

// In the order the writer puts them.
const FlagName kManagedFlags[] = {
    {nMItem::ItemFlagBillboard, "Billboard"},     {nMItem::ItemFlagSolveOverlap, "SolveOverlap"},
    {nMItem::ItemFlagGhost, "Ghost"},             {nMItem::ItemFlagTriggerDetected, "TriggerDetected"},
    {nMItem::ItemFlagActive, "Active"},           {nMItem::ItemFlagHelper, "Helper"},
    {nMItem::ItemFlagStatic, "Static"},           {nMItem::ItemFlagHelper, "ToolSpecific"},
};
// Only the first seven entries are written. The eighth, "ToolSpecific", is read as another name
// for the Helper flag, so it comes back out as "Helper".
constexpr int kWrittenFlags = 7;

// These children of "MItem" are skipped without the unknown-child report.
const char* const kIgnored[] = {"ScriptLogicFq", "TauItem",  "GColItem",         "ScriptUnit",
                                "Proxy",         "ProxyScene", "ProxyGroup", "ProxyFlag", "ProxyRootParamTo"};

// What a child of "MItem" is, found without comparing every name in full:
// a scene file holds thousands of them.
enum class ChildKind
{
    Flag,
    Ignored,
    Id,
    UId,
    InitialMatrix,
    Priority,
    MotionPlayer,
    PhysicItem,
    ScriptedObject,
};

struct ChildEntry
{
    ChildKind kind;
    uint32_t flag;
};

struct NamedChild
{
    std::string_view name;
    ChildEntry entry;
};

// A scan that compares lengths first, in the writer's order so the common
// children come first: two dozen short names cost less than hashing one.
const ChildEntry* FindChild(const nString& name)
{
    // The table is built once on first use: Id and UId first, then the flag names, then the named
    // sections, then the ignored names.
    static const std::vector<NamedChild> table = [] {
        std::vector<NamedChild> t;
        t.push_back({"Id", {ChildKind::Id, 0}});
        t.push_back({"UId", {ChildKind::UId, 0}});
        for (const FlagName& entry : kManagedFlags)
            t.push_back({entry.name, {ChildKind::Flag, entry.flag}});
        const std::pair<const char*, ChildKind> named[] = {
            {"InitialMatrix", ChildKind::InitialMatrix},
            {"Priority", ChildKind::Priority},
            {"MotionPlayer", ChildKind::MotionPlayer},
            {"ScriptedObject", ChildKind::ScriptedObject},
            {"PhysicItem", ChildKind::PhysicItem},
        };
        for (const auto& [text, kind] : named)
            t.push_back({text, {kind, 0}});
        for (const char* ignored : kIgnored)
            t.push_back({ignored, {ChildKind::Ignored, 0}});
        return t;
    }();
    const char* text = name.GetText();
    // A name without text matches nothing, so Read reports it as unknown.
    if (!text)
        return nullptr;
    const size_t length = size_t(name.GetLength());
    for (const NamedChild& child : table)
    {
        if (child.name.size() == length && std::memcmp(child.name.data(), text, length) == 0)
            return &child.entry;
    }
    return nullptr;
}

void Keep(nAutoPtr<nMetaTag>& slot, const nMetaTag& tag)
{
    // Stores a copy of the tag and replaces any copy kept earlier.
    slot = tag.Clone();
}

} // namespace

bool nManagedForm::RootMatches(const nMetaTag* tag, const char* const* roots)
{
    // The loop stops at the list's null end, and a null tag matches no root.
    for (; tag && *roots; ++roots)
    {
        if (tag->GetName() == *roots)
            return true;
    }
    return false;
}

void nManagedForm::ReportRootMismatch(const nMetaTag* tag, const char* message)
{
    Bv::Log::Error() << message << " (" << (tag ? tag->GetName().GetText() : "") << ").\n";
}

bool nManagedForm::Read(nMItem& item, const nMetaTag* tag)
{
    if (!nItemForm::CheckRoot(tag, "MItem", "Could not parse managed item, incorrect root tag"))
        return false;
    // These are cleared first so that nothing from an earlier read survives. A tag with no UId
    // then fails the uid check at the end.
    item.ClearRecordedLocation();
    item.SetUid(-1);
    // Drops any scripted-object tag kept by an earlier read.
    m_scriptedObject = nullptr;
    for (const nMetaTag* child : tag->GetChildren())
    {
        if (!child)
            continue;
        const ChildEntry* entry = FindChild(child->GetName());
        // An unknown name falls into the Ignored branch with a null entry, and that branch reports
        // it.
        switch (entry ? entry->kind : ChildKind::Ignored)
        {
        case ChildKind::Flag:
            // Flags are only ever added. A flag absent from the tag keeps its current value, so
            // Active, which is set by default, stays set.
            item.SetFlags(entry->flag);
            break;
        case ChildKind::Ignored:
            if (!entry)
                nItemForm::ReportUnknown(*child, "MItem");
            break;
        case ChildKind::Id:
        {
            const char* text = nItemForm::ReadText(*child);
            item.SetName(nString(text ? text : ""));
            break;
        }
        case ChildKind::UId:
        {
            // A failed parse leaves the uid at the reset value of -1.
            int uid = item.GetUid();
            if (nItemForm::ReadInt(*child, uid))
                item.SetUid(uid);
            break;
        }
        case ChildKind::InitialMatrix:
        {
            nMatrix4 location;
            if (nItemForm::ReadMatrix(*child, location))
                item.SetRecordedLocation(location);
            break;
        }
        case ChildKind::Priority:
        {
            float priority = item.GetPriority();
            if (nItemForm::ReadFloat(*child, priority))
                item.SetPriority(priority);
            break;
        }
        case ChildKind::MotionPlayer:
            item.GetMotionPlayer()->FromMetaTag(*child);
            break;
        case ChildKind::PhysicItem:
            item.GetPhysicDesc().FromMetaTag(child);
            break;
        case ChildKind::ScriptedObject:
            // When the item has no scripted object yet, the tag is kept so Write can put it back.
            if (nScriptedObject* scripted = item.GetScriptedObject())
                scripted->FromMetaTag(*child);
            else
                Keep(m_scriptedObject, *child);
            break;
        }
    }
    // -1 is the reset value, so a missing or unreadable UId fails the whole read, and so does a
    // UId of -1 in the file.
    if (item.GetUid() == -1)
    {
        Bv::Log::Error() << "Managed item '" << item.GetName() << "' Uid is invalid.\n";
        return false;
    }
    return true;
}

nMetaTag* nManagedForm::Write(nMItem& item) const
{
    nMetaTag* tag = new (std::nothrow) nMetaTag("MItem");
    if (!tag)
    {
        Bv::Log::Error() << "Could not create root tag to serialize.\n";
        return nullptr;
    }
    const char* name = item.GetName().GetText();
    tag->AddChild("Id", name ? name : "");
    tag->AddChild("UId", int(item.GetUid()));
    // Flags are written in table order: Billboard, SolveOverlap, Ghost, TriggerDetected, Active,
    // Helper, Static.
    for (int i = 0; i < kWrittenFlags; ++i)
    {
        if (item.HasFlag(kManagedFlags[i].flag))
            tag->AddChild(kManagedFlags[i].name);
    }
    if (item.IsLocationRecorded())
        nItemForm::Attach(tag, nMatrix4::ToMetaTag("InitialMatrix", item.GetRecordedLocation()));
    tag->AddChild("Priority", item.GetPriority());
    nItemForm::Attach(tag, item.GetMotionPlayer()->ToMetaTag());
    // A live scripted object is written; otherwise the tag kept by Read is copied out, so an item
    // read without scripts still keeps its section.
    if (nScriptedObject* scripted = item.GetScriptedObject())
        nItemForm::Attach(tag, scripted->ToMetaTag());
    else if (m_scriptedObject)
        nItemForm::Attach(tag, m_scriptedObject->Clone());
    nItemForm::Attach(tag, item.GetPhysicDesc().ToMetaTag());
    return tag;
}

nMetaTag* nManagedForm::WriteKind(nMItem& item, const char* root, const char* message) const
{
    nMetaTag* tag = new (std::nothrow) nMetaTag(root);
    if (!tag)
    {
        Bv::Log::Error() << message;
        return nullptr;
    }
    // The kind's root holds the MItem tag first, and the kind then attaches its own child after
    // it.
    nItemForm::Attach(tag, Write(item));
    return tag;
}
