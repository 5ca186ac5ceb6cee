#pragma once

#include <cstdint>
#include <vector>

#include "core/nSharedPtr.h"
#include "raytracer/nBIH.h"
#include "raytracer/nRayShaderTree.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "resources/nPicture.h"

class nGraphicResourceFactory;
struct nRayHit;

// The polygons of one geometry in a BIH: each traced polygon is tested
// against its plane and then its fan triangles in the plane's dominant
// projection. Polygons that cannot be hit (fewer than three corners, corner
// indices out of range, non-finite or zero-area) are left out.
class nGeometryBIH : public nBIH
{
public:
    nGeometryBIH() : nBIH(8) {}
    ~nGeometryBIH() override { Clear(); }

    // Loads the geometry's materials through the factory; false when one
    // cannot be loaded. A geometry with nothing to trace builds an empty tree.
    bool Build(nGraphicResourceFactory* factory, nGeometry* geometry);
    // Closest hit up to maxDistance (not above 0: none); visited counts the
    // triangles tested.
    void Intersect(nRayHit& hit, const nVector& origin, const nVector& direction, float maxDistance) const;
    void Clear() override;

    nGeometry* GetGeometry() const { return m_geometry.Get(); }
    uint32_t GetTracedPolygonCount() const { return uint32_t(m_planes.size()); }
    // The material of a polygon's slot; slot 0 for an index out of range.
    const nMaterial* GetMaterial(uint32_t slot) const;
    // The shader tree of the same slot; null for a plain material.
    const nRayShaderTree* GetShaderTree(uint32_t slot) const;
    // The picture of a material stage, loaded by Build so tracing threads
    // never reach the factory; null when it has none.
    const nPicture* GetStagePicture(const nMaterial* material, uint32_t stage) const;
    const std::vector<uint32_t>& GetBindingOffsets() const { return m_offsets; }

    static constexpr float kInsideTolerance = 1e-6f;

protected:
    void IntersectLeaf(const nBIHNode& leaf, float entry, float exit, nBIHTraceRecord& record,
                       void* user) const override;

private:
    using nBIH::Build;

    // The inverse 2 x 2 matrix of one fan triangle's projected edges.
    struct Fan
    {
        float m[4];
        bool valid;
    };
    // What the ray test reads of one polygon, in 48 bytes and in leaf order,
    // so a leaf's polygons are read straight through: the plane, the first
    // corner on the two projection axes and the first fan triangle. What only
    // a hit or a longer fan needs lives in the parallel arrays below.
    struct Plane
    {
        float normal[3];
        float distance;
        float p0[2];
        float first[4];
        uint32_t fanCount;
        uint8_t axis0;
        uint8_t axis1;
        uint8_t flags;
        uint8_t spare;
    };
    static_assert(sizeof(Plane) == 48, "four planes fill three cache lines");
    // By plane, what a hit or a longer fan reads.
    struct PlaneExtra
    {
        uint32_t polygon;
        uint32_t firstBinding;
        // Where the fans after the first start in m_fans.
        uint32_t moreFans;
        uint32_t material;
    };
    static constexpr uint8_t kDoubleSided = 1;
    static constexpr uint8_t kFirstFanValid = 2;
    // The walk's best hit so far, turned into an nRayHit at the end.
    struct LeafState
    {
        float origin[3];
        float direction[3];
        bool found = false;
        bool improved = false;
        bool back = false;
        float t = -1.0f;
        uint32_t plane = 0;
        uint32_t fan = 0;
        float u = 0.0f, v = 0.0f, w = 0.0f;
        uint32_t visited = 0;
    };
    void TestLeaf(const nBIHNode& leaf, float entry, float exit, nBIHTraceRecord& record, LeafState& state) const;
    void FillHit(const LeafState& state, nRayHit& hit) const;

    struct MaterialEntry
    {
        nSharedPtr<nMaterial> material;
        nSharedPtr<nPicture> stagePictures[6];
        nSharedPtr<nRayShaderTree> shaderTree;
    };

    nSharedPtr<nGeometry> m_geometry;
    std::vector<MaterialEntry> m_materials;
    std::vector<uint32_t> m_offsets;
    std::vector<Plane, nCacheLineAllocator<Plane>> m_planes;
    std::vector<PlaneExtra> m_extras;
    std::vector<Fan> m_fans;
};
