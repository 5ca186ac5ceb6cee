#pragma once
// One straight piece of a motion's position path, between two consecutive
// knots, with the motion times of its ends.

#include "core/nSharedObject.h"
#include "core/nVector.h"

class nMSegment : public nSharedObject
{
public:
    nMSegment() = default;
    nMSegment(const nVector& start, const nVector& end, float startTime, float endTime)
        : start(start), end(end), startTime(startTime), endTime(endTime)
    {
    }

    // Per axis the smaller and the larger end coordinate; kept in the
    // segment and returned.
    void ComputeBounds(nVector& min, nVector& max);
    // The nearest point of the segment to point, as the fraction s along it
    // (0 at the start). A segment without length is its start point.
    float Project(const nVector& point) const;
    nVector PointAt(float s) const { return start + (end - start) * s; }
    float TimeAt(float s) const { return startTime + (endTime - startTime) * s; }

    nVector start;
    nVector end;
    float startTime = 0.0f;
    float endTime = 0.0f;
    nVector boundsMin;
    nVector boundsMax;
};
