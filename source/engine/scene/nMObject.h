#pragma once

#include "scene/nMItem.h"
#include "scene/nManagedForm.h"
#include "scene/nObject.h"

// The mesh object as a scene member: its drawable side is active as the
// managed item is, and the scene drives its skin.
class nMObject : public nMItem, public nObject
{
public:
    nMObject();

    nItem* GetItem() override { return static_cast<nObject*>(this); }
    nRenderable* GetRenderable() override { return static_cast<nRenderable*>(this); }
    // Both the managed item's and the drawable's question.
    bool IsActive() override { return nMItem::IsActive(); }
    bool GetGeometryBounds(nMinMax& out) override;
    void UpdateSkin() override { nObject::UpdateSkin(); }
    void ClearSkinBone(nItem* bone) override { nObject::ClearSkinBone(bone); }
    bool IsSkinned() const override { return GetSkin() != nullptr; }
    bool AllocateSkin(uint32_t count) override;
    bool FromMetaTag(const nMetaTag* tag) override;
    nMetaTag* ToMetaTag() override;

    using nMItem::Update;
    using nObject::Update;

private:
    nManagedForm m_form;
};
