/*
 * Builds a convex hull from a geometry's vertex list and keeps a packed x, y, z copy of the
 * points, so scaled bodies can make their own hulls from them. The centroid is the plain mean of
 * the vertices.
 */
#include "physics/nBulletConvex.h"

#include <new>

nBulletConvex* nBulletConvex::Build(const char* path, const nArray<nVector>& vertices)
{
    const uint32_t count = vertices.GetCount();
    if (count == 0)
        return nullptr;
    nBulletConvex* convex = new (std::nothrow) nBulletConvex();
    if (!convex || !convex->m_points.ResizeForOverwrite(count * 3))
    {
        delete convex;
        return nullptr;
    }
    nVector sum(0.0f, 0.0f, 0.0f, 1.0f);
    for (uint32_t i = 0; i < count; ++i)
    {
        const nVector& v = vertices[i];
        convex->m_points[i * 3 + 0] = v.x;
        convex->m_points[i * 3 + 1] = v.y;
        convex->m_points[i * 3 + 2] = v.z;
        sum += v;
    }
    // The mean of the vertices: (0,0,0) and (2,0,0) give (1,0,0). The scaling also touches w, so w
    // is set back to 1.
    convex->centroid = sum * (1.0f / float(count));
    convex->centroid.w = 1.0f;
    convex->path = path;
    convex->shape.reset(new btConvexHullShape(convex->m_points.GetData(), int(count), sizeof(btScalar) * 3));
    if (!convex->shape)
    {
        delete convex;
        return nullptr;
    }
    return convex;
}

btConvexHullShape* nBulletConvex::NewScaledCopy(const btVector3& scaling) const
{
    // The point count is the packed length divided by three, with the same stride as the shared
    // hull.
    btConvexHullShape* copy =
        new btConvexHullShape(m_points.GetData(), int(m_points.GetCount() / 3), sizeof(btScalar) * 3);
    if (copy)
        copy->setLocalScaling(scaling);
    return copy;
}
