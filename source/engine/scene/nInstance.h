#pragma once

#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nManagedForm.h"

// A placed copy of another scene file's content: the items loaded from its
// template form a group held under this item.
class nInstance : public nMItem, public nItem
{
public:
    nInstance();

    nItem* GetItem() override { return static_cast<nItem*>(this); }
    nGroup* GetInstancedGroup() override { return m_group.Get(); }
    void SetInstancedGroup(nGroup* group) override { m_group = group; }

    // Render set-up of every member of the instanced group.
    void RenderSetup(nResourceFactories* factories) override;
    // The union of the bounds of the group's objects; unchanged without any.
    void GetMinMax(nMinMax& out) override;

    const nString& GetTemplate() const override { return m_template; }
    void SetTemplate(const char* path) { m_template = path; }
    bool GetDoNotParent() const override { return m_doNotParent; }
    void SetDoNotParent(bool doNotParent) { m_doNotParent = doNotParent; }

    bool FromMetaTag(const nMetaTag* tag) override;
    nMetaTag* ToMetaTag() override;

    using nItem::Update;
    using nMItem::Update;

private:
    nString m_template;
    bool m_doNotParent = false;
    nSharedPtr<nGroup> m_group;
    nManagedForm m_form;
};
