#pragma once

#include "scene/nMItem.h"
#include "scene/nManagedForm.h"
#include "scene/nTerrain.h"

// The terrain as a scene member; the scene queues its drawable side itself.
class nMTerrain : public nMItem, public nTerrain
{
public:
    nMTerrain();

    nItem* GetItem() override { return static_cast<nTerrain*>(this); }
    nRenderable* GetRenderable() override { return static_cast<nRenderable*>(this); }
    // Both the managed item's and the drawable's question.
    bool IsActive() override { return nMItem::IsActive(); }
    // Heightfield shapes of the body's description take the terrain's own
    // samples first (render set-up has loaded them by then).
    void Setup(nPhysicWorld* world) override;
    // The "MTerrain" form.
    bool FromMetaTag(const nMetaTag* tag) override;
    nMetaTag* ToMetaTag() override;

    using nMItem::Update;
    using nTerrain::Update;

private:
    nManagedForm m_form;
};
