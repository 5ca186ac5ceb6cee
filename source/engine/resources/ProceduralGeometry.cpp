/*
 * Fills an nGeometry with a plane, cube or UV sphere when a path starts with "@sys/gen/" followed
 * by a shape name. GenerateSystemGeometry matches the path against each shape's prefix in turn and
 * runs the matching generator. It then computes smoothed per-binding normals and sets a single
 * material slot. Each generator first calls Prepare, which clears the geometry and sizes its
 * arrays. Only after that do its SetPolygon calls write corner indices through the polygons'
 * binding pointers, which Prepare's final SetupPolygonBindings call provides.
 */
#include "resources/ProceduralGeometry.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "resources/nGeometry.h"

// GenerateSystemGeometry copies this path into slot 0 after each successful generation.
const char* const kGeneratedGeometryMaterial = "@core/builtin/material/default.nmm";

namespace {

// Used as the dot-product threshold of ComputeVertexNormal. Cube faces meet with dot 0, so they
// stay flat. Neighbouring sphere faces are 22.5 degrees apart, with a dot of about 0.92, so they
// are smoothed.
constexpr float kShapeSmoothing = 0.7853982f;

bool StartsWith(const char* text, const char* prefix)
{
    // Null text is never a match. Only the prefix is compared, so "@sys/gen/cubeXYZ" also selects
    // the cube.
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Sizes vertices and polygons, sets corner counts and material 0 and lays
// the bindings out polygon after polygon.
bool Prepare(nGeometry& g, uint32_t vertexCount, std::initializer_list<uint16_t> cornerRuns, uint32_t polygonCount)
{
    g.Clear();
    if (!g.SetVertexCount(vertexCount) || !g.SetPolygonCount(polygonCount))
        return false;
    // cornerRuns holds (corner count, how many) pairs.
    uint32_t p = 0;
    // Runs are used in order until polygonCount is reached. For the sphere, 16 triangles, 96 quads
    // and 16 triangles give 128 polygons, which equals 8 * kSegments.
    for (auto it = cornerRuns.begin(); it != cornerRuns.end(); it += 2)
        for (uint16_t k = 0; k < *(it + 1) && p < polygonCount; ++k, ++p)
        {
            // Corner counts must be in place before SetupPolygonBindings runs.
            g.polygons[p].count = *it;
            g.polygons[p].material = 0;
        }
    return g.SetupPolygonBindings();
}

// The list length must equal the count Prepare gave polygon p, since j writes that many bindings.
void SetPolygon(nGeometry& g, uint32_t p, std::initializer_list<uint32_t> corners)
{
    uint32_t j = 0;
    for (uint32_t v : corners)
        g.polygons[p].bindings[j++] = v;
}

} // namespace

bool IsGeneratedGeometryPath(const char* path)
{
    return StartsWith(path, "@sys/gen/");
}

bool GeneratePlane(nGeometry& g)
{
    if (!Prepare(g, 4, {4, 1}, 1))
        return false;
    // A 2 by 2 square in the y = 0 plane. Corners 0, 1, 2 give a cross product of (0, 4, 0), so
    // its normal faces +y.
    g.vertices[0] = nVector(-1.0f, 0.0f, 1.0f);
    g.vertices[1] = nVector(1.0f, 0.0f, 1.0f);
    g.vertices[2] = nVector(1.0f, 0.0f, -1.0f);
    g.vertices[3] = nVector(-1.0f, 0.0f, -1.0f);
    SetPolygon(g, 0, {0, 1, 2, 3});
    return true;
}

bool GenerateCube(nGeometry& g)
{
    if (!Prepare(g, 8, {4, 6}, 6))
        return false;
    // Half-size 0.5 gives an edge of 1, centred on the origin.
    const float h = 0.5f;
    const nVector corners[8] = {{-h, h, h},  {h, h, h},  {h, h, -h},  {-h, h, -h},
                                {-h, -h, h}, {h, -h, h}, {h, -h, -h}, {-h, -h, -h}};
    for (uint32_t i = 0; i < 8; ++i)
        g.vertices[i] = corners[i];
    // Every face lists its corners so the cross product of its first three points outward. For
    // example, the top face gives (0, 4h², 0).
    SetPolygon(g, 0, {0, 1, 2, 3});
    SetPolygon(g, 1, {3, 2, 6, 7});
    SetPolygon(g, 2, {7, 6, 5, 4});
    SetPolygon(g, 3, {4, 5, 1, 0});
    SetPolygon(g, 4, {2, 1, 5, 6});
    SetPolygon(g, 5, {0, 3, 7, 4});
    return true;
}

bool GenerateSphere(nGeometry& g)
{
    // Vertex 0 is the top pole, 1 to 112 are seven rings of 16, and kBottom (113) is the bottom
    // pole.
    constexpr uint32_t kRings = 7, kSegments = 16, kBottom = 1 + kRings * kSegments;
    if (!Prepare(g, kBottom + 1, {3, kSegments, 4, (kRings - 1) * kSegments, 3, kSegments}, 8 * kSegments))
        return false;
    const float pi = 3.14159265358979f;
    g.vertices[0] = nVector(0.0f, 0.5f, 0.0f);
    g.vertices[kBottom] = nVector(0.0f, -0.5f, 0.0f);
    for (uint32_t r = 1; r <= kRings; ++r)
    {
        // The factor 0.125 is 1/(kRings + 1), so rings sit at 22.5 to 157.5 degrees from the top
        // pole. Change it together with kRings.
        const float theta = float(r) * 0.125f * pi;
        // Using half the cosine and sine keeps every ring vertex 0.5 from the centre.
        const float y = std::cos(theta) * 0.5f, rho = std::sin(theta) * 0.5f;
        for (uint32_t k = 0; k < kSegments; ++k)
        {
            // The factor 0.0625 is 1/kSegments, giving 16 steps of 22.5 degrees. It must change
            // together with kSegments.
            const float phi = float(k) * 2.0f * pi * 0.0625f;
            g.vertices[1 + (r - 1) * kSegments + k] = nVector(std::cos(phi) * rho, y, std::sin(phi) * rho);
        }
    }
    // The modulo closes each ring's seam: R(1, 16) wraps to R(1, 0) = 1.
    auto R = [](uint32_t r, uint32_t k) {
        return 1 + (r - 1) * kSegments + k % kSegments;
    };
    uint32_t p = 0;
    for (uint32_t k = 0; k < kSegments; ++k)
        SetPolygon(g, p++, {0, R(1, k + 1), R(1, k)});
    for (uint32_t r = 1; r < kRings; ++r)
        for (uint32_t k = 0; k < kSegments; ++k)
            SetPolygon(g, p++, {R(r, k), R(r, k + 1), R(r + 1, k + 1), R(r + 1, k)});
    // The bottom cap reverses the top cap's order so its normals point downward.
    for (uint32_t k = 0; k < kSegments; ++k)
        SetPolygon(g, p++, {R(kRings, k), R(kRings, k + 1), kBottom});
    return true;
}

bool GenerateSystemGeometry(nGeometry& g, const char* path)
{
    bool (*generator)(nGeometry&) = nullptr;
    if (StartsWith(path, "@sys/gen/plane"))
        generator = GeneratePlane;
    else if (StartsWith(path, "@sys/gen/cube"))
        generator = GenerateCube;
    else if (StartsWith(path, "@sys/gen/sphere"))
        generator = GenerateSphere;
    // No match, or a failed generator, returns false before normals or materials are touched.
    if (!generator || !generator(g))
        return false;
    // Generators start from Clear, so the count normally differs and normals are computed.
    if (g.vertexNormals.GetCount() != g.GetTotalBindingCount() && !g.ComputeVertexNormal(kShapeSmoothing))
        return false;
    // A failed resize still returns true, leaving the geometry without a material slot.
    if (g.materialSlots.Resize(1))
    {
        g.materialSlots[0].path = kGeneratedGeometryMaterial;
        g.materialSlots[0].useCache = true;
    }
    return true;
}
