#pragma once

#include "scene/nEmitter.h"
#include "scene/nMItem.h"
#include "scene/nManagedForm.h"

// The emitter as a scene member: its particles step before the managed
// item's motions and commands, its pool is made at set-up, and the scene
// queues its drawable side itself.
class nMEmitter : public nMItem, public nEmitter
{
public:
    nMEmitter();

    nItem* GetItem() override { return static_cast<nEmitter*>(this); }
    nRenderable* GetRenderable() override { return static_cast<nRenderable*>(this); }
    // Both the managed item's and the drawable's question.
    bool IsActive() override { return nMItem::IsActive(); }
    // The particle step, then the managed item's.
    void Update(float dt) override;
    // The pool; an emitter never gets a body.
    void Setup(nPhysicWorld* world) override;
    // The "MEmitter" form.
    bool FromMetaTag(const nMetaTag* tag) override;
    nMetaTag* ToMetaTag() override;

    using nEmitter::Update;

private:
    nManagedForm m_form;
};
