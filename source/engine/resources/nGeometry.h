#pragma once
// The CPU-side mesh: positions, polygons of any size whose corners ("bindings")
// index those positions, per-binding attributes, skinning, level-of-detail
// settings and material slots. Everything the renderer, the raytracer and the
// physics shapes need is derived from it.

#include <cstdint>

#include "core/nArray.h"
#include "core/nColor.h"
#include "core/nMatrix4.h"
#include "core/nMinMax.h"
#include "core/nSharedObject.h"
#include "core/nString.h"
#include "core/nVector.h"
#include "core/tVector2.h"

class nMetaTag;

// The number of UV channels a geometry can carry.
constexpr uint32_t nUVMapCount = 3;

struct nPolygon
{
    uint16_t count = 0;
    uint16_t material = 0;
    // First entry of this polygon in the geometry's bindings; not owned.
    uint32_t* bindings = nullptr;
};

struct nTangentFrame
{
    nVector tangent;
    nVector bitangent;
};

struct nSkinWeight
{
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint16_t bones[4] = {0, 0, 0, 0};
};

struct nMaterialSlot
{
    nString path;
    bool useCache = true;
};

// One vertex's polygon list: a polygon appears once per corner using the vertex.
struct nVertexPolygonList
{
    uint16_t count = 0;
    nArray<uint32_t> polygons;
};

// A neighbour of a vertex: a corner of one of its polygons.
struct nVertexPair
{
    uint32_t polygon;
    uint32_t corner;
};

// Computes the box of vertices (first three rows of matrix applied when
// given); false for an empty array, out untouched.
bool ComputeVertexMinMax(const nMatrix4* matrix, const nArray<nVector>& vertices, nMinMax& out);

class nGeometry : public nSharedObject
{
public:
    enum Flags : uint32_t
    {
        FlagLodNull = 2,
        FlagShadowNull = 4,
    };

    static constexpr float kDefaultLodDistance = 100.0f;

    nGeometry();
    ~nGeometry() override;

    void Clear();
    bool SetVertexCount(uint32_t count);
    bool SetPolygonCount(uint32_t count);
    bool SetBoneCount(uint32_t count);
    uint32_t GetUVChannelCount() const;
    uint32_t GetBoneCount() const { return boneIds.GetCount(); }
    uint32_t GetVertexCount() const { return vertices.GetCount(); }
    uint32_t GetPolygonCount() const { return polygons.GetCount(); }

    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;

    // Bindings, bounds and adjacency.
    uint32_t GetTotalBindingCount() const;
    bool SetupPolygonBindings();
    void ComputePolygonBindingOffsets(nArray<uint32_t>& offsets) const;
    nMinMax ComputeMinMax(const nMatrix4* matrix) const;
    bool ComputeBoneMinMax(nArray<nMinMax>& out) const;
    void ComputeVertexPolygonTable(nArray<nVertexPolygonList>& out) const;
    void ComputeVertexToVertexTable(nArray<nArray<nVertexPair>>& out, const nArray<nVertexPolygonList>* table) const;
    void ComputeHomogeneousVertexTable(nArray<uint8_t>& out, const nArray<uint32_t>& offsets,
                                       const nArray<nVertexPolygonList>& table, int32_t key) const;
    uint32_t MergeMaterials();

    // Normals and tangents.
    bool ComputePolygonNormal();
    bool ComputeVertexNormal(float threshold);
    bool EnsureVertexNormal(float threshold);
    bool ComputePolygonTangent();
    bool ComputeVertexTangentFrame();

    nString name;
    uint32_t flags = 0;
    nString lodProxy;
    float lodDistance = kDefaultLodDistance;
    nString shadowProxy;
    nArray<nVector> vertices;
    nArray<nVector> vertexNormals;
    nArray<nTangentFrame> vertexTangentFrames;
    nArray<nColor> colors;
    nArray<tVector2<float>> uvs[nUVMapCount];
    nArray<nPolygon> polygons;
    nArray<uint32_t> bindings;
    nArray<nString> boneIds;
    nArray<nMatrix4> boneBinds;
    nArray<nSkinWeight> skinWeights;
    nArray<nVector> polygonNormals;
    nArray<nTangentFrame> polygonTangentFrames;
    nArray<nMaterialSlot> materialSlots;

private:
    // Checks indices against the arrays they address, once after reading.
    bool Validate();
};
