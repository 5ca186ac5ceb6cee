#pragma once
// The sources started by one "set motion" request, controlled as one by
// scripts. Every operation applies to each source in list order.

#include "core/nSharedList.h"
#include "core/nSharedObject.h"
#include "scene/nAutomationSource.h"

class nAutomationSourceGroup : public nSharedObject, public nSharedList<nAutomationSource*>
{
public:
    void Stop(float time);
    void SetWeight(float weight, float time);
    void SetClock(float clock);
    void SetClockScale(float scale);
    void SetRelative(bool relative);
    void SetLoop(float start, float end);
    void SetLoopMode(nCurveLoopMode mode);
    // Every source done; true for an empty group.
    bool IsDone() const;
};
