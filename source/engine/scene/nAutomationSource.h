#pragma once
// A weighted, fading player with its own clock: the kinds play something
// (a motion) into an item's properties through its motion player.

#include "core/nQuaternion.h"
#include "core/nSharedObject.h"
#include "core/nVector.h"
#include "scene/nCurve.h"

class nMotionPlayer;

class nAutomationSource : public nSharedObject
{
public:
    nAutomationSource() = default;
    ~nAutomationSource() override = default;

    // Advances the fade and the clock.
    virtual void Update(float dt) = 0;
    // Blends the source's property values into the player's provider.
    virtual void Apply(nMotionPlayer* player) = 0;
    // q comes in as the current rotation and leaves as the source's own;
    // false when the source drives no rotation.
    virtual bool GetRotation(nQuaternion& q) = 0;
    virtual void SetLoopMode(nCurveLoopMode) {}
    virtual void SetLoop(float, float) {}
    virtual bool IsDone() { return false; }

    // Fades to 0 over time and marks the source for removal; a source
    // already stopping keeps its fade.
    void Stop(float time);
    // Fades to max(weight, 0) over time; a NaN weight counts as 0.
    void SetWeight(float weight, float time);
    // Fades to 1 over time (how a player starts a source).
    void FadeIn(float time);
    bool IsStopped() const { return stopping && weight == 0.0f; }
    // The weight the blend uses: a NaN weight contributes nothing.
    float GetBlendWeight() const { return weight == weight ? weight : 0.0f; }

    nVector previousPosition{0.0f, 0.0f, 0.0f, 1.0f};
    nVector previousRotation{0.0f, 0.0f, 0.0f, 1.0f};
    nQuaternion previousQuaternion;
    float weight = 0.0f;
    float targetWeight = 1.0f;
    float weightSpeed = 0.0f; // per second; 0 when no fade runs
    bool stopping = false;
    float clock = 0.0f;
    float clockScale = 1.0f;
    bool relative = false;

protected:
    // Moves the weight towards its target, stopping on it.
    void AdvanceWeight(float dt);
    // Starts a fade to target over time (at once when time is not positive).
    void FadeTo(float target, float time);
};
