#pragma once
// A convex hull built once per geometry file and shared by the bodies that
// use it. Bodies never scale it: a scaled body builds its own hull from the
// points kept here.

#include <memory>

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include "core/nArray.h"
#include "core/nSharedObject.h"
#include "core/nString.h"
#include "core/nVector.h"

class nBulletConvex : public nSharedObject
{
public:
    // Null (with the log line of an empty geometry) when there are no points.
    static nBulletConvex* Build(const char* path, const nArray<nVector>& vertices);

    // A new hull of the same points under the given scaling; the caller owns it.
    btConvexHullShape* NewScaledCopy(const btVector3& scaling) const;

    nString path;
    nVector centroid;
    std::unique_ptr<btConvexHullShape> shape;

private:
    nArray<btScalar> m_points; // x, y, z per vertex
};
