/*
 * Creates the depth texture that shadow maps are drawn into and prepares each light's shadow
 * records, giving each record a camera, a viewport, a view matrix and a shadow matrix. A spot
 * light uses one record over the whole texture. A point light uses six faces in a 3 x 2 atlas, and
 * a parallel light uses between two and kMaxSplits frustum slices in a 2 x 2 atlas. The Prepare
 * methods read only the light and the nLightJobView copy, so a light job can run them. When asked,
 * each record's casters are culled through that record's camera.
 */
#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "core/nVariant.h"
#include "video/gpu_base/GPUPrepareLightJob.h"
#include "video/gpu_base/nGPUFBO.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShadowRenderData.h"
#include "video/nIRenderLight.h"
#include "video/nLightRenderData.h"
#include "video/nViewCamera.h"

// Shadow maps: the shared depth texture and the per-light preparation
// (cameras, matrices, casters), which may run on a worker; nShadowPass
// draws them on the main thread.

namespace {

constexpr uint32_t kTargetFlags = 3;
// The smallest size accepted. A device's reported maximum must also reach this value to be used.
constexpr uint32_t kMinShadowMapSize = 16;
// Devices that do not say how large a texture may be get this.
constexpr int32_t kDefaultMaxTextureSize = 16384;
// 1 / tan(47.5 degrees): a 95 degree face, so neighbouring faces overlap.
const float kCubeFaceZoom = 1.0f / std::tan(47.5f * 3.14159265f / 180.0f);
constexpr float kPi = 3.14159265f;
// The rotation of each cube face: quarter turns 0 to 3 in the second angle, then a quarter and a
// three-quarter turn in the first angle.
const nVector kCubeFaceAngles[6] = {
    nVector(0.0f, 0.0f, 0.0f),        nVector(0.0f, kPi * 0.5f, 0.0f), nVector(0.0f, kPi, 0.0f),
    nVector(0.0f, kPi * 1.5f, 0.0f), nVector(kPi * 0.5f, 0.0f, 0.0f), nVector(kPi * 1.5f, 0.0f, 0.0f),
};
// The 3 x 2 atlas of a point light's faces.
const float kCubeCells[6][2] = {{0.0f, 0.0f}, {0.33f, 0.0f}, {0.66f, 0.0f},
                                {0.0f, 0.5f}, {0.33f, 0.5f}, {0.66f, 0.5f}};
// Three cells of 0.33 span 0.99 of the texture. Viewport and lookup both use this width.
constexpr float kCubeCellWidth = 0.33f;
// The 2 x 2 atlas of a parallel light's splits.
const float kSplitCells[4][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}};
constexpr uint32_t kMaxSplits = nGPURenderer::kMaxShadowSplits;
static_assert(kMaxSplits == nGPUShadowRenderData::kMaxSplits, "the shadow pass draws as many splits as are made");

bool IsFinite(float value)
{
    return std::isfinite(value);
}

// From clip space to an atlas cell's texture coordinates: the optional y
// flip, -1..1 to 0..1, then the cell's scale and offset.
nMatrix4 ClipToCell(bool flipY, float cellX, float cellY, float width, float height)
{
    // Example: a split in cell (0.5, 0) with width 0.5 maps clip x = -1 to 0.5 and x = 1 to 1.0,
    // and z = -1..1 to 0..1. With flipY the y scale is negated, so clip y = 1 lands at cellY
    // instead of cellY + height.
    nMatrix4 m;
    m(0, 0) = 0.5f * width;
    m(0, 3) = 0.5f * width + cellX;
    m(1, 1) = (flipY ? -0.5f : 0.5f) * height;
    m(1, 3) = 0.5f * height + cellY;
    m(2, 2) = 0.5f;
    m(2, 3) = 0.5f;
    return m;
}

nGPUShadowRenderData* ShadowDataOf(nLightRenderData::ShadowRecord& record)
{
    // The data is made on first use and kept in the record, so later preparations reuse its camera
    // and caster lists. If allocation fails the record stays empty and null is returned.
    if (!record.shadowData)
        record.shadowData.reset(new (std::nothrow) nGPUShadowRenderData());
    // Only this renderer puts shadow data into records.
    return static_cast<nGPUShadowRenderData*>(record.shadowData.get());
}

nLightRenderData::ShadowRecord* SizedRecords(nIRenderLight& light, uint32_t count)
{
    nLightRenderData* data = light.GetRenderData();
    // Null when the light has no render data or its records cannot be resized to count.
    if (!data || !data->ResizeShadowRecords(count))
        return nullptr;
    return data->GetShadowRecords();
}

} // namespace

uint32_t nGPURenderer::ReadShadowMapSize()
{
    // Example: 8192 requested on a device that reports 4096 becomes 4096 with a warning, and 8
    // requested becomes 16.
    const int32_t requested = shaderLibrary.ReadInt("ShadowMapping:Size", 1024);
    int32_t largest = kDefaultMaxTextureSize;
    nVariant answer;
    int number = 0;
    // An answer that is missing, not an integer or below the minimum keeps the default maximum.
    if (GetCapability(nGPUCapability::MaxTextureSize, answer) && answer.GetInt(number) &&
        number >= int32_t(kMinShadowMapSize))
        largest = number;
    const int32_t size = std::clamp(requested, int32_t(kMinShadowMapSize), largest);
    if (size != requested)
        Bv::Log::Warning() << "Shadow map size " << requested << " out of range, using " << size << ".\n";
    return uint32_t(size);
}

void nGPURenderer::CreateShadowMaps()
{
    shadowMapping = registry.GetBool("ShadowMapping:Enable", true);
    shadowMapSize = ReadShadowMapSize();
    Bv::Log::Out() << "Creating shadow maps (" << shadowMapSize << "x" << shadowMapSize << ").\n";
    // When shadows are off, only the texture is dropped. The target is kept for a later call.
    if (!shadowMapping)
    {
        FreeShadowMaps();
        return;
    }
    // Set-up makes the target only when shadows were on then.
    if (!shadowTarget)
        shadowTarget = NewTarget();
    shadowTexture = nullptr;
    shadowTexture = CreateTargetTexture("shadow_map", shadowMapSize, shadowMapSize, TextureFormatDepth24, 0,
                                        kTargetFlags);
    if (!shadowTexture)
        return;
    shadowTexture->SetShadowCompare();
    if (shadowTarget)
        shadowTarget->SetDepthAttachment(shadowTexture);
}

void nGPURenderer::FreeShadowMaps()
{
    // The texture is detached before it is dropped, so the target no longer refers to it.
    if (shadowTarget)
        shadowTarget->SetDepthAttachment(nullptr);
    shadowTexture = nullptr;
}

nMatrix4 nGPURenderer::ComputeSpotLightProjection(const nIRenderLight& light)
{
    const nLightParameters& p = light.GetLightParameters();
    nMatrix4 out;
    // Any light other than a spot gets a default-constructed matrix.
    if (p.type != nLightType::Spot)
        return out;
    // The same clamp the spot camera takes, so projection and culling agree.
    const float t = 1.0f / std::tan(nViewCamera::ClampSpotAngle(p.coneAngle + p.edgeAngle));
    const float n = IsFinite(p.nearDistance) ? p.nearDistance : nViewCamera::kDefaultNear;
    const float f = nViewCamera::EffectiveFar(n, p.volumeRange);
    out(0, 0) = t;
    out(1, 1) = t;
    // After the divide by w = z, depth n maps to 0 and f maps to 1. Example: n 1 and f 11 give z'
    // = 1.1 - 1.1/z, which is 0 at z = 1 and 1 at z = 11.
    out(2, 2) = f / (f - n);
    out(2, 3) = -n * f / (f - n);
    out(3, 2) = 1.0f;
    out(3, 3) = 0.0f;
    return out;
}

float nGPURenderer::ComputePSSMSplit(int32_t k, int32_t count, float nearDistance, float farDistance, float lambda)
{
    // Blends logarithmic and uniform split distances: lambda 1 is fully logarithmic, 0 is fully
    // uniform, and a non-finite lambda counts as 0. Example: near 1, far 100, k 1, count 2, lambda
    // 0.5 give log 10 and uniform 50.5, so 30.25. The logarithmic term divides by nearDistance, so
    // callers pass a positive near distance.
    lambda = IsFinite(lambda) ? std::clamp(lambda, 0.0f, 1.0f) : 0.0f;
    const float t = count > 0 ? float(k) / float(count) : 1.0f;
    const float logarithmic = nearDistance * std::pow(farDistance / nearDistance, t);
    const float uniform = nearDistance + (farDistance - nearDistance) * t;
    return lambda * logarithmic + (1.0f - lambda) * uniform;
}

void nGPURenderer::FitShadowCameraToPoints(const nVector points[8], float pullBack, nViewCamera& camera)
{
    const nMatrix4 world = camera.GetWorldMatrix();
    const nMatrix4& inverse = camera.GetInverseWorldMatrix();
    // The box is built in the camera's own space, so its sides follow the light's orientation.
    nMinMax box(nMatrix4::TransformPoint(inverse, points[0]), nMatrix4::TransformPoint(inverse, points[0]));
    for (int i = 1; i < 8; ++i)
        box.Merge(nMatrix4::TransformPoint(inverse, points[i]));
    nVector centre = box.GetCenter();
    centre.w = 1.0f;
    const nVector xAxis(world(0, 0), world(1, 0), world(2, 0), 0.0f);
    const nVector yAxis(world(0, 1), world(1, 1), world(2, 1), 0.0f);
    const nVector zAxis(world(0, 2), world(1, 2), world(2, 2), 0.0f);
    // The camera sits at the box centre, moved back by pullBack along its z axis so that casters
    // in front of the slice fall inside its volume.
    nVector position = nMatrix4::TransformPoint(world, centre) - zAxis * pullBack;
    position.w = 1.0f;
    float farthest = 0.0f;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    // Far distance and half extents are the largest offsets of the eight points from the new
    // position along each camera axis. They start at 0, so they never go negative.
    for (int i = 0; i < 8; ++i)
    {
        nVector offset = points[i] - position;
        offset.w = 0.0f;
        farthest = std::max(farthest, nVector::Dot(offset, zAxis));
        halfWidth = std::max(halfWidth, std::fabs(nVector::Dot(offset, xAxis)));
        halfHeight = std::max(halfHeight, std::fabs(nVector::Dot(offset, yAxis)));
    }
    // Only the translation changes, so the light's rotation is kept. The orthographic size is
    // twice each half extent.
    nMatrix4 placed = world;
    placed(0, 3) = position.x;
    placed(1, 3) = position.y;
    placed(2, 3) = position.z;
    camera.SetWorldMatrix(placed);
    camera.SetFarDistance(farthest);
    camera.SetOrthographicSize(2.0f * halfWidth, 2.0f * halfHeight);
}

// Culls the casters through the record's camera; runs on a light job's
// worker, so it reads only the view copy and the render queue.
static void CollectCasters(nGPURenderer& renderer, nGPUShadowRenderData& data, const nLightJobView& view)
{
    // The data is reused on every preparation, so it is cleared first to drop the previous
    // casters.
    data.casters.Clear();
    // The copy is never written through: every override only reads it.
    renderer.CollectQueue(data.casters.collected, &data.camera, const_cast<nLightJobView*>(&view), true);
    renderer.ClassifyPrimitives(data.casters);
}

bool nGPURenderer::PrepareSpotLightShadow(nIRenderLight& light, bool collectCasters, const nLightJobView& view)
{
    const nLightParameters& p = light.GetLightParameters();
    // Without a range in front of the light there is nothing to project.
    if (!(p.nearDistance > 0.0f) || !(p.volumeRange > p.nearDistance) || !IsFinite(p.volumeRange))
        return false;
    nLightRenderData::ShadowRecord* records = SizedRecords(light, 1);
    nGPUShadowRenderData* data = records ? ShadowDataOf(records[0]) : nullptr;
    if (!data)
        return false;
    // The single record covers the whole texture, matching the full-size cell passed to ClipToCell
    // below.
    const float size = float(view.shadowMapSize);
    const float viewport[4] = {0.0f, 0.0f, size, size};
    std::copy(viewport, viewport + 4, data->viewport);
    data->camera.SetupFromSpotLight(light);
    nFrustum frustum;
    data->camera.ComputeFrustum(viewport, -1.0f, -1.0f, frustum);
    if (collectCasters)
        CollectCasters(*this, *data, view);
    records[0].viewMatrix = data->camera.GetInverseWorldMatrix();
    // Combines the whole-texture cell mapping with the spot projection, which uses the same angle
    // clamp as the camera.
    nMatrix4::Multiply(records[0].shadowMatrix, ClipToCell(view.flipY, 0.0f, 0.0f, 1.0f, 1.0f),
                       ComputeSpotLightProjection(light));
    return true;
}

bool nGPURenderer::PreparePointLightShadow(nIRenderLight& light, bool collectCasters, const nLightJobView& view)
{
    // Six records, one per cube face. If a face's allocation fails, false is returned with the
    // earlier faces already prepared.
    nLightRenderData::ShadowRecord* records = SizedRecords(light, 6);
    if (!records)
        return false;
    const float size = float(view.shadowMapSize);
    const nVector one(1.0f, 1.0f, 1.0f);
    for (uint32_t face = 0; face < 6; ++face)
    {
        nGPUShadowRenderData* data = ShadowDataOf(records[face]);
        if (!data)
            return false;
        const float x0 = size * kCubeCells[face][0];
        const float y0 = size * kCubeCells[face][1];
        // As wide as the cell the shadow matrix maps to (0.33), not a full
        // third: a third-wide viewport draws the face about 1% wider than
        // it is looked up, so its shadows would land up to seven texels
        // (at 2048) away from their casters.
        const float viewport[4] = {x0, y0, x0 + size * kCubeCellWidth, y0 + size * 0.5f};
        std::copy(viewport, viewport + 4, data->viewport);
        nViewCamera& camera = data->camera;
        camera.SetOrthographic(false);
        camera.SetZoomFactor(kCubeFaceZoom);
        camera.SetNearDistance(nViewCamera::kDefaultNear);
        camera.SetFarDistance(nViewCamera::kDefaultFar);
        nMatrix4 world;
        // Each face rotates the light's world matrix by that face's angles, with no translation
        // and unit scale.
        nMatrix4::Multiply(world, light.GetWorldMatrix(),
                           nMatrix4::ComposeEuler(nVector(0.0f, 0.0f, 0.0f), kCubeFaceAngles[face], one));
        camera.SetWorldMatrix(world);
        nFrustum frustum;
        camera.ComputeFrustum(viewport, -1.0f, -1.0f, frustum);
        if (collectCasters)
            CollectCasters(*this, *data, view);
        records[face].viewMatrix = camera.GetInverseWorldMatrix();
        nMatrix4 projection;
        camera.ComputeProjectionMatrix(viewport, projection);
        nMatrix4::Multiply(records[face].shadowMatrix,
                           ClipToCell(view.flipY, kCubeCells[face][0], kCubeCells[face][1], kCubeCellWidth, 0.5f),
                           projection);
    }
    return true;
}

bool nGPURenderer::PrepareParallelLightShadow(nIRenderLight& light, bool collectCasters, const nLightJobView& view)
{
    const nLightParameters& p = light.GetLightParameters();
    // Slices run from the viewer's near distance to the light's shadow range, not to the view's
    // far distance.
    const float n = view.nearDistance;
    const float f = p.shadowRange;
    // Slices need a positive near distance and a range beyond it.
    if (!(n > 0.0f) || !(f > n) || !IsFinite(f) || !IsFinite(n))
        return false;
    // Records are sized to the maximum even when fewer splits are used.
    nLightRenderData::ShadowRecord* records = SizedRecords(light, kMaxSplits);
    if (!records)
        return false;
    // Whatever the view asks for, at least two and at most kMaxSplits splits are made.
    const int32_t count = std::clamp(view.splitCount, 2, int32_t(kMaxSplits));
    const float size = float(view.shadowMapSize);
    for (int32_t i = 0; i < count; ++i)
    {
        nGPUShadowRenderData* data = ShadowDataOf(records[i]);
        if (!data)
            return false;
        const float cellX = kSplitCells[i][0];
        const float cellY = kSplitCells[i][1];
        // Each split fills one half-by-half quadrant. Example: with size 2048, split 3 covers
        // 1024..2048 on both axes.
        const float viewport[4] = {size * cellX, size * cellY, size * cellX + size * 0.5f,
                                   size * cellY + size * 0.5f};
        std::copy(viewport, viewport + 4, data->viewport);
        // The first slice starts exactly at near, and each later slice starts where the previous
        // one ended, so slices share their boundaries.
        const float sliceNear = i == 0 ? n : ComputePSSMSplit(i, count, n, f, p.shadowDistribution);
        const float sliceFar = ComputePSSMSplit(i + 1, count, n, f, p.shadowDistribution);
        nVector corners[8];
        view.GetCorners(sliceNear, sliceFar, corners);
        nViewCamera& camera = data->camera;
        camera.SetOrthographic(true);
        camera.SetNearDistance(nViewCamera::kDefaultNear);
        camera.SetWorldMatrix(light.GetWorldMatrix());
        // The pull-back is four times the shadow range, so casters well toward the light from the
        // slice are still in front of the camera.
        FitShadowCameraToPoints(corners, 4.0f * f, camera);
        nFrustum frustum;
        camera.ComputeFrustum(viewport, -1.0f, -1.0f, frustum);
        if (collectCasters)
            CollectCasters(*this, *data, view);
        records[i].splitFar = sliceFar;
        records[i].viewMatrix = camera.GetInverseWorldMatrix();
        nMatrix4 projection;
        camera.ComputeProjectionMatrix(viewport, projection);
        nMatrix4::Multiply(records[i].shadowMatrix, ClipToCell(view.flipY, cellX, cellY, 0.5f, 0.5f), projection);
    }
    return true;
}

bool nGPURenderer::PrepareLightShadow(nIRenderLight& light, bool collectCasters, const nLightJobView& view)
{
    // Light types not listed make no records and return false.
    switch (light.GetLightParameters().type)
    {
        case nLightType::Point: return PreparePointLightShadow(light, collectCasters, view);
        case nLightType::Parallel: return PrepareParallelLightShadow(light, collectCasters, view);
        case nLightType::Spot: return PrepareSpotLightShadow(light, collectCasters, view);
        default: return false;
    }
}
