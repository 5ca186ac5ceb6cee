// Polygon and vertex normals, polygon tangents and per-binding tangent frames.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/Log.h"
#include "resources/nGeometry.h"

namespace {

nVector Unit(const nVector& v)
{
    // w is forced to 1 before and after normalising, so every result carries w = 1.
    nVector r(v.x, v.y, v.z, 1.0f);
    r.NormalizeInPlace();
    r.w = 1.0f;
    return r;
}

// Bounds the directions of a vertex's polygon vectors (unit or zero) by a cone
// round their sum. With it, one sum over the vertex's whole list serves every
// use whose own vector provably keeps every dot product on one side of a
// limit, instead of walking the list again for each use: a fan of any size
// stays linear.
class DirectionCone
{
public:
    DirectionCone() = default;

    // The cone is built only if every vector is finite and either zero or unit length within
    // kUnitSlack. Otherwise valid stays false and LeastDot returns -2, which sends every use to
    // the per-use walk.
    template <class Get>
    DirectionCone(const nArray<uint32_t>& list, Get get)
    {
        double sx = 0.0, sy = 0.0, sz = 0.0;
        for (uint32_t e = 0; e < list.GetCount(); ++e)
        {
            const nVector& d = get(list[e]);
            const double l2 = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
            if (!std::isfinite(l2))
                return;
            if (l2 == 0.0)
            {
                zero = true;
                continue;
            }
            if (std::fabs(l2 - 1.0) > kUnitSlack)
                return;
            sx += d.x, sy += d.y, sz += d.z;
        }
        const double l = std::sqrt(sx * sx + sy * sy + sz * sz);
        // This catches sums that cancel, such as two opposite unit normals, and also NaN. The axis
        // would be meaningless in both cases.
        if (!(l > 1e-3))
            return;
        ax = sx / l, ay = sy / l, az = sz / l;
        double least = 1.0;
        for (uint32_t e = 0; e < list.GetCount(); ++e)
        {
            const double c = Cosine(get(list[e]));
            // c == c skips the NaN that Cosine gives for zero vectors.
            if (c == c && c < least)
                least = c;
        }
        // least starts at 1 and never rises, so only the low end needs clamping for acos.
        spread = std::acos(least < -1.0 ? -1.0 : least) + kAngleSlack;
        valid = true;
    }

    // A lower bound of the float dot product of d with every non-zero vector
    // of the list; -2 when none can be given.
    double LeastDot(const nVector& d) const
    {
        // The angle from d to any list vector is at most its angle to the axis plus spread. With
        // spread 0.3 and d 0.2 from the axis, every dot is at least about 0.877.
        if (!valid)
            return -2.0;
        const double l2 = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
        // d itself must be unit length for the angle bound to hold.
        if (!std::isfinite(l2) || std::fabs(l2 - 1.0) > kUnitSlack)
            return -2.0;
        const double c = Cosine(d);
        const double angle = spread + std::acos(c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c) + kAngleSlack;
        // Past about pi, cos stops decreasing, so no bound is given.
        return angle < 3.14159 ? std::cos(angle) - kDotSlack : -2.0;
    }

    // Used by callers to decide whether the full sum matches a walk that drops zero vectors.
    bool zero = false; // the list holds zero vectors, whose dot product is 0

private:
    double Cosine(const nVector& d) const
    {
        const double l = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        return l > 0.0 ? (d.x * ax + d.y * ay + d.z * az) / l : std::numeric_limits<double>::quiet_NaN();
    }

    // The slacks absorb float rounding, so the double bound stays below every float dot the walk
    // would compute.
    static constexpr double kUnitSlack = 1e-5, kAngleSlack = 1e-4, kDotSlack = 1e-4;
    bool valid = false;
    double ax = 0.0, ay = 0.0, az = 0.0, spread = 0.0;
};

// Per vertex, the sum of its polygons' vectors added in list order (what the
// per-use walk gives when it keeps every polygon) and the cone round them.
struct VertexSums
{
    // whole[v] adds v's vectors in the same list order the walk uses, so keeping all of them
    // yields the identical float sum.
    template <class Get>
    VertexSums(const nArray<nVertexPolygonList>& table, Get get)
        : whole(table.GetCount(), nVector(0.0f, 0.0f, 0.0f, 1.0f))
    {
        cones.reserve(table.GetCount());
        for (uint32_t v = 0; v < table.GetCount(); ++v)
        {
            const nArray<uint32_t>& list = table[v].polygons;
            for (uint32_t e = 0; e < list.GetCount(); ++e)
                whole[v] += get(list[e]);
            // A short list is walked for each use as cheaply as a cone is built.
            if (list.GetCount() > kShortList)
                cones.emplace_back(list, get);
            else
                cones.emplace_back();
        }
    }
    std::vector<nVector> whole;
    std::vector<DirectionCone> cones;
    static constexpr uint32_t kShortList = 16;
};

// The last per-vertex sum and the polygon vector it was made for: every use
// of the vertex whose polygon has the same vector gets the same sum.
struct SumCache
{
    // Bits are compared with memcmp rather than ==, so only an identical vector reuses the sum.
    // This means +0 and -0 differ, and a NaN key still matches itself.
    bool Holds(const nVector& key) const
    {
        return set && std::memcmp(&key.x, &this->key.x, sizeof(float)) == 0 &&
               std::memcmp(&key.y, &this->key.y, sizeof(float)) == 0 &&
               std::memcmp(&key.z, &this->key.z, sizeof(float)) == 0;
    }
    bool set = false;
    nVector key;
    nVector sum;
};

} // namespace

bool nGeometry::ComputePolygonNormal()
{
    if (!polygons.GetCount() || !vertices.GetCount())
        return false;
    // An array of matching length is reused as it is. After vertices move, free polygonNormals to
    // get new ones.
    if (polygonNormals.GetCount() == polygons.GetCount())
        return true;
    if (!polygonNormals.Resize(polygons.GetCount()))
    {
        Bv::Log::Error() << "nGeometry::ComputePolygonNormal() failed to allocate buffer.\n";
        return false;
    }
    const uint32_t vertexCount = vertices.GetCount();
    for (uint32_t i = 0; i < polygons.GetCount(); ++i)
    {
        const nPolygon& p = polygons[i];
        // A polygon with fewer than 3 corners, or an out-of-range first three corners, gets a zero
        // normal. Only the first three corners are used, so a non-planar polygon takes the plane
        // of its first triangle.
        if (p.count < 3 || p.bindings[0] >= vertexCount || p.bindings[1] >= vertexCount || p.bindings[2] >= vertexCount)
        {
            polygonNormals[i] = nVector(0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        const nVector& p0 = vertices[p.bindings[0]];
        const nVector& p1 = vertices[p.bindings[1]];
        const nVector& p2 = vertices[p.bindings[2]];
        polygonNormals[i] = Unit(nVector::Cross(p1 - p0, p2 - p0));
    }
    return true;
}

// Produces one normal per binding, in polygon order. Each corner's normal is the unit sum of the
// normals of its vertex's polygons whose dot with this polygon's normal exceeds threshold.
bool nGeometry::ComputeVertexNormal(float threshold)
{
    if (!polygons.GetCount() || !vertices.GetCount() || !ComputePolygonNormal())
        return false;
    nArray<nVertexPolygonList> table;
    ComputeVertexPolygonTable(table);
    Bv::Log::Out() << "Compute vertex normal for " << name << ".\n";
    const uint32_t total = GetTotalBindingCount();
    // The table is indexed by vertex below, so it must have one entry per vertex.
    if (!total || table.GetCount() != vertices.GetCount())
    {
        Bv::Log::Error()
            << "The total binding count is wrong. Check that the importer did properly update this flag.\n";
        return false;
    }
    if (!vertexNormals.Resize(total))
    {
        Bv::Log::Error() << "Failed to allocate vertex normal buffer.\n";
        return false;
    }
    const uint32_t vertexCount = table.GetCount();
    const VertexSums sums(table, [this](uint32_t i) -> const nVector& { return polygonNormals[i]; });
    // Consecutive uses of a vertex from polygons with bit-identical normals, such as coplanar
    // neighbours, reuse the last sum.
    std::vector<SumCache> cache(vertexCount);
    uint32_t b = 0;
    for (uint32_t i = 0; i < polygons.GetCount(); ++i)
    {
        const nPolygon& p = polygons[i];
        const nVector& ni = polygonNormals[i];
        for (uint32_t j = 0; j < p.count; ++j, ++b)
        {
            nVector sum(0.0f, 0.0f, 0.0f, 1.0f);
            const uint32_t v = p.bindings[j];
            // A binding outside the vertex array keeps a zero sum.
            if (v < vertexCount && cache[v].Holds(ni))
                sum = cache[v].sum;
            else if (v < vertexCount)
            {
                const DirectionCone& cone = sums.cones[v];
                // whole includes the zero normals. The walk keeps those only when threshold is
                // below 0, so the shortcut needs either no zeros or a negative threshold.
                if (cone.LeastDot(ni) > double(threshold) && (!cone.zero || threshold < 0.0f))
                    sum = sums.whole[v];
                else
                {
                    const nArray<uint32_t>& list = table[v].polygons;
                    for (uint32_t e = 0; e < list.GetCount(); ++e)
                    {
                        const nVector& np = polygonNormals[list[e]];
                        // The comparison is strict. With threshold 0.785, a cube face at dot 0 is
                        // left out, while the polygon's own normal at dot 1 always counts.
                        if (threshold < nVector::Dot(np, ni))
                            sum += np;
                    }
                }
                cache[v] = SumCache{true, ni, sum};
            }
            vertexNormals[b] = Unit(sum);
        }
    }
    return true;
}

bool nGeometry::EnsureVertexNormal(float threshold)
{
    // An empty array never counts as ready, even when there are no bindings.
    if (vertexNormals.GetCount() == GetTotalBindingCount() && vertexNormals.GetCount())
        return true;
    return ComputeVertexNormal(threshold);
}

bool nGeometry::ComputePolygonTangent()
{
    if (!polygons.GetCount() || !vertices.GetCount())
        return false;
    if (polygonTangentFrames.GetCount() == polygons.GetCount())
        return true;
    const uint32_t total = GetTotalBindingCount();
    // uvs[0] must hold one coordinate per binding, because corners are looked up by binding
    // offset.
    if (!ComputePolygonNormal() || !total || uvs[0].GetCount() != total)
        return false;
    if (!polygonTangentFrames.Resize(polygons.GetCount()))
    {
        Bv::Log::Warning() << "nGeometry::ComputePolygonTangent() failed to allocate buffer!\n";
        return false;
    }
    nArray<uint32_t> offsets;
    ComputePolygonBindingOffsets(offsets);
    if (offsets.GetCount() != polygons.GetCount())
        return false;
    const uint32_t vertexCount = vertices.GetCount();
    const nArray<tVector2<float>>& uv = uvs[0];
    for (uint32_t i = 0; i < polygons.GetCount(); ++i)
    {
        const nPolygon& p = polygons[i];
        nTangentFrame& frame = polygonTangentFrames[i];
        // Polygons too small for a frame keep a zero one, so anything that
        // sums frames around a vertex adds nothing for them.
        frame.tangent = nVector(0.0f, 0.0f, 0.0f, 1.0f);
        frame.bitangent = nVector(0.0f, 0.0f, 0.0f, 1.0f);
        if (p.count < 3 || p.bindings[0] >= vertexCount || p.bindings[1] >= vertexCount || p.bindings[2] >= vertexCount)
            continue;
        // o, o+1 and o+2 are the UVs of the polygon's first three corners. Corner 1 is the origin
        // for both edge differences.
        const uint32_t o = offsets[i];
        const nVector dP1 = vertices[p.bindings[0]] - vertices[p.bindings[1]];
        const nVector dP2 = vertices[p.bindings[2]] - vertices[p.bindings[1]];
        const float dU1 = uv[o].u - uv[o + 1].u, dU2 = uv[o + 2].u - uv[o + 1].u;
        const float dV1 = uv[o].v - uv[o + 1].v, dV2 = uv[o + 2].v - uv[o + 1].v;
        // The result is scaled by Unit rather than divided by the UV determinant.
        const nVector t = Unit(dP1 * dV2 - dP2 * dV1);
        const nVector b = Unit(dP1 * dU2 - dP2 * dU1);
        const nVector& n = polygonNormals[i];
        // Chooses the pairing (t, -b) or (-t, b) by the side of the polygon normal on which (-t) ×
        // b falls.
        if (nVector::Dot(n, nVector::Cross(t.Negate(), b)) < 0.0f)
        {
            frame.tangent = t;
            frame.bitangent = Unit(b.Negate());
        }
        else
        {
            frame.tangent = Unit(t.Negate());
            frame.bitangent = b;
        }
    }
    return true;
}

bool nGeometry::ComputeVertexTangentFrame()
{
    if (!polygons.GetCount() || !vertices.GetCount())
        return false;
    const uint32_t total = GetTotalBindingCount();
    if (total && vertexTangentFrames.GetCount() == total)
        return true;
    // Missing normals are computed with threshold -1, which keeps every neighbour except an
    // exactly opposite one.
    if (vertexNormals.GetCount() != total && !ComputeVertexNormal(-1.0f))
        return false;
    if (!ComputePolygonTangent())
        return false;
    nArray<nVertexPolygonList> table;
    ComputeVertexPolygonTable(table);
    if (table.GetCount() != vertices.GetCount() || !vertexTangentFrames.Resize(total))
        return false;
    const uint32_t vertexCount = table.GetCount();
    // The sum with every polygon tangent added serves each use whose own
    // tangent has no negative dot product with any of them.
    const VertexSums sums(table, [this](uint32_t i) -> const nVector& { return polygonTangentFrames[i].tangent; });
    std::vector<SumCache> cache(vertexCount);
    uint32_t b = 0;
    for (uint32_t i = 0; i < polygons.GetCount(); ++i)
    {
        const nPolygon& p = polygons[i];
        const nVector& ti = polygonTangentFrames[i].tangent;
        for (uint32_t j = 0; j < p.count; ++j, ++b)
        {
            const nVector& n = vertexNormals[b];
            nVector s(0.0f, 0.0f, 0.0f, 1.0f);
            const uint32_t v = p.bindings[j];
            if (v < vertexCount && cache[v].Holds(ti))
                s = cache[v].sum;
            else if (v < vertexCount)
            {
                // A positive bound means no tangent would be subtracted. Zero tangents have dot 0
                // and are added, so the cone's zero flag does not matter here.
                if (sums.cones[v].LeastDot(ti) > 0.0)
                    s = sums.whole[v];
                else
                {
                    const nArray<uint32_t>& list = table[v].polygons;
                    for (uint32_t e = 0; e < list.GetCount(); ++e)
                    {
                        const nVector& tp = polygonTangentFrames[list[e]].tangent;
                        // Opposing tangents, as across a mirrored UV seam, are flipped before
                        // adding. For (1,0,0) against (-1,0,0) this gives (2,0,0) instead of
                        // cancelling to zero.
                        if (nVector::Dot(ti, tp) < 0.0f)
                            s -= tp;
                        else
                            s += tp;
                    }
                }
                cache[v] = SumCache{true, ti, s};
            }
            // Removes the component along the corner normal. For n = (0,1,0) and s = (1,1,0), the
            // tangent becomes (1,0,0).
            const nVector tangent = Unit(s - n * nVector::Dot(n, s));
            vertexTangentFrames[b].tangent = tangent;
            // The bitangent is rebuilt from n and the tangent, so the polygon bitangents are never
            // summed.
            vertexTangentFrames[b].bitangent = Unit(nVector::Cross(n, tangent));
        }
    }
    return true;
}
