#pragma once

#include "scene/nMItem.h"
#include "scene/nMTriggerProxy.h"
#include "scene/nManagedForm.h"

// The trigger box as a scene member; its volume raises the enter and exit
// events.
class nMTrigger : public nMItem, public nMTriggerProxy
{
public:
    nMTrigger();

    nItem* GetItem() override { return static_cast<nMTriggerProxy*>(this); }
    nTrigger* GetTrigger() override { return this; }
    bool FromMetaTag(const nMetaTag* tag) override;
    nMetaTag* ToMetaTag() override;

    using nMItem::Update;
    using nMTriggerProxy::Update;

private:
    nManagedForm m_form;
};
