#pragma once

#include "scene/nCamera.h"
#include "scene/nMItem.h"
#include "scene/nManagedForm.h"

// The camera as a scene member.
class nMCamera : public nMItem, public nCamera
{
public:
    nMCamera();

    nItem* GetItem() override { return static_cast<nCamera*>(this); }
    // The "MCamera" form.
    bool FromMetaTag(const nMetaTag* tag) override;
    nMetaTag* ToMetaTag() override;

    using nCamera::Update;
    using nMItem::Update;

private:
    nManagedForm m_form;
};
