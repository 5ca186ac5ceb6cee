#pragma once

#include "core/nMatrix4.h"
#include "core/nVector.h"

// Plane through point with normal (not necessarily unit length); d keeps
// -(normal . point), so normal . p + d is the signed distance scaled by the
// normal's length.
struct nPlane
{
    float d = 0.0f;
    nVector point = nVector(0.0f, 0.0f, 0.0f, 1.0f);
    nVector normal = nVector(0.0f, 0.0f, 0.0f, 1.0f);

    // With m: point = m * point (m's translation when point is null) and
    // normal = upper 3x3 of m * normal. Without m: taken as they are (a null
    // point is the origin).
    void Set(const nVector* atPoint, const nVector& withNormal, const nMatrix4* m = nullptr);
    // normal = (b - a) x (c - a), point a, then Set.
    void FromTriangle(const nVector& a, const nVector& b, const nVector& c, const nMatrix4* m = nullptr);
};

inline float PlaneDistance(const nPlane& plane, const nVector& p)
{
    return nVector::Dot(plane.normal, p) + plane.d;
}
