/*
 * Plays one motion as an automation source: Update advances a clock, and Apply evaluates every
 * channel at that clock and blends the result into the player. GetRotation supplies the rotation
 * when the motion has quaternion keys, and Apply then skips the rotation channels. In relative
 * playing, the last evaluated position, rotation and quaternion are remembered, so only the change
 * since the previous frame is added to the provider's current values.
 */
#include "scene/nMotionAutomationSource.h"

#include "scene/nAutomationSourceGroup.h"
#include "scene/nMotionPlayer.h"

// The previous values start at the motion's state at loopStart, so the first relative frame adds
// only the movement since the start, not the absolute starting pose. Without channels,
// GetTimeRange returns false and the loop bounds keep their defaults.
nMotionAutomationSource::nMotionAutomationSource(nMotion* motion, nAutomationSourceGroup* group) : m_motion(motion)
{
    if (motion)
    {
        loopMode = motion->GetLoopMode();
        motion->GetTimeRange(loopStart, loopEnd);
        float position[3] = {0.0f, 0.0f, 0.0f};
        motion->EvaluatePosition(loopStart, position, loopMode);
        previousPosition = nVector(position[0], position[1], position[2]);
        if (motion->HasQuaternionKeys())
        {
            previousQuaternion = motion->GetQuaternionChannel().Evaluate(loopMode, loopStart);
        }
        else
        {
            float rotation[3] = {0.0f, 0.0f, 0.0f};
            motion->EvaluateRotation(loopStart, rotation, loopMode);
            previousRotation = nVector(rotation[0], rotation[1], rotation[2]);
        }
    }
    if (group && !group->Find(this))
        group->InsertAfter(this, nullptr);
}

nMotionAutomationSource::~nMotionAutomationSource() = default;

void nMotionAutomationSource::Update(float dt)
{
    AdvanceWeight(dt);
    clock += clockScale * dt;
}

// Looping modes never finish. Other modes are done once the clock passes loopEnd when clockScale
// is positive, or falls below loopStart when it is zero or negative.
bool nMotionAutomationSource::IsDone()
{
    if (!m_motion)
        return true;
    switch (loopMode)
    {
    case nCurveLoopMode::Repeat:
    case nCurveLoopMode::Oscillate:
    case nCurveLoopMode::OffsetRepeat: return false;
    default: return clockScale > 0.0f ? clock > loopEnd : clock < loopStart;
    }
}

void nMotionAutomationSource::Apply(nMotionPlayer* player)
{
    if (!m_motion || !player)
        return;
    nIAutomatedPropertyProvider* provider = player->GetPropertyProvider();
    const bool quaternions = m_motion->HasQuaternionKeys();
    for (uint32_t i = 0; i < m_motion->GetChannelCount(); ++i)
    {
        const nMotionChannel& channel = *m_motion->GetChannel(i);
        const int32_t id = int32_t(channel.GetId());
        const bool position = id >= int32_t(nChannelId::PositionX) && id <= int32_t(nChannelId::PositionZ);
        const bool rotation = id >= int32_t(nChannelId::RotationX) && id <= int32_t(nChannelId::RotationZ);
        // Channels without knots are skipped, and so are rotation channels when quaternion keys
        // drive the rotation through GetRotation.
        if (channel.GetKnotCount() == 0 || (rotation && quaternions))
            continue;
        float value = channel.Evaluate(clock, loopMode, loopStart, loopEnd);
        if (position || rotation)
        {
            // The id minus the first id of its group indexes the component; e.g. PositionY (2)
            // uses previousPosition[1].
            float& previous = position ? previousPosition[id - int32_t(nChannelId::PositionX)]
                                       : previousRotation[id - int32_t(nChannelId::RotationX)];
            const float raw = value;
            float current = 0.0f;
            // Relative playing adds the change since the last frame.
            if (relative && provider && provider->GetProperty(id, current))
                value = current + value - previous;
            previous = raw;
        }
        player->BlendProperty(id, value, GetBlendWeight());
    }
}

bool nMotionAutomationSource::GetRotation(nQuaternion& q)
{
    if (!m_motion || !m_motion->HasQuaternionKeys())
        return false;
    const nQuaternion now = m_motion->GetQuaternionChannel().Evaluate(loopMode, clock, loopStart, loopEnd);
    // The change since the last frame, now times the inverse of previous, is applied on top of the
    // rotation passed in.
    if (relative)
        q = nQuaternion::Multiply(nQuaternion::Multiply(now, nQuaternion::Inverse(previousQuaternion)), q);
    else
        q = now;
    previousQuaternion = now;
    return true;
}
