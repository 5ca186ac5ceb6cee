#pragma once
// Holds the scene's dynamic renderables and lets each cull itself.

#include "core/nArrayList.h"
#include "video/nRenderable.h"

class nSimpleCullingSystem : public nRenderable
{
public:
    nSimpleCullingSystem() = default;
    ~nSimpleCullingSystem() override = default;
    nSimpleCullingSystem(const nSimpleCullingSystem&) = delete;
    nSimpleCullingSystem& operator=(const nSimpleCullingSystem&) = delete;

    // Borrowed: the scene owns its renderables.
    bool AddRenderable(nRenderable* renderable) { return renderables.Insert(renderable, renderables.GetCount()); }
    bool RemoveRenderable(nRenderable* renderable) { return renderables.RemoveValue(renderable); }
    uint32_t GetCount() const { return renderables.GetCount(); }

    // The union of every renderable's box; untouched with none.
    void GetBounds(nMinMax& out) override;
    // Every active renderable submits itself with the same arguments.
    int Submit(nIViewItem* camera, nIViewItem* viewItem, nPrimitiveStack& stack, bool shadowPass, bool cull) override;

private:
    nArrayList<nRenderable*> renderables; // borrowed: the scene takes each out before it goes
};
