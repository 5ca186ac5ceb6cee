#pragma once

#include "core/nMatrix4.h"
#include "core/nMinMax.h"
#include "core/nPlane.h"
#include "core/nVector.h"

// A convex volume the frustum can classify: its centre and how far it
// reaches along a direction (the support distance from the centre along
// that direction, which need not be unit length), both in its own space.
class nFrustumShape
{
public:
    virtual ~nFrustumShape() = default;
    virtual nVector GetCenter() const = 0;
    virtual float GetExtent(const nVector& direction) const = 0;
};

// The six-plane view volume of a camera. Normals point out, so a point is
// inside when every signed distance is <= 0. Corners 0-3 lie on the near
// plane, 4-7 on the far plane, each quad top-left, top-right, bottom-right,
// bottom-left (top = +y, right = +x of the camera, which looks along +z).
class nFrustum
{
public:
    enum Plane
    {
        Top = 0,
        Bottom,
        Left,
        Right,
        Near,
        Far,
        PlaneCount
    };

    // Classification results.
    enum Result
    {
        Outside = 0,
        Inside = 1,
        Intersecting = 2
    };

    nVector corners[8];
    nPlane planes[PlaneCount];

    nFrustum();

    // m: the camera's world matrix (null: camera space). fov is the field of
    // view in radians before the per-axis scales.
    void SetPerspective(const nMatrix4* m, float fov, float nearZ, float farZ, float scaleX, float scaleY);
    void SetOrthographic(const nMatrix4* m, float width, float height, float nearZ, float farZ, float scaleX,
                         float scaleY);

    int ClassifySphere(const nVector& centre, float radius) const;
    // Conservative: a cloud outside but not wholly beyond any single plane
    // reports intersecting. Zero points give outside.
    int ClassifyPoints(const nVector* points, unsigned count, float threshold) const;
    // m: the box's world matrix, may be null.
    int ClassifyMinMax(const nMinMax& box, const nMatrix4* m = nullptr) const;
    int ClassifyCorners(const nVector points[8]) const;
    int ClassifyShape(const nFrustumShape& shape, const nMatrix4* m = nullptr) const;
    bool ContainsPoint(const nVector& p) const;
};
