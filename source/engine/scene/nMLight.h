#pragma once

#include "scene/nLight.h"
#include "scene/nMItem.h"
#include "scene/nManagedForm.h"

// The light as a scene member: ranked before the other kinds (priority 1),
// and inactive while it gives next to no light.
class nMLight : public nMItem, public nLight
{
public:
    nMLight();

    nItem* GetItem() override { return static_cast<nLight*>(this); }
    // False while both intensities are at 0.01 or below, whatever the flag.
    bool IsActive() override;
    bool FromMetaTag(const nMetaTag* tag) override;
    nMetaTag* ToMetaTag() override;

    using nLight::Update;
    using nMItem::Update;
    using nLight::GetPriority;

private:
    nManagedForm m_form;
};
