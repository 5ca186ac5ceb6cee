// Binding bookkeeping, bounds and the adjacency tables derived from a geometry.

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Log.h"
#include "resources/nGeometry.h"

namespace {

nVector Transform(const nMatrix4* m, const nVector& p)
{
    if (!m)
        return nVector(p.x, p.y, p.z, 1.0f);
    const float* a = m->m;
    return nVector(a[0] * p.x + a[1] * p.y + a[2] * p.z + a[3], a[4] * p.x + a[5] * p.y + a[6] * p.z + a[7],
                   a[8] * p.x + a[9] * p.y + a[10] * p.z + a[11], 1.0f);
}

void Extend(nMinMax& box, const nVector& p)
{
    box.min.x = p.x < box.min.x ? p.x : box.min.x;
    box.min.y = p.y < box.min.y ? p.y : box.min.y;
    box.min.z = p.z < box.min.z ? p.z : box.min.z;
    box.max.x = p.x > box.max.x ? p.x : box.max.x;
    box.max.y = p.y > box.max.y ? p.y : box.max.y;
    box.max.z = p.z > box.max.z ? p.z : box.max.z;
}

constexpr uint32_t kNoCorner = 0xFFFFFFFFu;

// Every use of every vertex, vertex by vertex and in polygon order (the order
// of the vertex-to-polygon table), with the first corner of its polygon that
// names the vertex. Built in one walk over the corners, so a vertex's corner
// in a polygon of any size is found without searching the polygon. When every
// polygon is small, searching is cheaper than building, and is done instead.
class FirstCorners
{
public:
    explicit FirstCorners(const nGeometry& g) : polygons(g.polygons), vertexCount(g.vertices.GetCount())
    {
        for (const nPolygon& p : polygons)
            search = search && p.count <= kSearchedCorners;
        if (search)
            return;
        start.assign(vertexCount + 1, 0);
        for (const nPolygon& p : polygons)
            for (uint32_t j = 0; j < p.count; ++j)
                if (p.bindings[j] < vertexCount)
                    ++start[p.bindings[j] + 1];
        for (uint32_t v = 0; v < vertexCount; ++v)
            start[v + 1] += start[v];
        uses.resize(start[vertexCount]);
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        std::vector<uint32_t> lastPolygon(vertexCount, kNoCorner), corner(vertexCount, 0);
        for (uint32_t i = 0; i < polygons.GetCount(); ++i)
        {
            const nPolygon& p = polygons[i];
            for (uint32_t j = 0; j < p.count; ++j)
            {
                const uint32_t v = p.bindings[j];
                if (v >= vertexCount)
                    continue;
                if (lastPolygon[v] != i)
                {
                    lastPolygon[v] = i;
                    corner[v] = j;
                }
                uses[next[v]++] = Use{i, corner[v]};
            }
        }
    }

    // First corner of polygon naming vertex, which is entry e of the vertex's
    // polygon list; kNoCorner when the polygon does not name it. A table that
    // does not follow this geometry's order is looked up by polygon instead.
    uint32_t Of(uint32_t vertex, uint32_t e, uint32_t polygon) const
    {
        if (vertex >= vertexCount || polygon >= polygons.GetCount())
            return kNoCorner;
        if (search)
        {
            const nPolygon& p = polygons[polygon];
            for (uint32_t j = 0; j < p.count; ++j)
                if (p.bindings[j] == vertex)
                    return j;
            return kNoCorner;
        }
        const Use* first = uses.data() + start[vertex];
        const Use* last = uses.data() + start[vertex + 1];
        if (e < uint32_t(last - first) && first[e].polygon == polygon)
            return first[e].corner;
        const Use* at = std::lower_bound(first, last, polygon, [](const Use& u, uint32_t p) { return u.polygon < p; });
        return at != last && at->polygon == polygon ? at->corner : kNoCorner;
    }

private:
    struct Use
    {
        uint32_t polygon;
        uint32_t corner;
    };
    static constexpr uint32_t kSearchedCorners = 16;
    const nArray<nPolygon>& polygons;
    uint32_t vertexCount;
    bool search = true;
    std::vector<uint32_t> start;
    std::vector<Use> uses;
};

float DistanceSquared(const nVector& a, const nVector& b)
{
    return (a - b).LengthSquared();
}

float DistanceSquared(const nColor& a, const nColor& b)
{
    const float r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
    return r * r + g * g + bl * bl;
}

float DistanceSquared(const tVector2<float>& a, const tVector2<float>& b)
{
    const float u = a.u - b.u, v = a.v - b.v;
    return u * u + v * v;
}

constexpr float kHomogeneityTolerance = 1.0000001e-5f;
constexpr size_t kPairwiseUseLimit = 1024;

float Component(const nVector& a, int d)
{
    return d == 0 ? a.x : d == 1 ? a.y : a.z;
}

float Component(const nColor& a, int d)
{
    return d == 0 ? a.r : d == 1 ? a.g : a.b;
}

float Component(const tVector2<float>& a, int d)
{
    return d == 0 ? a.u : a.v;
}

// True when two of the anchored entries of values lie further apart than the
// tolerance (squared distance over the first dims components). A use with a
// NaN component is never apart from anything. The bounding box settles most
// sets in one pass: a wide axis is confirmed on its two extreme entries, and
// a box well inside the tolerance has no pair beyond it; only sets between
// the two are compared pair by pair, and a set too large for that counts as
// apart (undecided is set): keeping its uses apart loses nothing, while
// comparing every pair of a crowded vertex would stall on a hostile file.
template <class T>
bool SpreadBeyondTolerance(const std::vector<uint32_t>& anchors, const nArray<T>& values, int dims, bool& undecided)
{
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    uint32_t loAt[3] = {0, 0, 0}, hiAt[3] = {0, 0, 0};
    bool bounded = true;
    uint32_t counted = 0;
    for (uint32_t a : anchors)
    {
        const T& x = values[a];
        bool nan = false;
        for (int d = 0; d < dims; ++d)
            nan = nan || std::isnan(Component(x, d));
        if (nan)
            continue;
        for (int d = 0; d < dims; ++d)
        {
            const float c = Component(x, d);
            bounded = bounded && std::isfinite(c);
            if (!counted || c < lo[d])
                lo[d] = c, loAt[d] = a;
            if (!counted || c > hi[d])
                hi[d] = c, hiAt[d] = a;
        }
        ++counted;
    }
    if (counted < 2)
        return false;
    float diagonal = 0.0f;
    for (int d = 0; d < dims; ++d)
    {
        const float extent = hi[d] - lo[d];
        if (extent * extent > 2.0f * kHomogeneityTolerance &&
            DistanceSquared(values[hiAt[d]], values[loAt[d]]) > kHomogeneityTolerance)
            return true;
        diagonal += extent * extent;
    }
    if (bounded && diagonal <= 0.5f * kHomogeneityTolerance)
        return false;
    if (anchors.size() > kPairwiseUseLimit)
    {
        undecided = true;
        return true;
    }
    for (size_t i = 0; i < anchors.size(); ++i)
        for (size_t k = i + 1; k < anchors.size(); ++k)
            if (DistanceSquared(values[anchors[i]], values[anchors[k]]) > kHomogeneityTolerance)
                return true;
    return false;
}

} // namespace

bool ComputeVertexMinMax(const nMatrix4* matrix, const nArray<nVector>& vertices, nMinMax& out)
{
    if (!vertices.GetCount())
        return false;
    const nVector first = Transform(matrix, vertices[0]);
    nMinMax box(first, first);
    for (uint32_t i = 1; i < vertices.GetCount(); ++i)
        Extend(box, Transform(matrix, vertices[i]));
    out = box;
    return true;
}

uint32_t nGeometry::GetTotalBindingCount() const
{
    uint32_t total = 0;
    for (const nPolygon& p : polygons)
        total += p.count;
    return total;
}

bool nGeometry::SetupPolygonBindings()
{
    if (!bindings.Resize(GetTotalBindingCount()))
        return false;
    uint32_t offset = 0;
    for (nPolygon& p : polygons)
    {
        p.bindings = bindings.GetData() + offset;
        offset += p.count;
    }
    return true;
}

void nGeometry::ComputePolygonBindingOffsets(nArray<uint32_t>& offsets) const
{
    if (!offsets.Resize(polygons.GetCount()))
        return;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < polygons.GetCount(); ++i)
    {
        offsets[i] = offset;
        offset += polygons[i].count;
    }
}

nMinMax nGeometry::ComputeMinMax(const nMatrix4* matrix) const
{
    nMinMax box(nVector(0.0f, 0.0f, 0.0f, 1.0f), nVector(0.0f, 0.0f, 0.0f, 1.0f));
    ComputeVertexMinMax(matrix, vertices, box);
    return box;
}

bool nGeometry::ComputeBoneMinMax(nArray<nMinMax>& out) const
{
    if (!skinWeights.GetCount() || !boneBinds.GetCount())
        return false;
    if (!out.Resize(boneBinds.GetCount()))
    {
        Bv::Log::Error() << "Failed to allocate bon minmax array.\n";
        return false;
    }
    std::vector<uint8_t> seen(out.GetCount(), 0);
    const uint32_t n = skinWeights.GetCount() < vertices.GetCount() ? skinWeights.GetCount() : vertices.GetCount();
    for (uint32_t v = 0; v < n; ++v)
    {
        const nSkinWeight& w = skinWeights[v];
        for (int k = 0; k < 4; ++k)
        {
            const uint32_t bone = w.bones[k];
            if (!(w.weights[k] > 0.0f) || bone >= out.GetCount())
                continue;
            const nVector& p = vertices[v];
            if (!seen[bone])
            {
                seen[bone] = 1;
                out[bone] = nMinMax(nVector(p.x, p.y, p.z, 1.0f), nVector(p.x, p.y, p.z, 1.0f));
            }
            else
                Extend(out[bone], p);
        }
    }
    return true;
}

void nGeometry::ComputeVertexPolygonTable(nArray<nVertexPolygonList>& out) const
{
    const uint32_t vertexCount = vertices.GetCount();
    if (!polygons.GetCount() || !vertexCount)
        return;
    if (!out.Resize(vertexCount))
        return;
    std::vector<uint32_t> uses(vertexCount, 0);
    for (const nPolygon& p : polygons)
        for (uint32_t j = 0; j < p.count; ++j)
            if (p.bindings[j] < vertexCount)
                ++uses[p.bindings[j]];
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        out[v].polygons.Resize(uses[v]);
        out[v].count = 0;
    }
    // The use count is 16 bits wide; the array keeps the true length.
    std::vector<uint32_t> filled(vertexCount, 0);
    for (uint32_t i = 0; i < polygons.GetCount(); ++i)
    {
        const nPolygon& p = polygons[i];
        for (uint32_t j = 0; j < p.count; ++j)
        {
            const uint32_t v = p.bindings[j];
            if (v < vertexCount && filled[v] < out[v].polygons.GetCount())
                out[v].polygons[filled[v]++] = i;
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
        out[v].count = uint16_t(filled[v]);
}

void nGeometry::ComputeVertexToVertexTable(nArray<nArray<nVertexPair>>& out,
                                           const nArray<nVertexPolygonList>* table) const
{
    if (!polygons.GetCount() || !vertices.GetCount())
        return;
    if (!out.Resize(vertices.GetCount()))
    {
        Bv::Log::Error() << "Could not allocate memory.\n";
        return;
    }
    nArray<nVertexPolygonList> own;
    if (!table)
    {
        ComputeVertexPolygonTable(own);
        table = &own;
    }
    if (table->GetCount() != vertices.GetCount())
        return;
    const FirstCorners corners(*this);
    const uint32_t polygonCount = polygons.GetCount();
    // A growable list per vertex: a fan of any size keeps every neighbour.
    std::vector<nVertexPair> pairs;
    for (uint32_t v = 0; v < vertices.GetCount(); ++v)
    {
        pairs.clear();
        const nArray<uint32_t>& list = (*table)[v].polygons;
        // Every use of the vertex in one polygon resolves to the same first
        // corner, so only the first of a run of entries adds pairs.
        for (uint32_t e = 0; e < list.GetCount(); ++e)
        {
            const uint32_t pi = list[e];
            if (pi >= polygonCount || (e > 0 && list[e - 1] == pi))
                continue;
            const nPolygon& p = polygons[pi];
            const uint32_t c = corners.Of(v, e, pi);
            if (c >= p.count)
                continue;
            const uint32_t before = (c + p.count - 1) % p.count, after = (c + 1) % p.count;
            pairs.push_back(nVertexPair{pi, before});
            if (after != before)
                pairs.push_back(nVertexPair{pi, after});
        }
        if (!out[v].Resize(uint32_t(pairs.size())))
        {
            Bv::Log::Error() << "Could not allocate memory.\n";
            return;
        }
        for (uint32_t i = 0; i < pairs.size(); ++i)
            out[v][i] = pairs[i];
    }
}

void nGeometry::ComputeHomogeneousVertexTable(nArray<uint8_t>& out, const nArray<uint32_t>& offsets,
                                              const nArray<nVertexPolygonList>& table, int32_t key) const
{
    const uint32_t vertexCount = vertices.GetCount();
    if (!out.Resize(vertexCount))
    {
        Bv::Log::Error() << "Could not allocate homogeneous vertex table.\n";
        return;
    }
    for (uint8_t& e : out)
        e = 1;
    if (table.GetCount() != vertexCount || offsets.GetCount() != polygons.GetCount())
        return;
    const uint32_t bindingCount = GetTotalBindingCount();
    const bool hasNormals = vertexNormals.GetCount() == bindingCount && bindingCount;
    const bool hasColors = colors.GetCount() == bindingCount && bindingCount;
    bool hasUV[nUVMapCount];
    for (uint32_t c = 0; c < nUVMapCount; ++c)
        hasUV[c] = uvs[c].GetCount() == bindingCount && bindingCount;

    const bool compared = hasNormals || hasColors || hasUV[0] || hasUV[1] || hasUV[2];
    const uint32_t polygonCount = polygons.GetCount();
    const FirstCorners corners(*this);
    std::vector<uint32_t> anchors;
    uint32_t undecidedCount = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const nArray<uint32_t>& list = table[v].polygons;
        const uint32_t n = list.GetCount();
        if (n < 2)
            continue;
        bool same = true;
        const nPolygon* first = nullptr;
        for (uint32_t i = 0; i < n && same; ++i)
        {
            if (list[i] >= polygonCount)
                continue;
            const nPolygon& p = polygons[list[i]];
            if (!first)
                first = &p;
            else if (p.material != first->material)
                same = false;
        }
        if (!same)
        {
            out[v] = 0;
            continue;
        }
        if (!first || (key != -1 && int32_t(first->material) != key) || !compared)
            continue;
        // Uses within one polygon share its first corner and so compare equal:
        // one anchor per polygon run is enough, and pairs of the same polygon
        // never count.
        anchors.clear();
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t pi = list[i];
            if (pi >= polygonCount || (i > 0 && list[i - 1] == pi))
                continue;
            const uint32_t c = corners.Of(v, i, pi);
            if (c < polygons[pi].count && uint64_t(offsets[pi]) + c < bindingCount)
                anchors.push_back(offsets[pi] + c);
        }
        if (anchors.size() < 2)
            continue;
        // Each attribute decides on its own whether some pair of uses is
        // further apart than the tolerance.
        bool undecided = false;
        bool apart = hasNormals && SpreadBeyondTolerance(anchors, vertexNormals, 3, undecided);
        apart = apart || (hasColors && SpreadBeyondTolerance(anchors, colors, 3, undecided));
        for (uint32_t ch = 0; ch < nUVMapCount && !apart; ++ch)
            apart = hasUV[ch] && SpreadBeyondTolerance(anchors, uvs[ch], 2, undecided);
        if (apart)
            out[v] = 0;
        undecidedCount += undecided;
    }
    if (undecidedCount)
        Bv::Log::Warning() << undecidedCount << " vertice of geometry '" << name
                           << "' have too many close but differing uses to compare; their uses are kept apart.\n";
}

uint32_t nGeometry::MergeMaterials()
{
    const uint32_t count = materialSlots.GetCount();
    if (count < 2)
        return 0;
    Bv::Log::Headline() << "Merging materials in geometry '" << name << "'...\n";
    std::vector<uint8_t> merged(count, 0);
    std::vector<uint32_t> target(count, 0);
    // Each slot joins the first slot with the same path; one lookup per slot
    // keeps a file with a great many slots from costing their square.
    std::unordered_map<std::string_view, uint32_t> firstWithPath;
    firstWithPath.reserve(count);
    for (uint32_t a = 0; a < count; ++a)
    {
        const nString& path = materialSlots[a].path;
        const std::string_view text =
            path.GetText() && path.GetLength() ? std::string_view(path.GetText()) : std::string_view();
        const auto [at, first] = firstWithPath.emplace(text, a);
        target[a] = at->second;
        merged[a] = !first;
    }
    std::vector<uint32_t> newIndex(count, 0);
    uint32_t kept = 0;
    for (uint32_t a = 0; a < count; ++a)
        if (!merged[a])
            newIndex[a] = kept++;
    const uint32_t removed = count - kept;
    if (removed)
    {
        nArray<nMaterialSlot> slots;
        if (!slots.Resize(kept))
            return 0;
        for (uint32_t a = 0; a < count; ++a)
            if (!merged[a])
            {
                slots[newIndex[a]].path = materialSlots[a].path;
                slots[newIndex[a]].useCache = materialSlots[a].useCache;
            }
        materialSlots.TakeFrom(slots);
        for (nPolygon& p : polygons)
            if (p.material < count)
                p.material = uint16_t(newIndex[target[p.material]]);
    }
    Bv::Log::Out() << "Done, merged " << removed << " material slot(s).\n";
    return removed;
}
