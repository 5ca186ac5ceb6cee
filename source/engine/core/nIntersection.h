#pragma once

#include "core/nVector.h"

// Geometric helpers without side effects.

// Ray origin + t * direction against the plane; false when the direction is
// (nearly) parallel to it.
bool RayPlane(const nVector& normal, const nVector& planePoint, const nVector& origin, const nVector& direction,
              float& t);
// Closest point to p on the infinite line through a and b (b when a = b).
nVector ClosestPointOnLine(const nVector& a, const nVector& b, const nVector& p);
// The same limited to the segment [a, b].
nVector ClosestPointOnSegment(const nVector& a, const nVector& b, const nVector& p);
// Parameters of the mutually closest points of p1 + s (q1 - p1) and
// p2 + t (q2 - p2); false for (nearly) parallel lines.
bool ClosestPointsOnLines(const nVector& p1, const nVector& q1, const nVector& p2, const nVector& q2, float& s,
                          float& t);
// Barycentric weights of p in triangle abc (summing to 1), computed in the
// coordinate plane the triangle faces most. False for a degenerate triangle,
// which leaves (1, 0, 0).
bool Barycentric(const nVector& a, const nVector& b, const nVector& c, const nVector& p, float& u, float& v,
                 float& w);
