/*
 * Wraps the trigger volume as a scene member whose form holds the managed-item tag and the
 * volume's "Item" tag.
 */
#include "scene/nMTrigger.h"

#include "scene/nItemForm.h"

namespace {

// A "Trigger" root is accepted on reading as well, but ToMetaTag always writes "MTrigger".
const char* const kMTriggerRoots[] = {"MTrigger", "Trigger", nullptr};

} // namespace

// The proxy keeps this item as the managed trigger whose enter and exit events it raises.
nMTrigger::nMTrigger() : nMTriggerProxy(this)
{
    SetItemType(ItemTypeTrigger);
    nMTriggerProxy::SetOwner(this);
}

bool nMTrigger::FromMetaTag(const nMetaTag* tag)
{
    return m_form.ReadKind(*this, tag, kMTriggerRoots, "Could not parse trigger, incorrect root tag", "Trigger",
                           [this](const nMetaTag& child) {
                               if (!(child.GetName() == "Item"))
                                   return nManagedForm::ChildUnknown;
                               return nItemForm::Read(*this, &child) ? nManagedForm::ChildRead
                                                                     : nManagedForm::ChildFailed;
                           });
}

nMetaTag* nMTrigger::ToMetaTag()
{
    nMetaTag* tag = m_form.WriteKind(*this, "MTrigger", "Could not create root tag to serialize.\n");
    nItemForm::Attach(tag, nItemForm::Write(*this));
    return tag;
}
