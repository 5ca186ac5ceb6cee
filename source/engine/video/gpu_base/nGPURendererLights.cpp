/*
 * Snapshots the view state that light preparation jobs read, and passes the renderer's light
 * preparation, forward rendering and job creation on to its forwardLighting member. Capture fills
 * an nLightJobView on the calling thread. GPUPrepareLightJob::Run later hands that copy, with a
 * preparation and a bucket, to forwardLighting.PrepareLight, so the job reads the copy instead of
 * the live view item.
 */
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

// The light jobs' view copy and the facade's entry points into
// nForwardLighting.

void nLightJobView::Capture(nIViewItem& item, const nGPUFrame& frame)
{
    // The matrices are refreshed before they are read, so the copy matches the item's current
    // transform.
    item.UpdateViewMatrices();
    world = item.GetWorldMatrix();
    inverse = item.GetInverseWorldMatrix();
    previous = item.GetPreviousWorldMatrix();
    projection = frame.projectionMatrix;
    frustum = frame.scene->GetViewFrustum();
    nearDistance = item.GetNearDistance();
    farDistance = item.GetFarDistance();
    zoom = item.GetZoomFactor();
    // Shadows count as on only when they are enabled and a shadow texture exists.
    shadowMapping = frame.shadowMapping && frame.shadowTexture;
    splitCount = frame.programs->GetPSSMSplitCount();
    shadowMapSize = frame.shadowMapSize;
    // Set when textures are not bottom-up. The shadow matrices use it to invert their y mapping.
    flipY = !frame.bottomUpTextures;
}

void nLightJobView::GetCorners(float from, float to, nVector out[8]) const
{
    const float span = farDistance - nearDistance;
    // Turns the distances into 0..1 fractions along each near-to-far frustum edge. Example: near
    // 1, far 101 and from 11 give a = 0.1. A zero span falls back to the whole frustum (a = 0, b =
    // 1).
    const float a = span != 0.0f ? (from - nearDistance) / span : 0.0f;
    const float b = span != 0.0f ? (to - nearDistance) / span : 1.0f;
    for (int i = 0; i < 4; ++i)
    {
        // Corners 0..3 lie on the near plane and 4..7 on the far plane, so corner i and corner i +
        // 4 share an edge.
        const nVector& n = frustum.corners[i];
        const nVector line = frustum.corners[i + 4] - n;
        out[i] = n + line * a;
        out[i + 4] = n + line * b;
        // w is set to 1 so the results transform as points.
        out[i].w = 1.0f;
        out[i + 4].w = 1.0f;
    }
}

void GPUPrepareLightJob::Run(int32_t workerIndex)
{
    (void)workerIndex;
    lighting->PrepareLight(*preparation, *bucket, passMode, *view);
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
    // Returns null when allocation fails instead of throwing, so the caller must check. Run
    // dereferences the preparation, bucket and view, so all three must still exist when the job
    // runs.
    return new (std::nothrow) GPUPrepareLightJob(&forwardLighting, preparation, bucket, passMode, view);
}
