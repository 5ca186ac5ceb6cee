/*
 * Builds a posed copy of a skinned geometry for tracing. ComputeSkinMatrices gathers one matrix
 * per skin slot from the object. PoseSkinnedGeometry copies the geometry through its meta-tag
 * form, then blends the vertices, per-binding normals and tangent frames by each vertex's bone
 * weights. Polygon normals are rebuilt from the moved vertices, while polygon tangent frames are
 * dropped.
 */
#include "raytracer/SkinnedGeometry.h"

#include <memory>
#include <new>

#include "core/nMetaTag.h"
#include "resources/nGeometry.h"
#include "scene/nObject.h"

namespace {

// The weighted sum of one vertex's bone matrices applied to a value: as a
// point (with translation) or as a direction.
template <class Apply>
nVector Blend(const nSkinWeight& weight, const std::vector<nMatrix4>& bones, const nVector& value, Apply apply)
{
    // Only x, y and z are accumulated; w is set from the input afterwards.
    nVector sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k)
    {
        const float w = weight.weights[k];
        // Weights are read up to the first zero. With weights (0.7, 0.3, 0, 0.5), the 0.5 is never
        // read.
        if (w == 0.0f)
            break;
        // A skipped bone's weight is not handed to the others, so the remaining weights may sum
        // below 1.
        if (weight.bones[k] >= bones.size())
            continue;
        const nVector v = apply(bones[weight.bones[k]], value);
        sum.x += v.x * w;
        sum.y += v.y * w;
        sum.z += v.z * w;
    }
    sum.w = value.w;
    return sum;
}

nVector AsPoint(const nMatrix4& m, const nVector& p) { return nMatrix4::TransformPoint(m, p); }
nVector AsDirection(const nMatrix4& m, const nVector& d) { return nMatrix4::TransformDirection(m, d); }

} // namespace

bool IsSkinnedFor(const nObject& object, const nGeometry& geometry)
{
    return object.HasSkin() && geometry.skinWeights.GetCount() != 0;
}

std::vector<nMatrix4> ComputeSkinMatrices(nObject& object, const nGeometry& geometry)
{
    std::vector<nMatrix4> out;
    const nSkin* skin = object.GetSkin();
    if (!skin)
        return out;
    // Sized to the skin's slot count, so the object can write one matrix per slot through
    // out.data().
    out.resize(skin->boneCount);
    object.ComputeSkinMatrices(geometry.boneBinds, false, out.data());
    return out;
}

nSharedPtr<nGeometry> PoseSkinnedGeometry(const nGeometry& geometry, const std::vector<nMatrix4>& bones)
{
    // The copy is a fresh geometry read back from the written tag. unique_ptr frees the tag on
    // every return path.
    const std::unique_ptr<nMetaTag> written(geometry.ToMetaTag());
    if (!written)
        return nullptr;
    nSharedPtr<nGeometry> posed(new (std::nothrow) nGeometry());
    if (!posed || !posed->FromMetaTag(*written))
        return nullptr;
    nGeometry& g = *posed.Get();
    // Reading computes what the file lacks; a geometry without UVs has no
    // tangent frames, and its binding tangents stay absent.
    g.EnsureVertexNormal(-1.0f);
    g.ComputeVertexTangentFrame();
    const uint32_t vertexCount = g.vertices.GetCount();
    // Weights must be stored one per vertex. Otherwise the copy comes back unposed, though with
    // its normals and frames computed.
    if (g.skinWeights.GetCount() != vertexCount)
        return posed;
    const uint32_t bindingCount = g.bindings.GetCount();
    // Normals and frames are blended only when stored one per binding, which is the layout the hit
    // interpolation reads.
    const bool normals = g.vertexNormals.GetCount() == bindingCount;
    const bool frames = g.vertexTangentFrames.GetCount() == bindingCount;
    for (uint32_t b = 0; b < bindingCount; ++b)
    {
        const uint32_t v = g.bindings[b];
        // A binding pointing past the vertices has no weights to read, so it is left as it is.
        if (v >= vertexCount)
            continue;
        const nSkinWeight& weight = g.skinWeights[v];
        if (normals)
            g.vertexNormals[b] = Blend(weight, bones, g.vertexNormals[b], AsDirection);
        if (frames)
        {
            nTangentFrame& frame = g.vertexTangentFrames[b];
            frame.tangent = Blend(weight, bones, frame.tangent, AsDirection);
            frame.bitangent = Blend(weight, bones, frame.bitangent, AsDirection);
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        nVector p = Blend(g.skinWeights[v], bones, g.vertices[v], AsPoint);
        // Blend carried the stored w through unchanged. A posed vertex gets a point's w of 1.
        p.w = 1.0f;
        g.vertices[v] = p;
    }
    // The polygon normals and tangents computed while reading describe the
    // bind pose.
    g.polygonNormals.Free();
    g.polygonTangentFrames.Free();
    // Recomputed from the posed vertices. The polygon tangent frames stay freed.
    g.ComputePolygonNormal();
    return posed;
}
