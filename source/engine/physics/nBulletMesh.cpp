/*
 * Turns a geometry's vertices and polygons into a Bullet triangle mesh. Each polygon of three or
 * more corners whose corners all index real vertices is split into a fan of triangles, and each
 * triangle keeps the polygon's material index. A first pass counts the triangles so every array is
 * sized once, and a second pass fills them. The index and vertex arrays are then referenced, not
 * copied, by btTriangleIndexVertexArray and the BVH shape, so the mesh must outlive its shapes.
 */
#include "physics/nBulletMesh.h"

#include <new>

#include "resources/nGeometry.h"

namespace {

// Triangles of the fans of every polygon whose corners all name a vertex;
// a polygon with a corner outside the vertices gives none.
bool CornersValid(const nGeometry& geometry, const nPolygon& polygon)
{
    const uint32_t vertexCount = geometry.GetVertexCount();
    // A polygon with no binding array counts as invalid and gives no triangles.
    if (!polygon.bindings)
        return false;
    for (uint32_t c = 0; c < polygon.count; ++c)
        if (polygon.bindings[c] >= vertexCount)
            return false;
    return true;
}

} // namespace

nBulletMesh* nBulletMesh::Build(const char* path, const nGeometry& geometry)
{
    const uint32_t vertexCount = geometry.GetVertexCount();
    uint64_t triangleCount = 0;
    for (const nPolygon& polygon : geometry.polygons)
        if (polygon.count > 2 && CornersValid(geometry, polygon))
            triangleCount += polygon.count - 2u;
    // The limit keeps triangleCount × 3 within int, the type Bullet takes for index counts.
    if (vertexCount == 0 || triangleCount == 0 || triangleCount * 3 > 0x7FFFFFFFull)
        return nullptr;

    nBulletMesh* mesh = new (std::nothrow) nBulletMesh();
    if (!mesh || !mesh->vertices.ResizeForOverwrite(vertexCount * 3) ||
        !mesh->indices.ResizeForOverwrite(uint32_t(triangleCount * 3)) ||
        !mesh->triangleMaterials.ResizeForOverwrite(uint32_t(triangleCount)) ||
        !mesh->materialNames.Resize(geometry.materialSlots.GetCount()))
    {
        delete mesh;
        return nullptr;
    }
    nVector sum(0.0f, 0.0f, 0.0f, 1.0f);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const nVector& v = geometry.vertices[i];
        mesh->vertices[i * 3 + 0] = v.x;
        mesh->vertices[i * 3 + 1] = v.y;
        mesh->vertices[i * 3 + 2] = v.z;
        sum += v;
    }
    mesh->centroid = sum * (1.0f / float(vertexCount));
    mesh->centroid.w = 1.0f;

    uint32_t triangle = 0;
    for (const nPolygon& polygon : geometry.polygons)
    {
        if (polygon.count <= 2 || !CornersValid(geometry, polygon))
            continue;
        // The fan starts from corner 0: a quad 0,1,2,3 gives (0,1,2) and (0,2,3). That is count −
        // 2 triangles, matching the counting pass.
        for (uint32_t c = 1; c + 1 < polygon.count; ++c, ++triangle)
        {
            mesh->indices[triangle * 3 + 0] = int(polygon.bindings[0]);
            mesh->indices[triangle * 3 + 1] = int(polygon.bindings[c]);
            mesh->indices[triangle * 3 + 2] = int(polygon.bindings[c + 1]);
            mesh->triangleMaterials[triangle] = polygon.material;
        }
    }
    for (uint32_t i = 0; i < geometry.materialSlots.GetCount(); ++i)
        mesh->materialNames[i] = geometry.materialSlots[i].path;
    mesh->path = path;

    mesh->triangles.reset(new btTriangleIndexVertexArray(
        int(triangleCount), mesh->indices.GetData(), int(sizeof(int) * 3), int(vertexCount), mesh->vertices.GetData(),
        int(sizeof(float) * 3)));
    if (mesh->triangles)
        mesh->shape.reset(new btBvhTriangleMeshShape(mesh->triangles.get(), true, true));
    if (!mesh->shape)
    {
        delete mesh;
        return nullptr;
    }
    return mesh;
}

const nString* nBulletMesh::GetTriangleMaterial(int32_t triangle) const
{
    // Triangle indices come as signed ints; a negative or out-of-range index gives null.
    if (triangle < 0 || uint32_t(triangle) >= triangleMaterials.GetCount())
        return nullptr;
    const uint16_t material = triangleMaterials[uint32_t(triangle)];
    // A material index outside the names leaves the hit's material alone.
    if (material >= materialNames.GetCount())
        return nullptr;
    return &materialNames[material];
}
