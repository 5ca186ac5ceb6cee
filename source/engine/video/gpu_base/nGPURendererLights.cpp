#include <cstdint>
#include <new>

#include "video/gpu_base/GPUPrepareLightJob.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/nIRenderItem.h"
#include "video/nIRenderLight.h"
#include "video/nIRendererEnvironment.h"
#include "video/nLightRenderData.h"

// The forward technique's light tables, the light jobs' view copy and the
// facade's entry points into nForwardLighting.

const int32_t nGPURenderer::LightVariantTable[16] = {13, 3, 5, 7, 13, 4, 6, 8, 13, 3, 5, 9, 13, 4, 6, 10};

void nLightJobView::Capture(nIViewItem& item, const nGPUFrame& frame)
{
    item.UpdateViewMatrices();
    world = item.GetWorldMatrix();
    inverse = item.GetInverseWorldMatrix();
    previous = item.GetPreviousWorldMatrix();
    projection = frame.projectionMatrix;
    frustum = frame.scene->GetViewFrustum();
    nearDistance = item.GetNearDistance();
    farDistance = item.GetFarDistance();
    zoom = item.GetZoomFactor();
    shadowMapping = frame.shadowMapping && frame.shadowTexture;
    splitCount = frame.programs->GetPSSMSplitCount();
    shadowMapSize = frame.shadowMapSize;
    flipY = !frame.bottomUpTextures;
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
    lighting->PrepareLight(*preparation, *bucket, passMode, *view);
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
                                nGPUPassMode passMode, const nLightJobView& view)
{
    forwardLighting.PrepareLight(preparation, bucket, passMode, view);
}

void nGPURenderer::RenderListForward(nGPUPrimitiveBucket& bucket, nGPUPassMode passMode)
{
    forwardLighting.Render(bucket, passMode);
}

GPUPrepareLightJob* nGPURenderer::NewLightJob(nGPULightPreparation* preparation, nGPUPrimitiveBucket* bucket,
                                              nGPUPassMode passMode, nLightJobView* view)
{
    return new (std::nothrow) GPUPrepareLightJob(&forwardLighting, preparation, bucket, passMode, view);
}

void nGPURenderer::RenderLightContributions(nGPUPassMode passMode, nGPULightPreparation* preparations,
                                            GPUPrepareLightJob* const* jobs, uint32_t count,
                                            const nLightJobView& view, Bv::Threading::JobSystem* system)
{
    forwardLighting.RenderLightContributions(passMode, preparations, jobs, count, view, system);
}

void nGPURenderer::AddLightJobTimes(GPUPrepareLightJob* const* jobs, uint32_t count)
{
    forwardLighting.AddLightJobTimes(jobs, count);
}
