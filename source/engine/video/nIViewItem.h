#pragma once
// What the renderer needs of the item it views the scene from. Items live in
// the scene library, above the renderer, so they reach it through this
// interface; the camera item implements it.

#include "core/nFrustum.h"
#include "core/nMatrix4.h"
#include "core/nVector.h"

class nRegistry;
class nRenderer;

class nIViewItem
{
public:
    nIViewItem() = default;
    // Every renderer viewing through this item forgets it, so no renderer
    // reads a camera that was deleted while it was the view item.
    virtual ~nIViewItem();
    nIViewItem(const nIViewItem&) = delete;
    nIViewItem& operator=(const nIViewItem&) = delete;

    // The item's own settings registry (read by post-processing), or null.
    virtual nRegistry* GetRegistry() = 0;
    // Brings the world matrix and its inverse up to date.
    virtual void UpdateViewMatrices() = 0;
    virtual const nMatrix4& GetWorldMatrix() const = 0;
    virtual const nMatrix4& GetInverseWorldMatrix() const = 0;
    // viewport: start x, start y, end x, end y in pixels.
    virtual void ComputeProjectionMatrix(const float viewport[4], nMatrix4& out) = 0;
    // Negative near or far distances mean the camera's own.
    virtual void ComputeFrustum(const float viewport[4], float nearDistance, float farDistance, nFrustum& out) = 0;
    // Projects a world point to normalised screen coordinates (0, 0 top left,
    // 1, 1 bottom right; w = 1); false for a point at or behind the camera.
    // A view item that cannot project answers false.
    virtual bool WorldToScreen(const float viewport[4], const nVector& point, nVector& out, bool correctAspect)
    {
        (void)viewport;
        (void)point;
        (void)out;
        (void)correctAspect;
        return false;
    }
    // Last frame's world matrix (velocity); the current one by default.
    virtual const nMatrix4& GetPreviousWorldMatrix() const { return GetWorldMatrix(); }
    virtual float GetNearDistance() const { return 0.1f; }
    virtual float GetFarDistance() const { return 1000.0f; }
    virtual float GetZoomFactor() const { return 1.0f; }
    // The frustum renderables cull against when this item is the camera, in
    // world space; null: nothing is culled.
    virtual const nFrustum* GetCullingFrustum() const { return nullptr; }

private:
    friend class nRenderer;
    // Renderers that hold this item as view item (borrowed; each removes
    // itself when it lets the item go).
    static constexpr int kMaxViewers = 4;
    nRenderer* m_viewers[kMaxViewers] = {};
};
