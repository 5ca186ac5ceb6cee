/*
 * Builds oriented boxes from axis-aligned boxes or from an explicit centre, size and axes, moves
 * them by a matrix, and derives their enclosing axis-aligned box.
 */
#include "core/nOBB.h"

#include <cmath>

void nOBB::FromMinMax(const nMinMax& box)
{
    position = (box.min + box.max) * 0.5f;
    size = box.max - box.min;
    rotation = nMatrix3();
}

void nOBB::Set(const nVector& centre, const nVector& extent, const nMatrix3* axes)
{
    position = centre;
    size = extent;
    rotation = axes ? *axes : nMatrix3();
}

void nOBB::Transform(const nMatrix4& m)
{
    position = nMatrix4::TransformPoint(m, position);
    rotation = nMatrix3::FromMatrix4(m) * rotation;
}

nMinMax nOBB::GetMinMax() const
{
    const float h[3] = {size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
    nVector extent;
    for (int i = 0; i < 3; ++i)
    {
        float e = 0.0f;
        for (int j = 0; j < 3; ++j)
            e += std::fabs(rotation.m[3 * i + j]) * h[j];
        extent[i] = e;
    }
    extent.w = 1.0f;
    return nMinMax(position - extent, position + extent);
}
