#pragma once
// The automation source that plays one motion.

#include "core/nSharedPtr.h"
#include "scene/nAutomationSource.h"
#include "scene/nMotion.h"

class nAutomationSourceGroup;

class nMotionAutomationSource : public nAutomationSource
{
public:
    // Joins group (when given and not already in it), which then holds a
    // reference on the source.
    nMotionAutomationSource(nMotion* motion, nAutomationSourceGroup* group);
    ~nMotionAutomationSource() override;

    void Update(float dt) override;
    void Apply(nMotionPlayer* player) override;
    bool GetRotation(nQuaternion& q) override;
    void SetLoopMode(nCurveLoopMode mode) override { loopMode = mode; }
    void SetLoop(float start, float end) override
    {
        loopStart = start;
        loopEnd = end;
    }
    bool IsDone() override;

    nMotion* GetMotion() const { return m_motion.Get(); }

    nCurveLoopMode loopMode = nCurveLoopMode::Constant;
    float loopStart = nCurve::kRangeStart;
    float loopEnd = nCurve::kRangeEnd;

private:
    // Held: scripts keep sources after the item that played them is gone.
    nSharedPtr<nMotion> m_motion;
};
