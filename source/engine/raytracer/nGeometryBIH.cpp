#include "raytracer/nGeometryBIH.h"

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
    m_fans.clear();
}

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
    m_offsets.resize(g.polygons.GetCount());
    uint32_t offset = 0;
    for (uint32_t i = 0; i < g.polygons.GetCount(); ++i)
    {
        m_offsets[i] = offset;
        offset += g.polygons[i].count;
    }

    for (const nMaterialSlot& slot : g.materialSlots)
    {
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
        nVector n = nVector::Cross(g.vertices[p.bindings[1]] - p0, g.vertices[p.bindings[2]] - p0);
        if (!(n.LengthSquared() > 0.0f))
            n = NewellNormal(g, p);
        const float length = n.Length();
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;
        n = n * (1.0f / length);
        Plane plane;
        plane.normal = n;
        plane.distance = -nVector::Dot(n, p0);
        plane.polygon = i;
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        const int d = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
        plane.axis0 = uint8_t((d + 1) % 3);
        plane.axis1 = uint8_t((d + 2) % 3);
        const nMaterial* material = GetMaterial(p.material);
        plane.doubleSided = material && (material->renderFlags & nRenderFlagDoubleSided);
        plane.p0 = p0;
        plane.moreFans = uint32_t(m_fans.size());
        plane.fanCount = uint16_t(p.count - 2);
        bool anyFan = false;
        for (uint32_t k = 1; k + 1 < p.count; ++k)
        {
            const nVector e1 = g.vertices[p.bindings[k + 1]] - p0;
            const nVector e2 = g.vertices[p.bindings[k]] - p0;
            const float a = e1[plane.axis0], b = e2[plane.axis0];
            const float c = e1[plane.axis1], dd = e2[plane.axis1];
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
                plane.first = fan;
            else
                m_fans.push_back(fan);
        }
        if (!anyFan)
        {
            m_fans.resize(plane.moreFans);
            continue;
        }
        nMinMax box(p0, p0);
        for (uint32_t k = 1; k < p.count; ++k)
            box.Merge(g.vertices[p.bindings[k]]);
        box.min.w = box.max.w = 1.0f;
        boxes.push_back(box);
        m_planes.push_back(plane);
    }
    if (m_materials.empty() || m_planes.empty())
        return true;
    if (!nBIH::Build(uint32_t(boxes.size()), boxes.data()))
        return false;
    // Leaves then read neighbouring planes.
    const std::vector<int32_t> order = TakeItemOrder();
    std::vector<Plane> sorted;
    sorted.reserve(m_planes.size());
    for (int32_t item : order)
        sorted.push_back(m_planes[size_t(item)]);
    m_planes = std::move(sorted);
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
    Trace(record, origin, direction, maxDistance, &hit);
}

void nGeometryBIH::IntersectLeaf(const nBIHNode& leaf, float entry, float exit, nBIHTraceRecord& record,
                                 void* user) const
{
    nRayHit& hit = *static_cast<nRayHit*>(user);
    const nGeometry& g = *m_geometry.Get();
    const nVector& o = record.origin;
    const nVector& d = record.direction;
    const int32_t* items = LeafItems(leaf);
    for (uint32_t i = 0; i < leaf.count; ++i)
    {
        const Plane& plane = m_planes[items[i]];
        hit.visited += plane.fanCount;
        const float h = nVector::Dot(plane.normal, d);
        const bool back = !(h < 0.0f);
        if (back && !plane.doubleSided)
            continue;
        // A ray in the plane has no single hit point.
        if (!(std::fabs(h) >= 1e-12f))
            continue;
        const float t = (-plane.distance - nVector::Dot(plane.normal, o)) / h;
        if (!std::isfinite(t))
            continue;
        if (hit.found && !(t < hit.t))
            continue;
        if (t < entry || t > exit)
            continue;
        const nVector q = o + d * t - plane.p0;
        const float qv[3] = {q.x, q.y, q.z};
        const float qx = qv[plane.axis0], qy = qv[plane.axis1];
        for (uint32_t f = 0; f < plane.fanCount; ++f)
        {
            const Fan& fan = f == 0 ? plane.first : m_fans[plane.moreFans + f - 1];
            if (!fan.valid)
                continue;
            const float u = fan.m[0] * qx + fan.m[1] * qy;
            const float v = fan.m[2] * qx + fan.m[3] * qy;
            const float w = 1.0f - u - v;
            if (u >= -kInsideTolerance && v >= -kInsideTolerance && w >= -kInsideTolerance)
            {
                hit.polygon = int32_t(plane.polygon);
                hit.t = t;
                hit.fanTriangle = int32_t(f);
                hit.firstBinding = m_offsets[plane.polygon];
                hit.u = u;
                hit.v = v;
                hit.w = w;
                hit.geometry = &g;
                hit.material = GetMaterial(g.polygons[plane.polygon].material);
                hit.shaderTree = GetShaderTree(g.polygons[plane.polygon].material);
                hit.backFace = back;
                hit.found = true;
                record.found = true;
                record.bestDistance = t;
                break;
            }
        }
    }
}
