#include <algorithm>
#include <memory>
#include <new>
#include <vector>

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
    // Scripts may draw before any view exists: the base pass alone then.
    std::vector<nIRenderLight*> lit;
    nLightJobView view;
    if (viewItem && environment)
    {
        view.Capture(*viewItem, *this);
        nRenderLightList lights;
        environment->LightsInView(view.world.GetPosition(), viewFrustum, lights, 0);
        for (nIRenderLight* light : lights)
            if (light && KnownLightType(light->GetLightParameters().type) != nLightType::None)
                lit.push_back(light);
    }
    // Sized once before the first job is queued: running jobs write into
    // these slots.
    const size_t count = lit.size();
    std::unique_ptr<nGPULightPreparation[]> preparations(new nGPULightPreparation[count]);
    std::vector<std::unique_ptr<GPUPrepareLightJob>> jobs(count);
    for (size_t i = 0; i < count; ++i)
    {
        preparations[i].light = lit[i];
        jobs[i].reset(NewLightJob(&preparations[i], &bucket, passMode, &view));
    }
    Bv::Threading::JobSystem* system = jobSystem ? jobSystem : Bv::Platform::Get()->GetJobSystem();
    for (size_t i = 0; i < count; ++i)
    {
        // A job that could not be made is prepared here, in its own slot,
        // so the pairing of lights and results stays.
        if (jobs[i])
            system->Submit(jobs[i].get());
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

    std::vector<GPUPrepareLightJob*> raw(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i)
        raw[i] = jobs[i].get();
    if (count > 0)
    {
        RenderLightContributions(passMode, preparations.get(), raw.data(), uint32_t(count), view, system);
        AddLightJobTimes(raw.data(), uint32_t(raw.size()));
    }

    SetCullFace(nGPUCullFace::Front);
    SetDepthFunc(nGPUDepthFunc::Less);
    SetDepthMask(true);
    EnableBlend(false);
    SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
    EndMarker();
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
        DrawPrimitiveList(preparation.litPrimitives, pass);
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
