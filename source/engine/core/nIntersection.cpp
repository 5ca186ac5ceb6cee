/*
 * Stateless geometry helpers: a ray against a plane, closest points on lines and segments, closest
 * parameters between two lines, and barycentric weights. Degenerate input (a parallel ray or
 * lines, a zero-length line, a flat triangle) gets a false return or a fixed fallback instead of a
 * division by zero or near zero.
 */
#include "core/nIntersection.h"

#include <cmath>

bool RayPlane(const nVector& normal, const nVector& planePoint, const nVector& origin, const nVector& direction,
              float& t)
{
    const float denom = nVector::Dot(normal, direction);
    // The negated test also rejects a NaN denominator. On false, t is left untouched.
    if (!(std::fabs(denom) > 1e-6f))
        return false;
    // t may be negative when the plane lies behind the origin. With normal (0,1,0), plane point
    // (0,5,0), origin 0 and direction (0,2,0), t = 5 / 2 = 2.5.
    t = nVector::Dot(normal, planePoint - origin) / denom;
    return true;
}

namespace {

// Parameter of the projection of p on the line b + (a - b) t; 0 when a = b.
float LineParameter(const nVector& a, const nVector& b, const nVector& p)
{
    const nVector ab = a - b;
    const float len2 = ab.LengthSquared();
    if (len2 == 0.0f)
        return 0.0f;
    // t = 1 is a and t = 0 is b. For a (2,0,0), b 0 and p (1,3,0), t = 2 / 4 = 0.5, giving
    // (1,0,0).
    return nVector::Dot(ab, p - b) / len2;
}

} // namespace

nVector ClosestPointOnLine(const nVector& a, const nVector& b, const nVector& p)
{
    return b + (a - b) * LineParameter(a, b, p);
}

nVector ClosestPointOnSegment(const nVector& a, const nVector& b, const nVector& p)
{
    float t = LineParameter(a, b, p);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return b + (a - b) * t;
}

bool ClosestPointsOnLines(const nVector& p1, const nVector& q1, const nVector& p2, const nVector& q2, float& s,
                          float& t)
{
    const nVector d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = nVector::Dot(d1, d1), e = nVector::Dot(d2, d2), b = nVector::Dot(d1, d2);
    const float c = nVector::Dot(d1, r), f = nVector::Dot(d2, r);
    const float denom = a * e - b * b;
    // denom = |d1|²|d2|² - (d1·d2)² is never negative. It nears zero for parallel lines, and the
    // absolute cutoff means very short lines count as parallel too. s and t are not clamped to the
    // segments.
    if (denom < 1e-8f)
        return false;
    s = (b * f - c * e) / denom;
    t = (a * f - b * c) / denom;
    return true;
}

bool Barycentric(const nVector& a, const nVector& b, const nVector& c, const nVector& p, float& u, float& v,
                 float& w)
{
    const nVector n = nVector::Cross(b - a, c - a);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Keep the two axes of the plane the triangle faces most.
    int i0, i1;
    // Drops the axis of the normal's largest component: a triangle facing x is solved in y and z.
    if (ax >= ay && ax >= az)
        i0 = 1, i1 = 2;
    else if (ay >= az)
        i0 = 0, i1 = 2;
    else
        i0 = 0, i1 = 1;
    const float v0x = b[i0] - a[i0], v0y = b[i1] - a[i1];
    const float v1x = c[i0] - a[i0], v1y = c[i1] - a[i1];
    const float v2x = p[i0] - a[i0], v2y = p[i1] - a[i1];
    const float det = v0x * v1y - v1x * v0y;
    if (det == 0.0f)
    {
        u = 1.0f;
        v = w = 0.0f;
        return false;
    }
    // p = a + v (b - a) + w (c - a): weights of b and c by Cramer's rule.
    v = (v2x * v1y - v1x * v2y) / det;
    w = (v0x * v2y - v2x * v0y) / det;
    u = 1.0f - v - w;
    return true;
}
