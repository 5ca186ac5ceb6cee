#include "scene/nManagedForm.h"

#include <cstring>
#include <new>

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
constexpr int kWrittenFlags = 7;

const char* const kIgnored[] = {"ScriptLogicFq", "TauItem",  "GColItem",         "ScriptUnit",
                                "Proxy",         "ProxyScene", "ProxyGroup", "ProxyFlag", "ProxyRootParamTo"};

void Keep(nAutoPtr<nMetaTag>& slot, const nMetaTag& tag)
{
    slot = tag.Clone();
}

} // namespace

bool nManagedForm::RootMatches(const nMetaTag* tag, const char* const* roots)
{
    for (; tag && *roots; ++roots)
    {
        if (tag->GetName() == *roots)
            return true;
    }
    return false;
}

void nManagedForm::ReportRootMismatch(const nMetaTag* tag, const char* message)
{
    Bv::Log::Out() << message << " (" << (tag ? tag->GetName().GetText() : "") << ").\n";
}

bool nManagedForm::Read(nMItem& item, const nMetaTag* tag)
{
    if (!nItemForm::CheckRoot(tag, "MItem", "[!] Could not parse managed item, incorrect root tag"))
        return false;
    item.ClearRecordedLocation();
    item.SetUid(-1);
    m_scriptedObject = nullptr;
    for (const nMetaTag* child : tag->GetChildren())
    {
        if (!child)
            continue;
        const nString& name = child->GetName();
        bool known = false;
        for (const FlagName& entry : kManagedFlags)
        {
            if (name == entry.name)
            {
                item.SetFlags(entry.flag);
                known = true;
            }
        }
        for (const char* ignored : kIgnored)
            known = known || name == ignored;
        if (known)
            continue;
        if (name == "Id")
        {
            const char* text = nItemForm::ReadText(*child);
            item.SetName(nString(text ? text : ""));
        }
        else if (name == "UId")
        {
            int uid = item.GetUid();
            if (nItemForm::ReadInt(*child, uid))
                item.SetUid(uid);
        }
        else if (name == "InitialMatrix")
        {
            nMatrix4 location;
            if (nItemForm::ReadMatrix(*child, location))
                item.SetRecordedLocation(location);
        }
        else if (name == "Priority")
        {
            float priority = item.GetPriority();
            if (nItemForm::ReadFloat(*child, priority))
                item.SetPriority(priority);
        }
        else if (name == "MotionPlayer")
        {
            item.GetMotionPlayer()->FromMetaTag(*child);
        }
        else if (name == "PhysicItem")
        {
            item.GetPhysicDesc().FromMetaTag(child);
        }
        else if (name == "ScriptedObject")
        {
            if (nScriptedObject* scripted = item.GetScriptedObject())
                scripted->FromMetaTag(*child);
            else
                Keep(m_scriptedObject, *child);
        }
        else
        {
            nItemForm::ReportUnknown(*child, "MItem");
        }
    }
    if (item.GetUid() == -1)
    {
        Bv::Log::Out() << "[!] Managed item '" << item.GetName() << "' Uid is invalid.\n";
        return false;
    }
    return true;
}

nMetaTag* nManagedForm::Write(nMItem& item) const
{
    nMetaTag* tag = new (std::nothrow) nMetaTag("MItem");
    if (!tag)
    {
        Bv::Log::Out() << "[!] Could not create root tag to serialize.\n";
        return nullptr;
    }
    const char* name = item.GetName().GetText();
    tag->AddChild("Id", name ? name : "");
    tag->AddChild("UId", int(item.GetUid()));
    for (int i = 0; i < kWrittenFlags; ++i)
    {
        if (item.HasFlag(kManagedFlags[i].flag))
            tag->AddChild(kManagedFlags[i].name);
    }
    if (item.IsLocationRecorded())
        nItemForm::Attach(tag, nMatrix4::ToMetaTag("InitialMatrix", item.GetRecordedLocation()));
    tag->AddChild("Priority", item.GetPriority());
    nItemForm::Attach(tag, item.GetMotionPlayer()->ToMetaTag());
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
        Bv::Log::Out() << message;
        return nullptr;
    }
    nItemForm::Attach(tag, Write(item));
    return tag;
}
