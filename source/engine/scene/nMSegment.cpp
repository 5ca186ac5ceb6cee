/*
 * Computes the segment's axis-aligned box and projects points onto the segment.
 */
#include "scene/nMSegment.h"

#include <algorithm>

void nMSegment::ComputeBounds(nVector& min, nVector& max)
{
    boundsMin = nVector(std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z));
    boundsMax = nVector(std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z));
    min = boundsMin;
    max = boundsMax;
}

float nMSegment::Project(const nVector& point) const
{
    const nVector d = end - start;
    const float length = nVector::Dot(d, d);
    // This is the squared length, so zero or NaN returns 0. Example: ends (0,0,0) and (2,0,0) with
    // point (1,5,0) give 2/4 = 0.5, and point (3,0,0) gives 1.5, clamped to 1.
    if (!(length > 0.0f))
        return 0.0f;
    return std::clamp(nVector::Dot(d, point - start) / length, 0.0f, 1.0f);
}
