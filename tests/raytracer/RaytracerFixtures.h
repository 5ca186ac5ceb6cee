#pragma once
// Hand-made scenes for the raytracer suites: an in-memory graphic factory
// holding geometries, materials and pictures by path, and mesh builders.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/nSharedPtr.h"
#include "resources/nGeometry.h"
#include "resources/nGraphicResourceFactory.h"
#include "resources/nMaterial.h"
#include "resources/nPicture.h"

namespace raytests {

class MemoryFactory : public nGraphicResourceFactory
{
public:
    nPicture* LoadPicture(const char* path) override { return Find(pictures, path); }
    nGeometry* LoadGeometry(const char* path) override { return Find(geometries, path); }
    nMaterial* LoadMaterial(const char* path) override { return Find(materials, path); }
    nShader* LoadShader(const char*) override { return nullptr; }
    nParticleModel* LoadParticleModel(const char*) override { return nullptr; }

    nMaterial* AddMaterial(const char* path)
    {
        nMaterial* m = new nMaterial();
        m->name = path;
        materials[path] = m;
        return m;
    }
    void AddGeometry(const char* path, nGeometry* g) { geometries[path] = g; }

    std::map<std::string, nSharedPtr<nGeometry>> geometries;
    std::map<std::string, nSharedPtr<nMaterial>> materials;
    std::map<std::string, nSharedPtr<nPicture>> pictures;

private:
    template <class T>
    static T* Find(std::map<std::string, nSharedPtr<T>>& map, const char* path)
    {
        auto it = path ? map.find(path) : map.end();
        return it == map.end() ? nullptr : it->second.Get();
    }
};

// A geometry of the given polygons (corner lists) over the vertices, all
// using material slot `material` of one slot named materialPath.
inline nGeometry* MakeMesh(const std::vector<nVector>& vertices, const std::vector<std::vector<uint32_t>>& polygons,
                           const char* materialPath = "m")
{
    nGeometry* g = new nGeometry();
    g->SetVertexCount(uint32_t(vertices.size()));
    for (size_t i = 0; i < vertices.size(); ++i)
        g->vertices[uint32_t(i)] = vertices[i];
    g->SetPolygonCount(uint32_t(polygons.size()));
    for (size_t i = 0; i < polygons.size(); ++i)
        g->polygons[uint32_t(i)].count = uint16_t(polygons[i].size());
    g->SetupPolygonBindings();
    for (size_t i = 0; i < polygons.size(); ++i)
        for (size_t k = 0; k < polygons[i].size(); ++k)
            g->polygons[uint32_t(i)].bindings[k] = polygons[i][k];
    g->materialSlots.Resize(1);
    g->materialSlots[0].path = materialPath;
    return g;
}

// A square of side 2 × half in the plane z = z, facing +Z.
inline nGeometry* MakeQuad(float half, float z, const char* materialPath = "m")
{
    return MakeMesh({{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}}, {{0, 1, 2, 3}},
                    materialPath);
}

// A closed box of quads facing outwards.
inline nGeometry* MakeBox(const nVector& lo, const nVector& hi, const char* materialPath = "m")
{
    std::vector<nVector> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(nVector((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z));
    return MakeMesh(v,
                    {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}},
                    materialPath);
}

// A UV sphere of triangles and quads facing outwards.
inline nGeometry* MakeSphere(float radius, int rings, int segments, const char* materialPath = "m")
{
    std::vector<nVector> v;
    std::vector<std::vector<uint32_t>> polys;
    const float pi = 3.14159265f;
    for (int r = 0; r <= rings; ++r)
    {
        const float theta = pi * float(r) / float(rings);
        for (int s = 0; s < segments; ++s)
        {
            const float phi = 2.0f * pi * float(s) / float(segments);
            v.push_back(nVector(radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                                radius * std::cos(theta)));
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            const uint32_t a = uint32_t(r * segments + s), b = uint32_t(r * segments + (s + 1) % segments);
            const uint32_t c = b + uint32_t(segments), d = a + uint32_t(segments);
            if (r == 0)
                polys.push_back({a, d, c});
            else if (r == rings - 1)
                polys.push_back({a, d, b});
            else
                polys.push_back({a, d, c, b});
        }
    return MakeMesh(v, polys, materialPath);
}

// UV set 0 laid flat over the geometry: u runs from 0 to 1 across its
// vertices' extent along axis uAxis, v along vAxis (0 x, 1 y, 2 z).
inline nGeometry* WithPlanarUV(nGeometry* g, int uAxis, int vAxis)
{
    nVector lo = g->vertices[0], hi = g->vertices[0];
    for (uint32_t i = 1; i < g->vertices.GetCount(); ++i)
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::fmin(lo[a], g->vertices[i][a]);
            hi[a] = std::fmax(hi[a], g->vertices[i][a]);
        }
    const uint32_t n = g->bindings.GetCount();
    g->uvs[0].Resize(n);
    for (uint32_t b = 0; b < n; ++b)
    {
        const nVector& p = g->vertices[g->bindings[b]];
        g->uvs[0][b].u = (p[uAxis] - lo[uAxis]) / (hi[uAxis] - lo[uAxis]);
        g->uvs[0][b].v = (p[vAxis] - lo[vAxis]) / (hi[vAxis] - lo[vAxis]);
    }
    return g;
}

} // namespace raytests
