#pragma once

#include "core/nVector.h"

// What the item command set moves on a 3D item. The scene's items implement
// it; the command set never sees the scene. Each setter leaves the item to
// rebuild what depends on the value: the local matrix for all of them but
// the opacity, the rotation matrix too for the Euler angles.
class nIACEItemTarget
{
public:
    virtual ~nIACEItemTarget() = default;

    // Local translation.
    virtual nVector GetACEPosition() const = 0;
    virtual void SetACEPosition(const nVector& position) = 0;
    // Translation column of the offset (pivot) matrix.
    virtual nVector GetACEOffset() const = 0;
    virtual void SetACEOffset(const nVector& offset) = 0;
    // Per-axis scale.
    virtual nVector GetACEScale() const = 0;
    virtual void SetACEScale(const nVector& scale) = 0;
    // Euler angles in radians.
    virtual nVector GetACERotation() const = 0;
    virtual void SetACERotation(const nVector& angles) = 0;
    // Opacity, 0 to 1.
    virtual float GetACEOpacity() const = 0;
    virtual void SetACEOpacity(float opacity) = 0;
};
