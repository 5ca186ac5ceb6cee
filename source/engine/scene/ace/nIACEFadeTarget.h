#pragma once

// What the user-interface command set moves on a 2D scene: its fade over
// the whole frame.
class nIACEFadeTarget
{
public:
    virtual ~nIACEFadeTarget() = default;

    // 0 clear to 1 fully faded.
    virtual float GetACEGlobalFade() const = 0;
    virtual void SetACEGlobalFade(float fade) = 0;
};
