/*
 * Sets a plane from a point and normal, or from a triangle, optionally through a matrix.
 */
#include "core/nPlane.h"

void nPlane::Set(const nVector* atPoint, const nVector& withNormal, const nMatrix4* m)
{
    const nVector p = atPoint ? *atPoint : nVector(0.0f, 0.0f, 0.0f, 1.0f);
    if (m)
    {
        point = nMatrix4::TransformPoint(*m, p);
        normal = nMatrix4::TransformDirection(*m, withNormal);
    }
    else
    {
        point = p;
        normal = withNormal;
    }
    // d is taken from the stored, possibly transformed values; normal (0,1,0) at point (0,2,0)
    // gives d = -2.
    d = -nVector::Dot(normal, point);
}

void nPlane::FromTriangle(const nVector& a, const nVector& b, const nVector& c, const nMatrix4* m)
{
    const nVector n = nVector::Cross(b - a, c - a);
    Set(&a, n, m);
}
