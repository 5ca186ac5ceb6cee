#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/JobSystem.h"
#include "platform/Platform.h"
#include "resources/nBasicMaterial.h"
#include "video/gpu_base/GPUPrepareLightJob.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/nIRenderItem.h"
#include "video/nIRenderLight.h"
#include "video/nIRendererEnvironment.h"
#include "video/nLightRenderData.h"

// The forward technique's lights: one preparation job per light while the
// base pass draws, then one additive pass per light in list order.

namespace {

const nColor kMarkerColor(1.0f, 1.0f, 1.0f, 1.0f);

bool IsUnlit(const nRenderMaterial* material)
{
    return material && (material->renderFlags & nRenderFlagUnlit);
}

} // namespace

const int32_t nGPURenderer::LightVariantTable[16] = {13, 3, 5, 7, 13, 4, 6, 8, 13, 3, 5, 9, 13, 4, 6, 10};

void nLightJobView::Capture(nIViewItem& item, const nGPURenderer& renderer)
{
    item.UpdateViewMatrices();
    world = item.GetWorldMatrix();
    inverse = item.GetInverseWorldMatrix();
    previous = item.GetPreviousWorldMatrix();
    projection = renderer.GetProjectionMatrix();
    frustum = renderer.GetViewFrustum();
    nearDistance = item.GetNearDistance();
    farDistance = item.GetFarDistance();
    zoom = item.GetZoomFactor();
    shadowMapping = renderer.IsShadowMappingEnabled() && renderer.GetShadowMapTexture();
    splitCount = renderer.GetShaderLibrary().GetPSSMSplitCount();
    shadowMapSize = renderer.GetShadowMapSize();
    flipY = !renderer.HasBottomUpTextures();
}

void nLightJobView::GetCorners(float from, float to, nVector out[8]) const
{
    const float span = farDistance - nearDistance;
    const float a = span != 0.0f ? (from - nearDistance) / span : 0.0f;
    const float b = span != 0.0f ? (to - nearDistance) / span : 1.0f;
    for (int i = 0; i < 4; ++i)
    {
        const nVector& n = frustum.corners[i];
        const nVector line = frustum.corners[i + 4] - n;
        out[i] = n + line * a;
        out[i + 4] = n + line * b;
        out[i].w = 1.0f;
        out[i + 4].w = 1.0f;
    }
}

void GPUPrepareLightJob::Run(int32_t workerIndex)
{
    (void)workerIndex;
    renderer->PrepareLight(*preparation, *bucket, passMode, *view);
}

bool nGPURenderer::IsPrimitiveLit(const nIRenderItem& item, const nVector& minimum, const nVector& maximum,
                                  const nIRenderLight& light)
{
    const nLightParameters& parameters = light.GetLightParameters();
    if (parameters.type == nLightType::Point)
    {
        const float range = parameters.range;
        // Not above 0 (NaN too): the light is unlimited.
        if (!(range > 0.0f))
            return true;
        const nVector p = nMatrix4::TransformPoint(item.GetInverseWorldMatrix(), light.GetPosition());
        return maximum.x > p.x - range && minimum.x < p.x + range && maximum.y > p.y - range &&
               minimum.y < p.y + range && maximum.z > p.z - range && minimum.z < p.z + range;
    }
    if (parameters.type == nLightType::Spot)
    {
        const nMinMax box(minimum, maximum);
        return light.GetFrustum().ClassifyMinMax(box, &item.GetWorldMatrix()) != nFrustum::Outside;
    }
    return true;
}

void nGPURenderer::PrepareLight(nGPULightPreparation& preparation, const nGPUPrimitiveBucket& bucket,
                                int32_t passMode, const nLightJobView& view)
{
    nIRenderLight& light = *preparation.light;
    preparation.needsShadowMap = false;
    preparation.shadowPrepared = false;
    for (nGPURenderPrimitive* primitive : bucket)
    {
        if (!primitive || !primitive->item)
            continue;
        nVector minimum;
        nVector maximum;
        const nRenderMaterial* material = nullptr;
        bool bounded = true;
        if (primitive->kind == PrimitiveGeometry && primitive->displayList)
        {
            minimum = primitive->displayList->boundsMin;
            maximum = primitive->displayList->boundsMax;
            material = primitive->displayList->GetMaterial();
        }
        else if (primitive->kind == PrimitiveTerrain && primitive->terrain)
        {
            nMinMax box;
            bounded = primitive->terrain->GetNodeBounds(box);
            minimum = box.min;
            maximum = box.max;
            material = primitive->terrain->material;
        }
        else
            continue;
        if (IsUnlit(material))
            continue;
        if (!bounded || IsPrimitiveLit(*primitive->item, minimum, maximum, light))
            preparation.litPrimitives.Push(primitive);
    }
    if (preparation.litPrimitives.IsEmpty())
        return;
    const nLightParameters& parameters = light.GetLightParameters();
    preparation.needsShadowMap = view.shadowMapping && parameters.shadow == 2 &&
                                 (passMode != PassModeBlended || parameters.shadowCastAll);
    const nLightRenderData* data = light.GetRenderData();
    const bool projected = parameters.type == nLightType::Spot && data && data->GetProjectionMap();
    if (preparation.needsShadowMap || projected)
        preparation.shadowPrepared = PrepareLightShadow(light, preparation.needsShadowMap, view);
}

void nGPURenderer::RenderListForward(nGPUPrimitiveBucket& bucket, int32_t passMode)
{
    BeginMarker("nGPURenderer::RenderListForward", kMarkerColor);
    if (bucket.IsEmpty())
    {
        EndMarker();
        return;
    }
    // The preparations and the job list live until the pass ends.
    nFrameArena::Scope scratch(frameArena);
    // Scripts may draw before any view exists: the base pass alone then.
    nLightJobView view;
    nRenderLightList lights;
    if (viewItem && environment)
    {
        view.Capture(*viewItem, *this);
        environment->LightsInView(view.world.GetPosition(), viewFrustum, lights, 0);
    }
    uint32_t count = 0;
    for (nIRenderLight* light : lights)
        if (light && KnownLightType(light->GetLightParameters().type) != nLightType::None)
            ++count;
    // Sized once before the first job is queued: running jobs write into
    // these slots, each light's lit list with room for the whole bucket.
    const uint32_t primitives = bucket.GetCount();
    auto* preparations = frameArena.NewArray<nGPULightPreparation>(count);
    auto* jobs = frameArena.NewArray<GPUPrepareLightJob*>(count);
    const bool fits = count == 0 || size_t(primitives) <= SIZE_MAX / sizeof(nGPURenderPrimitive*) / count;
    auto* lit = !fits ? nullptr
                      : static_cast<nGPURenderPrimitive**>(frameArena.Allocate(
                            sizeof(nGPURenderPrimitive*) * size_t(primitives) * count, alignof(void*)));
    // Without memory for them the lights are left out, not the pass.
    if (!preparations || !jobs || !lit)
        count = 0;
    else
    {
        uint32_t i = 0;
        for (nIRenderLight* light : lights)
            if (light && KnownLightType(light->GetLightParameters().type) != nLightType::None)
            {
                preparations[i].light = light;
                preparations[i].litPrimitives.Assign(lit + size_t(i) * primitives, primitives);
                ++i;
            }
    }
    if (lightJobs.size() < count)
        lightJobs.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        jobs[i] = ReuseLightJob(i, &preparations[i], &bucket, passMode, &view);
    Bv::Threading::JobSystem* system = jobSystem ? jobSystem : Bv::Platform::Get()->GetJobSystem();
    for (uint32_t i = 0; i < count; ++i)
    {
        // A job that could not be made is prepared here, in its own slot,
        // so the pairing of lights and results stays.
        if (jobs[i])
            system->Submit(jobs[i]);
        else
            PrepareLight(preparations[i], bucket, passMode, view);
    }

    BeginMarker("nGPURenderer::DrawForwardBaseConstant", kMarkerColor);
    nGPURenderPass pass;
    pass.lightPass = LightPassBase;
    pass.passMode = passMode;
    pass.variant = PassConstant;
    ApplyPassState(pass);
    DrawPrimitiveList(bucket, pass);
    EndMarker();

    if (count > 0)
    {
        RenderLightContributions(passMode, preparations, jobs, count, view, system);
        AddLightJobTimes(jobs, count);
    }

    SetCullFace(nGPUCullFace::Front);
    SetDepthFunc(nGPUDepthFunc::Less);
    SetDepthMask(true);
    EnableBlend(false);
    SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
    EndMarker();
}

GPUPrepareLightJob* nGPURenderer::ReuseLightJob(uint32_t slot, nGPULightPreparation* preparation,
                                                nGPUPrimitiveBucket* bucket, int32_t passMode, nLightJobView* view)
{
    std::unique_ptr<GPUPrepareLightJob>& job = lightJobs[slot];
    if (!job)
    {
        job.reset(NewLightJob(preparation, bucket, passMode, view));
        return job.get();
    }
    // Every job of the last pass was waited for: this one is done.
    job->preparation = preparation;
    job->bucket = bucket;
    job->passMode = passMode;
    job->view = view;
    return job.get();
}

GPUPrepareLightJob* nGPURenderer::NewLightJob(nGPULightPreparation* preparation, nGPUPrimitiveBucket* bucket,
                                              int32_t passMode, nLightJobView* view)
{
    return new (std::nothrow) GPUPrepareLightJob(this, preparation, bucket, passMode, view);
}

void nGPURenderer::WaitForLightJob(GPUPrepareLightJob* job, Bv::Threading::JobSystem* system)
{
    if (!job)
        return;
    // While our job waits in the queue, run queued jobs here (ours among
    // them) rather than spin idle.
    while (!job->IsDone() && system->RunOne(0))
    {
    }
    system->Wait(job);
}

void nGPURenderer::RenderLightContributions(int32_t passMode, nGPULightPreparation* preparations,
                                            GPUPrepareLightJob* const* jobs, uint32_t count,
                                            const nLightJobView& view, Bv::Threading::JobSystem* system)
{
    BeginMarker("Render light contribution", kMarkerColor);
    nGPURenderPass pass;
    pass.lightPass = LightPassLight;
    pass.passMode = passMode;
    pass.variant = PassConstant;
    ApplyPassState(pass);
    SetDepthMask(false);
    SetDepthFunc(nGPUDepthFunc::LessEqual);
    for (uint32_t k = 0; k < count; ++k)
    {
        WaitForLightJob(jobs[k], system);
        nGPULightPreparation& preparation = preparations[k];
        nIRenderLight& light = *preparation.light;
        ++statistics.lightsProcessed;
        if (preparation.litPrimitives.IsEmpty())
            continue;
        // A shadow map only over records this frame's preparation filled.
        const bool shadowed = preparation.needsShadowMap && preparation.shadowPrepared;
        if (shadowed)
        {
            BeginMarker("Render shadow map", kMarkerColor);
            SetDepthMask(true);
            RenderShadowMap(light, view);
            SetDepthMask(false);
            BindRenderTarget(offscreenComposition ? currentTarget : nullptr);
            ApplyPassState(pass);
            EndMarker();
        }
        const nLightParameters& parameters = light.GetLightParameters();
        const nLightRenderData* data = light.GetRenderData();
        const bool projected = data && data->GetProjectionMap();
        const int32_t type = int32_t(KnownLightType(parameters.type));
        pass.light = &light;
        pass.variant = LightVariantTable[type + (shadowed ? 4 : 0) + (projected ? 8 : 0)];
        DrawPrimitiveList(preparation.litPrimitives.GetData(), preparation.litPrimitives.GetCount(), pass);
    }
    pass.light = nullptr;
    EndMarker();
}

void nGPURenderer::AddLightJobTimes(GPUPrepareLightJob* const* jobs, uint32_t count)
{
    Bv::Time earliest;
    Bv::Time latest;
    Bv::Time tasks;
    bool any = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!jobs[i])
            continue;
        const Bv::Time start = jobs[i]->GetStartTime();
        const Bv::Time end = jobs[i]->GetEndTime();
        if (start == Bv::Time() && end == Bv::Time())
            continue;
        if (!any || start < earliest)
            earliest = start;
        if (!any || end > latest)
            latest = end;
        tasks += end - start;
        any = true;
    }
    if (!any)
        return;
    statistics.lightSliceTime += latest - earliest;
    statistics.lightTasksTime += tasks;
}
