#include "core/nMinMax.h"

#include <algorithm>

bool nMinMax::Contains(const nVector& p) const
{
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

void nMinMax::Merge(const nMinMax& other)
{
    min = nVector(std::min(min.x, other.min.x), std::min(min.y, other.min.y), std::min(min.z, other.min.z));
    max = nVector(std::max(max.x, other.max.x), std::max(max.y, other.max.y), std::max(max.z, other.max.z));
}

void nMinMax::Merge(const nVector& p)
{
    Merge(nMinMax(p, p));
}

void nMinMax::GetCorners(nVector c[8]) const
{
    c[0] = nVector(min.x, min.y, min.z);
    c[1] = nVector(max.x, min.y, min.z);
    c[2] = nVector(max.x, max.y, min.z);
    c[3] = nVector(min.x, max.y, min.z);
    c[4] = nVector(min.x, min.y, max.z);
    c[5] = nVector(max.x, min.y, max.z);
    c[6] = nVector(max.x, max.y, max.z);
    c[7] = nVector(min.x, max.y, max.z);
}

unsigned nMinMax::Outcode(const nMinMax& box, const nVector& p)
{
    unsigned code = 0;
    if (p.x > box.max.x)
        code |= 1;
    else if (p.x < box.min.x)
        code |= 2;
    if (p.y > box.max.y)
        code |= 4;
    else if (p.y < box.min.y)
        code |= 8;
    if (p.z > box.max.z)
        code |= 32;
    else if (p.z < box.min.z)
        code |= 16;
    return code;
}

namespace {

// Face planes in the order they are tried: x, then y, then z; max side
// first within an axis (a point lies beyond at most one side of each axis).
struct Face
{
    unsigned bit;
    int axis;
    bool maxSide;
};
constexpr Face kFaces[6] = {{1, 0, true}, {2, 0, false}, {4, 1, true}, {8, 1, false}, {32, 2, true}, {16, 2, false}};

bool InsideOtherAxes(const nMinMax& box, const nVector& p, int axis)
{
    for (int a = 0; a < 3; ++a)
        if (a != axis && (p[a] < box.min[a] || p[a] > box.max[a]))
            return false;
    return true;
}

} // namespace

bool nMinMax::ClipPoint(const nMinMax& box, const nVector& point, const nVector& direction, nVector& out)
{
    const unsigned code = Outcode(box, point);
    if (code == 0)
    {
        out = point;
        return true;
    }
    // Beyond a face and not moving back towards it (a zero direction on
    // either side included, so the projection never divides by zero).
    for (const Face& f : kFaces)
        if ((code & f.bit) && (f.maxSide ? direction[f.axis] >= 0.0f : direction[f.axis] <= 0.0f))
            return false;
    for (const Face& f : kFaces)
    {
        if (!(code & f.bit))
            continue;
        const float plane = f.maxSide ? box.max[f.axis] : box.min[f.axis];
        const float t = (plane - point[f.axis]) / direction[f.axis];
        nVector q = point + direction * t;
        q[f.axis] = plane;
        if (InsideOtherAxes(box, q, f.axis))
        {
            out = q;
            return true;
        }
    }
    return false;
}

bool nMinMax::ClipSegment(const nMinMax& box, const nVector& start, const nVector& end, nVector& out)
{
    const unsigned codeStart = Outcode(box, start);
    if (codeStart == 0)
    {
        out = start;
        return true;
    }
    const unsigned codeEnd = Outcode(box, end);
    if (codeEnd == 0)
    {
        out = end;
        return true;
    }
    if (codeStart & codeEnd)
        return false;
    const nVector d = end - start;
    for (const Face& f : kFaces)
    {
        if (!(codeStart & f.bit))
            continue;
        // The start lies beyond this face and the end does not, so the
        // segment crosses the plane: d[axis] is not zero here.
        const float plane = f.maxSide ? box.max[f.axis] : box.min[f.axis];
        const float t = (plane - start[f.axis]) / d[f.axis];
        nVector q = start + d * t;
        q[f.axis] = plane;
        if (InsideOtherAxes(box, q, f.axis))
        {
            out = q;
            return true;
        }
    }
    return false;
}
