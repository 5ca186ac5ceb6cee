#pragma once

#include "core/tVector2.h"

// What the user-interface command set moves on a sprite or a window.
class nIACESpriteTarget
{
public:
    virtual ~nIACESpriteTarget() = default;

    // Opacity, 0 to 1.
    virtual float GetACEOpacity() const = 0;
    virtual void SetACEOpacity(float opacity) = 0;
    // Position and scale in the 2D scene's virtual space.
    virtual tVector2<float> GetACEPosition() const = 0;
    virtual void SetACEPosition(const tVector2<float>& position) = 0;
    virtual tVector2<float> GetACEScale() const = 0;
    virtual void SetACEScale(const tVector2<float>& scale) = 0;
    // Angle in radians.
    virtual float GetACEAngle() const = 0;
    virtual void SetACEAngle(float angle) = 0;
    virtual void SetACEVisible(bool visible) = 0;
};
