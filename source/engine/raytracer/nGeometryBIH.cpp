/*
 * Builds and traces a bounding interval hierarchy over one geometry's polygons. Build loads each
 * material slot's material, stage pictures and shader tree, turns every usable polygon into a
 * Plane with its fan-triangle inverse matrices, builds the base tree over the polygons' boxes, and
 * reorders the planes and extras into the tree's item order. Intersect and IntersectLeaf run
 * TestLeaf over a leaf's planes, keep the closest hit in a LeafState and copy it out with FillHit.
 */
#include "raytracer/nGeometryBIH.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/Log.h"
#include "raytracer/nRayHit.h"
#include "resources/nGeometry.h"
#include "resources/nGraphicResourceFactory.h"
#include "resources/nMaterial.h"
#include "resources/nPicture.h"

namespace {

bool Finite(const nVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Newell's normal: sound for any planar polygon, also when its first three
// corners are collinear.
nVector NewellNormal(const nGeometry& g, const nPolygon& p)
{
    // Each edge a to b adds to an unnormalized, area-weighted normal; a unit square at z = 0 wound
    // counter-clockwise about +z sums to (0, 0, 2).
    nVector n(0.0f, 0.0f, 0.0f, 0.0f);
    for (uint32_t k = 0; k < p.count; ++k)
    {
        const nVector& a = g.vertices[p.bindings[k]];
        const nVector& b = g.vertices[p.bindings[(k + 1) % p.count]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

} // namespace

void nGeometryBIH::Clear()
{
    nBIH::Clear();
    m_geometry = nullptr;
    m_materials.clear();
    m_offsets.clear();
    m_planes.clear();
    m_extras.clear();
    m_fans.clear();
}

// An out-of-range slot falls back to slot 0; the result is null only when no material was loaded.
const nMaterial* nGeometryBIH::GetMaterial(uint32_t slot) const
{
    if (m_materials.empty())
        return nullptr;
    return m_materials[slot < m_materials.size() ? slot : 0].material.Get();
}

const nRayShaderTree* nGeometryBIH::GetShaderTree(uint32_t slot) const
{
    if (m_materials.empty())
        return nullptr;
    return m_materials[slot < m_materials.size() ? slot : 0].shaderTree.Get();
}

const nPicture* nGeometryBIH::GetStagePicture(const nMaterial* material, uint32_t stage) const
{
    if (stage >= nTextureStageCount)
        return nullptr;
    for (const MaterialEntry& e : m_materials)
        if (e.material.Get() == material)
            return e.stagePictures[stage].Get();
    return nullptr;
}

bool nGeometryBIH::Build(nGraphicResourceFactory* factory, nGeometry* geometry)
{
    Clear();
    if (!geometry)
        return false;
    m_geometry = geometry;
    const nGeometry& g = *geometry;
    // Prefix sums of corner counts, kept for every polygon whether traced or not: polygons of 3, 4
    // and 5 corners start at bindings 0, 3 and 7.
    m_offsets.resize(g.polygons.GetCount());
    uint32_t offset = 0;
    for (uint32_t i = 0; i < g.polygons.GetCount(); ++i)
    {
        m_offsets[i] = offset;
        offset += g.polygons[i].count;
    }

    for (const nMaterialSlot& slot : g.materialSlots)
    {
        // A null factory or one failed material fails the whole build.
        nMaterial* material = factory ? factory->LoadMaterial(slot.path.GetText()) : nullptr;
        if (!material)
            return false;
        MaterialEntry entry;
        entry.material = material;
        for (uint32_t s = 0; s < material->textureStageCount && s < nTextureStageCount; ++s)
            if (!material->stages[s].path.IsTextEmpty())
                entry.stagePictures[s] = factory->LoadPicture(material->stages[s].path.GetText());
        // A shader file that is unreadable or holds a program rather than a
        // tree leaves the material plain.
        if (!material->shaderPath.IsTextEmpty())
            entry.shaderTree = nRayShaderTree::Load(factory, material->shaderPath.GetText());
        m_materials.push_back(entry);
    }

    const uint32_t vertexCount = g.vertices.GetCount();
    std::vector<nMinMax> boxes;
    boxes.reserve(g.polygons.GetCount());
    m_planes.reserve(g.polygons.GetCount());
    for (uint32_t i = 0; i < g.polygons.GetCount(); ++i)
    {
        const nPolygon& p = g.polygons[i];
        if (p.count < 3 || !p.bindings)
            continue;
        bool usable = true;
        for (uint32_t k = 0; k < p.count && usable; ++k)
            usable = p.bindings[k] < vertexCount && Finite(g.vertices[p.bindings[k]]);
        if (!usable)
            continue;
        const nVector& p0 = g.vertices[p.bindings[0]];
        // The normal comes from the first two edges. When that is zero, as with collinear first
        // corners, Newell's sum is used instead, and a length that is still zero or not finite
        // drops the polygon.
        nVector n = nVector::Cross(g.vertices[p.bindings[1]] - p0, g.vertices[p.bindings[2]] - p0);
        if (!(n.LengthSquared() > 0.0f))
            n = NewellNormal(g, p);
        const float length = n.Length();
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;
        n = n * (1.0f / length);
        Plane plane{};
        plane.normal[0] = n.x;
        plane.normal[1] = n.y;
        plane.normal[2] = n.z;
        plane.distance = -nVector::Dot(n, p0);
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        // The dominant axis is the normal's largest component, with ties going to x and then y,
        // and the other two axes form the projection: n = (0, 0, 1) gives d = 2, axis0 = x and
        // axis1 = y.
        const int d = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
        plane.axis0 = uint8_t((d + 1) % 3);
        plane.axis1 = uint8_t((d + 2) % 3);
        plane.p0[0] = p0[plane.axis0];
        plane.p0[1] = p0[plane.axis1];
        const nMaterial* material = GetMaterial(p.material);
        if (material && (material->renderFlags & nRenderFlagDoubleSided))
            plane.flags |= kDoubleSided;
        // The size of m_fans before this polygon: both the start of its later fans and the point
        // to roll back to.
        const uint32_t moreFans = uint32_t(m_fans.size());
        plane.fanCount = p.count - 2;
        bool anyFan = false;
        // Fan k is the triangle (p0, p(k), p(k+1)); a pentagon has three, the first kept inline in
        // the plane and the other two appended to m_fans.
        for (uint32_t k = 1; k + 1 < p.count; ++k)
        {
            const nVector e1 = g.vertices[p.bindings[k + 1]] - p0;
            const nVector e2 = g.vertices[p.bindings[k]] - p0;
            const float a = e1[plane.axis0], b = e2[plane.axis0];
            const float c = e1[plane.axis1], dd = e2[plane.axis1];
            // The matrix has the projected e1 and e2 as columns, and its inverse maps q - p0 to
            // (u, v) with q - p0 = u e1 + v e2, so u weights p(k+1) and v weights p(k). A
            // determinant whose reciprocal is not finite leaves the fan invalid.
            const float det = a * dd - b * c;
            Fan fan{{0.0f, 0.0f, 0.0f, 0.0f}, false};
            if (det != 0.0f && std::isfinite(1.0f / det))
            {
                const float inv = 1.0f / det;
                fan.m[0] = dd * inv;
                fan.m[1] = -b * inv;
                fan.m[2] = -c * inv;
                fan.m[3] = a * inv;
                fan.valid = true;
                anyFan = true;
            }
            if (k == 1)
            {
                std::copy(fan.m, fan.m + 4, plane.first);
                if (fan.valid)
                    plane.flags |= kFirstFanValid;
            }
            else
                m_fans.push_back(fan);
        }
        // With no valid fan the polygon cannot be hit, so its fans are removed and it is not
        // traced.
        if (!anyFan)
        {
            m_fans.resize(moreFans);
            continue;
        }
        // One object-space box per traced plane, in the order of m_planes, so each base-tree item
        // indexes both arrays.
        nMinMax box(p0, p0);
        for (uint32_t k = 1; k < p.count; ++k)
            box.Merge(g.vertices[p.bindings[k]]);
        box.min.w = box.max.w = 1.0f;
        boxes.push_back(box);
        m_planes.push_back(plane);
        m_extras.push_back({i, m_offsets[i], moreFans, p.material});
    }
    if (m_materials.empty() || m_planes.empty())
        return true;
    if (!nBIH::Build(uint32_t(boxes.size()), boxes.data()))
        return false;
    // Leaves then read neighbouring planes.
    const std::vector<int32_t> order = TakeItemOrder();
    // The base tree's item order indexes the build-order arrays, and copying through it gives each
    // leaf one run of planes from leaf.first. m_fans stays as built, since each extra keeps its
    // own moreFans.
    decltype(m_planes) planes;
    std::vector<PlaneExtra> extras;
    planes.reserve(order.size());
    extras.reserve(order.size());
    for (int32_t item : order)
    {
        planes.push_back(m_planes[size_t(item)]);
        extras.push_back(m_extras[size_t(item)]);
    }
    m_planes = std::move(planes);
    m_extras = std::move(extras);
    return true;
}

void nGeometryBIH::Intersect(nRayHit& hit, const nVector& origin, const nVector& direction, float maxDistance) const
{
    hit.t = -1.0f;
    hit.polygon = -1;
    hit.visited = 0;
    hit.found = false;
    hit.origin = origin;
    hit.direction = direction;
    if (IsEmpty())
        return;
    nBIHTraceRecord record;
    record.closestHit = true;
    LeafState state{{origin.x, origin.y, origin.z}, {direction.x, direction.y, direction.z}};
    // The first lambda tests each leaf that Walk hands over; the second only prefetches a leaf's
    // first plane.
    Walk(
        record, origin, direction, maxDistance,
        [this, &state](const nBIHNode& leaf, float entry, float exit, nBIHTraceRecord& r) {
            TestLeaf(leaf, entry, exit, r, state);
        },
        [this](const nBIHNode& leaf) { __builtin_prefetch(&m_planes[leaf.first]); });
    hit.visited = state.visited;
    if (state.found)
        FillHit(state, hit);
}

void nGeometryBIH::IntersectLeaf(const nBIHNode& leaf, float entry, float exit, nBIHTraceRecord& record,
                                 void* user) const
{
    // user is the nRayHit being filled. Seeding the state with its best means only a closer hit
    // counts, and improved says whether this leaf found one.
    nRayHit& hit = *static_cast<nRayHit*>(user);
    const nVector& o = record.origin;
    const nVector& d = record.direction;
    LeafState state{{o.x, o.y, o.z}, {d.x, d.y, d.z}};
    state.found = hit.found;
    state.t = hit.t;
    TestLeaf(leaf, entry, exit, record, state);
    hit.visited += state.visited;
    if (state.improved)
        FillHit(state, hit);
}

void nGeometryBIH::FillHit(const LeafState& state, nRayHit& hit) const
{
    const PlaneExtra& extra = m_extras[state.plane];
    hit.polygon = int32_t(extra.polygon);
    hit.t = state.t;
    hit.fanTriangle = int32_t(state.fan);
    hit.firstBinding = extra.firstBinding;
    hit.u = state.u;
    hit.v = state.v;
    hit.w = state.w;
    hit.geometry = m_geometry.Get();
    hit.material = GetMaterial(extra.material);
    hit.shaderTree = GetShaderTree(extra.material);
    hit.backFace = state.back;
    hit.found = true;
}

void nGeometryBIH::TestLeaf(const nBIHNode& leaf, float entry, float exit, nBIHTraceRecord& record,
                            LeafState& state) const
{
    const float* o = state.origin;
    const float* d = state.direction;
    float best = state.found ? state.t : INFINITY;
    uint32_t visited = 0;
    // Planes are stored in leaf order: the leaf's items are its own run.
    const uint32_t end = leaf.first + leaf.count;
    for (uint32_t k = leaf.first; k < end; ++k)
    {
        const Plane& plane = m_planes[k];
        // Counts every fan of every plane in the leaf, rejected planes included.
        visited += plane.fanCount;
        const float* n = plane.normal;
        // h = n·d; an h that is not below zero, NaN included, marks a back face, which only
        // double-sided planes accept. t solves n·(o + t d) + distance = 0, and h = 0 gives a t
        // that the checks below reject.
        const float h = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
        const bool back = !(h < 0.0f);
        const float t = (-plane.distance - (n[0] * o[0] + n[1] * o[1] + n[2] * o[2])) / h;
        // Most planes fail one of these: one branch for all of them keeps the
        // loop predictable, so the next planes are fetched while this one is
        // tested. A ray in the plane (|h| tiny) has no single hit point.
        const bool facing = !back | ((plane.flags & kDoubleSided) != 0);
        const bool candidate = (unsigned(facing) & unsigned(std::fabs(h) >= 1e-12f) & unsigned(std::fabs(t) <= FLT_MAX) &
                                unsigned(t < best) & unsigned(t >= entry) & unsigned(t <= exit)) != 0;
        if (!candidate)
            continue;
        // The hit point minus p0 on the projection axes; every fan of the plane shares t, so one q
        // serves all of them.
        const float qx = (o[plane.axis0] + d[plane.axis0] * t) - plane.p0[0];
        const float qy = (o[plane.axis1] + d[plane.axis1] * t) - plane.p0[1];
        // Fan f > 0 reads m_fans[moreFans + f - 1]: moreFans 10 and f 2 give m_fans[11].
        for (uint32_t f = 0; f < plane.fanCount; ++f)
        {
            const float* m = plane.first;
            if (f == 0)
            {
                if (!(plane.flags & kFirstFanValid))
                    continue;
            }
            else
            {
                const Fan& fan = m_fans[m_extras[k].moreFans + f - 1];
                if (!fan.valid)
                    continue;
                m = fan.m;
            }
            const float u = m[0] * qx + m[1] * qy;
            const float v = m[2] * qx + m[3] * qy;
            const float w = 1.0f - u - v;
            // The tolerance lets points on a shared fan edge count. The first fan holding the
            // point ends the loop, since no other fan of this plane can give a smaller t.
            if (u >= -kInsideTolerance && v >= -kInsideTolerance && w >= -kInsideTolerance)
            {
                best = t;
                state.found = true;
                state.improved = true;
                state.back = back;
                state.t = t;
                state.plane = k;
                state.fan = f;
                state.u = u;
                state.v = v;
                state.w = w;
                record.found = true;
                record.bestDistance = t;
                break;
            }
        }
    }
    state.visited += visited;
}
