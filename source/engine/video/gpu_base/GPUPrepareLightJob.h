#pragma once
// One light's preparation for the forward technique: the primitives of the
// bucket it reaches and, when it casts shadows, its shadow records. Runs on
// a worker while the main thread draws the base pass.

#include <cstdint>

#include "core/nFrustum.h"
#include "core/nMatrix4.h"
#include "platform/Job.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUPrimitiveSet.h"
#include "video/gpu_base/nGPURenderPass.h"
#include "video/nIViewItem.h"

class nForwardLighting;
class nIRenderLight;

// What the light jobs read of the view, copied on the main thread before
// any job starts: a shadow map rendered for one light swaps the renderer's
// view item and viewport while later jobs still run, so no job reads them
// (nor the registry) directly. Handed to renderables as the view item
// level-of-detail distances are measured from.
class nLightJobView : public nIViewItem
{
public:
    // Copies item (brought up to date first) with the frame's projection,
    // view frustum and shadow settings.
    void Capture(nIViewItem& item, const nGPUFrame& frame);

    // nIViewItem: the copied values.
    nRegistry* GetRegistry() override { return nullptr; }
    void UpdateViewMatrices() override {}
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return inverse; }
    const nMatrix4& GetPreviousWorldMatrix() const override { return previous; }
    void ComputeProjectionMatrix(const float[4], nMatrix4& out) override { out = projection; }
    void ComputeFrustum(const float[4], float, float, nFrustum& out) override { out = frustum; }
    float GetNearDistance() const override { return nearDistance; }
    float GetFarDistance() const override { return farDistance; }
    float GetZoomFactor() const override { return zoom; }
    const nFrustum* GetCullingFrustum() const override { return &frustum; }

    // The view frustum's corners between two view depths, along the lines
    // from its near corners to its far ones.
    void GetCorners(float from, float to, nVector out[8]) const;

    nMatrix4 world;
    nMatrix4 inverse;
    nMatrix4 previous;
    nMatrix4 projection;
    nFrustum frustum;
    float nearDistance = 0.1f;
    float farDistance = 1000.0f;
    float zoom = 1.0f;
    // Shadow settings as the renderer holds them for this frame.
    bool shadowMapping = false;
    int32_t splitCount = 3;
    uint32_t shadowMapSize = 1024;
    bool flipY = true;
};

// One light's share of a forward call, indexed by the light's place in the
// list: what it reaches and whether its shadow map is drawn. Lives in the
// renderer's frame arena, so it holds nothing to destroy.
struct nGPULightPreparation
{
    // Borrowed from the environment's light list.
    nIRenderLight* light = nullptr;
    // Room for the whole bucket, given before the job starts.
    nGPUPrimitiveSpan litPrimitives;
    bool needsShadowMap = false;
    // The shadow preparation ran and filled the light's records.
    bool shadowPrepared = false;
};

class GPUPrepareLightJob : public Bv::Threading::Job
{
public:
    GPUPrepareLightJob(nForwardLighting* lighting, nGPULightPreparation* preparation, nGPUPrimitiveBucket* bucket,
                       nGPUPassMode passMode, nLightJobView* view)
        : Job("Light Draw Setup"), lighting(lighting), preparation(preparation), bucket(bucket),
          passMode(passMode), view(view)
    {
    }
    void Run(int32_t workerIndex) override;

    // Borrowed: all outlive the job, and only the preparation is written.
    nForwardLighting* lighting;
    nGPULightPreparation* preparation;
    nGPUPrimitiveBucket* bucket;
    nGPUPassMode passMode;
    nLightJobView* view;
};
