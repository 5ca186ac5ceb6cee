#pragma once
// The forward technique: the base pass of a bucket, then one additive pass
// per light in list order, each light's reach (and shadow records) prepared
// by a job while the base pass draws. Appends the passes as draw records in
// the frame arena and has the device replay them.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/nStack.h"
#include "video/gpu_base/nGPURenderPass.h"

class GPUPrepareLightJob;
class nFrameArena;
class nGPUDevice;
class nShadowPass;
class nIRenderItem;
class nIRenderLight;
class nLightJobView;
struct nVector;
struct nGPUFrame;
struct nGPULightPreparation;
struct nGPURenderPass;
struct nGPURenderPrimitive;

namespace Bv {
namespace Threading {
class JobSystem;
}
} // namespace Bv

using nGPUPrimitiveBucket = nStack<nGPURenderPrimitive*>;

class nForwardLighting
{
public:
    // device and frame are borrowed: the renderer owns both and this. The
    // passes' scratch is the frame's arena.
    // shadows draws the lights' shadow maps (borrowed, as device and frame).
    nForwardLighting(nGPUDevice& device, nGPUFrame& frame, nShadowPass& shadows);
    ~nForwardLighting();
    nForwardLighting(const nForwardLighting&) = delete;
    nForwardLighting& operator=(const nForwardLighting&) = delete;

    // Variant by light type + 4 x shadow map drawn + 8 x projection map.
    static const int32_t LightVariantTable[16];
    // Whether light reaches a box (item space) of item.
    static bool IsPrimitiveLit(const nIRenderItem& item, const nVector& minimum, const nVector& maximum,
                               const nIRenderLight& light);

    void Render(nGPUPrimitiveBucket& bucket, nGPUPassMode passMode);
    // A light job's work: fills the preparation from the bucket; safe on any
    // thread (reads only the view copy, the bucket, the light and the items).
    void PrepareLight(nGPULightPreparation& preparation, const nGPUPrimitiveBucket& bucket, nGPUPassMode passMode,
                      const nLightJobView& view);
    // jobs[k] is light k's job, or null when it was prepared inline.
    void RenderLightContributions(nGPUPassMode passMode, nGPULightPreparation* preparations,
                                  GPUPrepareLightJob* const* jobs, uint32_t count, const nLightJobView& view,
                                  Bv::Threading::JobSystem* system);
    // Adds the jobs' span and their summed run times to the statistics.
    void AddLightJobTimes(GPUPrepareLightJob* const* jobs, uint32_t count);

private:
    // Records the primitives in pass and has the device replay them.
    void DrawPass(nGPURenderPrimitive* const* primitives, uint32_t count, const nGPURenderPass& pass);
    void WaitForLightJob(GPUPrepareLightJob* job, Bv::Threading::JobSystem* system);
    // Light slot's job of the pool, pointed at this pass's work: made by the
    // device the first time (null when that fails, tried again next pass),
    // reused after.
    GPUPrepareLightJob* ReuseLightJob(uint32_t slot, nGPULightPreparation* preparation, nGPUPrimitiveBucket* bucket,
                                      nGPUPassMode passMode, nLightJobView* view);

    nGPUDevice& m_device;
    nGPUFrame& m_frame;
    nShadowPass& m_shadows;
    nFrameArena& m_arena;
    // Owned light jobs, one per light slot of a pass, kept from pass to
    // pass: a job is a cache line with a name, too dear to make per pass.
    std::vector<std::unique_ptr<GPUPrepareLightJob>> m_lightJobs;
};
