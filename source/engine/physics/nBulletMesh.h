#pragma once
// A triangle mesh built once per geometry file and shared by the bodies that
// use it, with one material index per triangle for ray hits. Bodies never
// scale it: a scaled body wraps it in a scaled shape of its own.

#include <memory>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include "core/nArray.h"
#include "core/nSharedObject.h"
#include "core/nString.h"
#include "core/nVector.h"

class nGeometry;

class nBulletMesh : public nSharedObject
{
public:
    // Null, with one log line, when the geometry gives no triangle.
    static nBulletMesh* Build(const char* path, const nGeometry& geometry);

    uint32_t GetTriangleCount() const { return triangleMaterials.GetCount(); }
    // The material name of a triangle; null outside the mesh or the names.
    const nString* GetTriangleMaterial(int32_t triangle) const;

    nString path;
    nVector centroid;
    nArray<nString> materialNames;
    nArray<uint16_t> triangleMaterials;
    nArray<float> vertices; // x, y, z per vertex
    nArray<int> indices;    // three per triangle
    std::unique_ptr<btTriangleIndexVertexArray> triangles;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
};
