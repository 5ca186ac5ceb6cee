#pragma once
// What the renderer needs of the item it views the scene from. Items live in
// the scene library, above the renderer, so they reach it through this
// interface; the camera item implements it.

#include "core/nFrustum.h"
#include "core/nMatrix4.h"
#include "core/nVector.h"

class nRegistry;

class nIViewItem
{
public:
    virtual ~nIViewItem() = default;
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
};
