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
    // Only items of the object's own scene (or, outside any scene, items
    // outside any): its scene clears the bones of its skins as their items
    // leave, and no other scene does.
    bool SetSkinBone(uint32_t index, nItem* bone) override;
    // A static object's box lives in the scene's static culling structure,
    // which is rebuilt for the new geometry.
    void SetGeometry(nRenderGeometry* geometry) override;
    bool FromMetaTag(const nMetaTag* tag) override;
    nMetaTag* ToMetaTag() override;

    using nMItem::Update;
    using nObject::Update;

private:
    nManagedForm m_form;
};
