/*
 * Reads the per-binding attributes of a ray hit (UVs, normals, tangent frames) and blends them
 * with the hit's barycentric weights. It also wraps texture coordinates. Each function finds the
 * fan triangle's three bindings the same way, and it uses a per-binding array only when that
 * array's count matches the geometry's bindings.
 */
#include "raytracer/HitBindings.h"

#include <cmath>

#include "raytracer/nRayHit.h"

bool InterpolateHitUV(const nRayHit& hit, uint32_t set, float& u, float& v)
{
    const nGeometry& g = *hit.geometry;
    // Example: firstBinding 10 and fanTriangle 2 give bindings 10, 13 and 14. b2 is the largest of
    // the three, so checking it alone against the count bounds all of them.
    const uint32_t b0 = hit.firstBinding, b1 = b0 + uint32_t(hit.fanTriangle) + 1, b2 = b1 + 1;
    // A UV set stored one per vertex rather than one per binding is refused, because b0..b2 index
    // bindings.
    if (set >= nUVMapCount || g.uvs[set].GetCount() != g.bindings.GetCount() || b2 >= g.uvs[set].GetCount())
        return false;
    const tVector2<float>& t0 = g.uvs[set][b0];
    const tVector2<float>& t1 = g.uvs[set][b1];
    const tVector2<float>& t2 = g.uvs[set][b2];
    u = t0.u * hit.w + t1.u * hit.v + t2.u * hit.u;
    v = t0.v * hit.w + t1.v * hit.v + t2.v * hit.u;
    return true;
}

nVector InterpolateHitNormal(const nRayHit& hit)
{
    const nGeometry& g = *hit.geometry;
    const nPolygon& p = g.polygons[uint32_t(hit.polygon)];
    const uint32_t bindingCount = g.bindings.GetCount();
    const uint32_t b0 = hit.firstBinding, b1 = b0 + uint32_t(hit.fanTriangle) + 1, b2 = b1 + 1;
    // Stored normals are used only when there is one per binding. Otherwise the result is the
    // polygon's face normal.
    if (g.vertexNormals.GetCount() == bindingCount && b2 < bindingCount)
        return g.vertexNormals[b0] * hit.w + g.vertexNormals[b1] * hit.v + g.vertexNormals[b2] * hit.u;
    const nVector& p0 = g.vertices[p.bindings[0]];
    nVector n = nVector::Cross(g.vertices[p.bindings[1]] - p0, g.vertices[p.bindings[2]] - p0);
    // The negated compare also catches a NaN length. If the first three vertices are collinear,
    // the fan triangle the hit met is used instead.
    if (!(n.LengthSquared() > 0.0f))
        n = nVector::Cross(g.vertices[p.bindings[hit.fanTriangle + 1]] - p0,
                           g.vertices[p.bindings[hit.fanTriangle + 2]] - p0);
    return n;
}

bool InterpolateHitTangentFrame(const nRayHit& hit, nTangentFrame& out)
{
    const nGeometry& g = *hit.geometry;
    const uint32_t b0 = hit.firstBinding, b1 = b0 + uint32_t(hit.fanTriangle) + 1, b2 = b1 + 1;
    const uint32_t count = g.vertexTangentFrames.GetCount();
    // Tangent frames follow the same rule as normals: one per binding, or the function reports
    // none.
    if (count != g.bindings.GetCount() || b2 >= count)
        return false;
    const nTangentFrame& f0 = g.vertexTangentFrames[b0];
    const nTangentFrame& f1 = g.vertexTangentFrames[b1];
    const nTangentFrame& f2 = g.vertexTangentFrames[b2];
    out.tangent = f0.tangent * hit.w + f1.tangent * hit.v + f2.tangent * hit.u;
    out.bitangent = f0.bitangent * hit.w + f1.bitangent * hit.v + f2.bitangent * hit.u;
    return true;
}

float WrapTextureCoordinate(float x)
{
    if (!std::isfinite(x))
        return 0.0f;
    // fmod keeps the sign of x. For example, -0.25 stays -0.25 and then becomes 0.75 after 1 is
    // added.
    x = std::fmod(x, 1.0f);
    x = x < 0.0f ? x + 1.0f : x;
    // A tiny negative remainder rounds up to 1 when 1 is added.
    return x < 1.0f ? x : 0.0f;
}
