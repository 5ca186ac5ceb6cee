/*
 * Delegates an item's render setup and bounds to its group, m_group, and reads and writes the
 * "Instance" form. That form holds the shared item fields plus a template path and a DoNotParent
 * flag. Reading goes through m_form's ReadKind with a callback that handles each child tag.
 * Writing starts from WriteKind and appends the children.
 */
#include "scene/nInstance.h"

#include "core/nMetaTag.h"
#include "scene/nItemForm.h"

namespace {

const char* const kInstanceRoots[] = {"Instance", nullptr};

} // namespace

nInstance::nInstance()
{
    SetItemType(ItemTypeInstance);
    nItem::SetOwner(this);
}

void nInstance::RenderSetup(nResourceFactories* factories)
{
    if (m_group.Get())
        m_group->RenderSetup(factories);
}

void nInstance::GetMinMax(nMinMax& out)
{
    if (!m_group.Get())
        return;
    // Only members of type ItemTypeObject with an item part count. The first box seeds out and
    // later boxes merge into it, so when none qualifies out is left untouched.
    bool first = true;
    for (auto* node = m_group->GetMembers().GetHead(); node; node = node->next)
    {
        nMItem* member = node->value;
        nItem* part = member && member->GetItemType() == ItemTypeObject ? member->GetItem() : nullptr;
        if (!part)
            continue;
        nMinMax box;
        part->GetMinMax(box);
        if (first)
            out = box;
        else
            out.Merge(box);
        first = false;
    }
}

bool nInstance::FromMetaTag(const nMetaTag* tag)
{
    // Reset first, so a tag without DoNotParent yields false. m_template is not reset, so a tag
    // without Template keeps the current one.
    m_doNotParent = false;
    return m_form.ReadKind(*this, tag, kInstanceRoots, "Could not parse instance, incorrect root tag", "Instance",
                           [this](const nMetaTag& child) {
                               const nString& name = child.GetName();
                               // A failed Item child makes the read fail; unrecognised names go
                               // back to the form as ChildUnknown.
                               if (name == "Item")
                                   return nItemForm::Read(*this, &child) ? nManagedForm::ChildRead
                                                                         : nManagedForm::ChildFailed;
                               if (name == "Template")
                               {
                                   const char* text = nItemForm::ReadText(child);
                                   // A Template child without text stores an empty string.
                                   m_template = text ? text : "";
                                   return nManagedForm::ChildRead;
                               }
                               if (name == "DoNotParent")
                               {
                                   // The child counts as read whatever ReadBool finds.
                                   nItemForm::ReadBool(child, m_doNotParent);
                                   return nManagedForm::ChildRead;
                               }
                               return nManagedForm::ChildUnknown;
                           });
}

nMetaTag* nInstance::ToMetaTag()
{
    nMetaTag* tag = m_form.WriteKind(*this, "Instance", "Could not create root tag to serialize.\n");
    if (!tag)
        return nullptr;
    nItemForm::Attach(tag, nItemForm::Write(*this));
    const char* path = m_template.GetText();
    // Template is always written, empty when unset. DoNotParent is written only when true, which
    // matches the read's default of false.
    tag->AddChild("Template", path ? path : "");
    if (m_doNotParent)
        tag->AddChild("DoNotParent", true);
    return tag;
}
