#pragma once
// Motions built from a list of points, for the path query's tests and the
// motion natives' tests alike.

#include <cstdint>
#include <vector>

#include "scene/nCurve.h"
#include "scene/nMotion.h"
#include "scene/nMotionChannel.h"

namespace zztest {

struct PathPoint
{
    float time;
    float x, y, z;
};

// A motion whose position channels hold the points as linear knots; without
// Z, only the X and Y channels.
inline void FillPath(nMotion& motion, const std::vector<PathPoint>& points, bool withZ = true)
{
    for (int axis = 0; axis < (withZ ? 3 : 2); ++axis)
    {
        nMotionChannel* channel = motion.AddChannel();
        channel->SetId(nChannelId(int32_t(nChannelId::PositionX) + axis));
        for (const PathPoint& p : points)
            channel->AppendKnot(new nCurvePoint{nKnotType::Linear, p.time, axis == 0 ? p.x : axis == 1 ? p.y : p.z});
    }
}

} // namespace zztest
