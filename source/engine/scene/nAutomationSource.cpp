/*
 * Moves a source's weight towards a target at a constant rate. FadeTo sets the target and a
 * per-second speed, and AdvanceWeight, called with the frame time, steps the weight and settles it
 * on the target. Stop, SetWeight and FadeIn all start their fades through FadeTo.
 */
#include "scene/nAutomationSource.h"

#include <algorithm>

void nAutomationSource::FadeTo(float target, float time)
{
    targetWeight = target;
    // NaN fails the test too: a NaN fade time applies at once.
    if (!(time > 0.0f))
    {
        weight = target;
        weightSpeed = 0.0f;
        return;
    }
    // The speed covers the whole difference in the given time: fading from 0.2 to 1 over 2 seconds
    // gives 0.4 per second.
    weightSpeed = (target - weight) / time;
}

void nAutomationSource::Stop(float time)
{
    if (stopping)
        return;
    FadeTo(0.0f, time);
    stopping = true;
}

void nAutomationSource::SetWeight(float value, float time)
{
    FadeTo(value > 0.0f ? value : 0.0f, time);
}

void nAutomationSource::FadeIn(float time)
{
    FadeTo(1.0f, time);
}

void nAutomationSource::AdvanceWeight(float dt)
{
    if (weightSpeed == 0.0f)
        return;
    weight += weightSpeed * dt;
    // A step that passes the target snaps back onto it and ends the fade; a NaN weight does the
    // same, so one bad step cannot leave the weight NaN.
    if ((weightSpeed > 0.0f && weight > targetWeight) || (weightSpeed < 0.0f && weight < targetWeight) ||
        weight != weight)
    {
        weight = targetWeight;
        weightSpeed = 0.0f;
    }
}
