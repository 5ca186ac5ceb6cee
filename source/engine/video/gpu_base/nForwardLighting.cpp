#include "video/gpu_base/nForwardLighting.h"

#include <cstdint>
#include <memory>

#include "core/nFrameArena.h"
#include "platform/JobSystem.h"
#include "platform/Platform.h"
#include "resources/nBasicMaterial.h"
#include "video/gpu_base/GPUPrepareLightJob.h"
#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nShadowPass.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/nIRenderItem.h"
#include "video/nIRenderLight.h"
#include "video/nIRendererEnvironment.h"
#include "video/nLightRenderData.h"

namespace {

const nColor kMarkerColor(1.0f, 1.0f, 1.0f, 1.0f);

bool IsUnlit(const nRenderMaterial* material)
{
    return material && (material->renderFlags & nRenderFlagUnlit);
}

} // namespace

const int32_t nForwardLighting::LightVariantTable[16] = {13, 3, 5, 7, 13, 4, 6, 8, 13, 3, 5, 9, 13, 4, 6, 10};

nForwardLighting::nForwardLighting(nGPUDevice& device, nGPUFrame& frame, nShadowPass& shadows)
    : m_device(device), m_frame(frame), m_shadows(shadows), m_arena(frame.frameArena)
{
}

bool nForwardLighting::IsPrimitiveLit(const nIRenderItem& item, const nVector& minimum, const nVector& maximum,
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

nForwardLighting::~nForwardLighting() = default;

void nForwardLighting::DrawPass(nGPURenderPrimitive* const* primitives, uint32_t count, const nGPURenderPass& pass)
{
    nFrameArena::Scope scratch(m_arena);
    nDrawRecordList records(m_arena, count);
    m_device.AppendPrimitiveRecords(records, primitives, count, pass);
    m_device.SubmitRecords(records);
}

void nForwardLighting::PrepareLight(nGPULightPreparation& preparation, const nGPUPrimitiveBucket& bucket,
                                    nGPUPassMode passMode, const nLightJobView& view)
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
        preparation.shadowPrepared = m_device.PrepareLightShadow(light, preparation.needsShadowMap, view);
}

void nForwardLighting::Render(nGPUPrimitiveBucket& bucket, nGPUPassMode passMode)
{
    m_device.BeginStepMarker("nGPURenderer::RenderListForward", kMarkerColor);
    if (bucket.IsEmpty())
    {
        m_device.EndStepMarker();
        return;
    }
    // The preparations and the job list live until the pass ends.
    nFrameArena::Scope scratch(m_arena);
    // Scripts may draw before any view exists: the base pass alone then.
    nLightJobView view;
    nRenderLightList lights;
    nIViewItem* viewItem = m_frame.scene->GetViewItem();
    nIRendererEnvironment* environment = m_frame.scene->GetEnvironment();
    if (viewItem && environment)
    {
        view.Capture(*viewItem, m_frame);
        environment->LightsInView(view.world.GetPosition(), m_frame.scene->GetViewFrustum(), lights, 0);
    }
    uint32_t count = 0;
    for (nIRenderLight* light : lights)
        if (light && KnownLightType(light->GetLightParameters().type) != nLightType::None)
            ++count;
    // Sized once before the first job is queued: running jobs write into
    // these slots, each light's lit list with room for the whole bucket.
    const uint32_t primitives = bucket.GetCount();
    auto* preparations = m_arena.NewArray<nGPULightPreparation>(count);
    auto* jobs = m_arena.NewArray<GPUPrepareLightJob*>(count);
    const bool fits = count == 0 || size_t(primitives) <= SIZE_MAX / sizeof(nGPURenderPrimitive*) / count;
    auto* lit = !fits ? nullptr
                      : static_cast<nGPURenderPrimitive**>(m_arena.Allocate(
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
    if (m_lightJobs.size() < count)
        m_lightJobs.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        jobs[i] = ReuseLightJob(i, &preparations[i], &bucket, passMode, &view);
    Bv::Threading::JobSystem* system =
        m_device.GetJobSystem() ? m_device.GetJobSystem() : Bv::Platform::Get()->GetJobSystem();
    for (uint32_t i = 0; i < count; ++i)
    {
        // A job that could not be made is prepared here, in its own slot,
        // so the pairing of lights and results stays. A lone light's job
        // runs here too: with no other job to share the work with, a worker
        // would only add its wake-up to every frame.
        if (!jobs[i])
            PrepareLight(preparations[i], bucket, passMode, view);
        else if (count == 1)
            system->RunHere(jobs[i]);
        else
            system->Submit(jobs[i]);
    }

    m_device.BeginStepMarker("nGPURenderer::DrawForwardBaseConstant", kMarkerColor);
    nGPURenderPass pass;
    pass.lightPass = LightPassBase;
    pass.passMode = passMode;
    pass.variant = PassConstant;
    DrawPass(bucket.GetData(), bucket.GetCount(), pass);
    m_device.EndStepMarker();

    if (count > 0)
    {
        RenderLightContributions(passMode, preparations, jobs, count, view, system);
        AddLightJobTimes(jobs, count);
    }
    m_device.EndStepMarker();
}

GPUPrepareLightJob* nForwardLighting::ReuseLightJob(uint32_t slot, nGPULightPreparation* preparation,
                                                    nGPUPrimitiveBucket* bucket, nGPUPassMode passMode,
                                                    nLightJobView* view)
{
    std::unique_ptr<GPUPrepareLightJob>& job = m_lightJobs[slot];
    if (!job)
    {
        job.reset(m_device.NewLightJob(preparation, bucket, passMode, view));
        return job.get();
    }
    // Every job of the last pass was waited for: this one is done.
    job->preparation = preparation;
    job->bucket = bucket;
    job->passMode = passMode;
    job->view = view;
    return job.get();
}

void nForwardLighting::WaitForLightJob(GPUPrepareLightJob* job, Bv::Threading::JobSystem* system)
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

void nForwardLighting::RenderLightContributions(nGPUPassMode passMode, nGPULightPreparation* preparations,
                                                GPUPrepareLightJob* const* jobs, uint32_t count,
                                                const nLightJobView& view, Bv::Threading::JobSystem* system)
{
    m_device.BeginStepMarker("Render light contribution", kMarkerColor);
    nGPURenderPass pass;
    pass.lightPass = LightPassLight;
    pass.passMode = passMode;
    pass.variant = PassConstant;
    for (uint32_t k = 0; k < count; ++k)
    {
        WaitForLightJob(jobs[k], system);
        nGPULightPreparation& preparation = preparations[k];
        nIRenderLight& light = *preparation.light;
        ++m_frame.drawStatistics->lightsProcessed;
        if (preparation.litPrimitives.IsEmpty())
            continue;
        // A shadow map only over records this frame's preparation filled:
        // after a failed one the light keeps none or an earlier frame's,
        // and a shadowed pass would shade it through a camera that is not
        // this frame's. It draws unshadowed instead, as if it cast none.
        const bool shadowed = preparation.needsShadowMap && preparation.shadowPrepared;
        if (shadowed)
        {
            m_device.BeginStepMarker("Render shadow map", kMarkerColor);
            m_shadows.Render(light, view);
            // Back to the frame's target, as it was: nothing cleared.
            nDrawPassBegin back;
            back.sets = nDrawPassBegin::SetsTarget;
            back.target = m_frame.offscreenComposition ? m_frame.currentTarget : nullptr;
            m_device.BeginPass(back);
            m_device.EndStepMarker();
        }
        const nLightParameters& parameters = light.GetLightParameters();
        const nLightRenderData* data = light.GetRenderData();
        const bool projected = data && data->GetProjectionMap();
        const int32_t type = int32_t(KnownLightType(parameters.type));
        // Copied now: another bucket may prepare the light again before this
        // pass is replayed.
        if (!(pass.light = m_device.CaptureLight(light)))
            continue;
        pass.shadowMap = m_frame.shadowTexture.Get();
        pass.variant = LightVariantTable[type + (shadowed ? 4 : 0) + (projected ? 8 : 0)];
        DrawPass(preparation.litPrimitives.GetData(), preparation.litPrimitives.GetCount(), pass);
    }
    m_device.EndStepMarker();
}

void nForwardLighting::AddLightJobTimes(GPUPrepareLightJob* const* jobs, uint32_t count)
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
    nRendererStatistics& statistics = *m_frame.drawStatistics;
    statistics.lightSliceTime += latest - earliest;
    statistics.lightTasksTime += tasks;
}
