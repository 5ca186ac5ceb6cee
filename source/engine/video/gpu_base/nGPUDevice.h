#pragma once
// The device as the renderer's passes see it: replaying draw records,
// drawing a bucket of primitives in a pass, binding programs and targets,
// and the few fixed-state calls a pass still makes around its records. The
// GPU renderer implements it over its back end; a pass holds this and the
// frame (nGPUFrame), never the renderer.

#include <cstdint>

#include "core/nStack.h"
#include "video/gpu_base/nGPURenderPass.h"
#include "video/gpu_base/nGPUState.h"

class GPUPrepareLightJob;
class nDrawRecordList;
class nGPUDisplayList;
class nIRenderItem;
class nMatrix4;
class nIViewItem;
struct nDrawPassBegin;
class nGPUFBO;
class nGPUShader;
class nGPUVBO;
class nIRenderLight;
class nLightJobView;
struct nGPULightPreparation;
struct nGPURenderPrimitive;
struct nColor;
struct nRectF;

using nGPUPrimitiveBucket = nStack<nGPURenderPrimitive*>;

namespace Bv {
namespace Threading {
class JobSystem;
}
} // namespace Bv

class nGPUDevice
{
public:
    // Records.
    // Draws the records in order through the binding cache, which is
    // cleared before and after.
    virtual void ReplayRecords(const nDrawRecordList& records) = 0;
    // One record per primitive with an item, appended while the list has room.
    virtual void AppendPrimitiveRecords(nDrawRecordList& records, nGPURenderPrimitive* const* primitives,
                                        uint32_t count, const nGPURenderPass& pass) = 0;
    // Records the bucket's primitives for the pass and replays them.
    virtual void DrawPrimitiveList(nGPUPrimitiveBucket& bucket, const nGPURenderPass& pass) = 0;
    // Records one list of item for the pass and replays it.
    virtual void DrawPrimitive(nGPUDisplayList* list, nIRenderItem* item, const nGPURenderPass& pass) = 0;

    // Targets and the output.
    // Null binds the window.
    virtual void BindRenderTarget(nGPUFBO* target) = 0;
    // Copies source's first colour attachment to the window when the device
    // can without drawing; false (nothing done) leaves it to a screen pass.
    virtual bool CopyTargetToWindow(nGPUFBO* source) = 0;
    virtual void ClearFrame(float red, float green, float blue, float alpha, float depth, uint32_t flags) = 0;
    virtual void GetOutputSize(uint32_t& width, uint32_t& height) = 0;
    virtual void SetViewport(const nRectF& rectangle) = 0;
    virtual void SetClipping(const nRectF* rectangle) = 0;
    virtual void GetClipping(nRectF& out) = 0;

    // Programs and buffers. The makers return null when memory runs out.
    virtual nGPUVBO* NewVBO() = 0;
    virtual nGPUDisplayList* NewDisplayList() = 0;
    virtual bool BindShader(nGPUShader* program, nGPUShader* previous) = 0;
    virtual void BindVertexBuffer(nGPUVBO* buffer, uint32_t stride) = 0;
    virtual void BindIndexBuffer(nGPUVBO* buffer) = 0;

    // A pass's start (target, viewport, clear) as a pass-begin record.
    virtual void BeginPass(const nDrawPassBegin& begin) = 0;
    // The view drawn from, and a change of it with its matrices applied.
    virtual nIViewItem* GetDrawingView() const = 0;
    virtual void UseView(nIViewItem* view) = 0;

    // Fixed state a pass sets around its records.
    virtual void SetCullFace(nGPUCullFace face) = 0;
    virtual void EnableCulling(bool enable) = 0;
    virtual void SetDepthFunc(nGPUDepthFunc function) = 0;
    virtual void SetDepthMask(bool enable) = 0;
    virtual void SetBlendFunc(nGPUBlendFactor source, nGPUBlendFactor destination) = 0;
    virtual void EnableBlend(bool enable) = 0;
    virtual void SetAlphaTest(bool enable, float threshold) = 0;

    // Profiler markers around a step.
    virtual void BeginMarker(const char* label, const nColor& color) = 0;
    virtual void EndMarker() = 0;

    // A light's shadow records filled from the view copy (false when the
    // light has none this frame); nShadowPass draws its map from them.
    virtual bool PrepareLightShadow(nIRenderLight& light, bool collectCasters, const nLightJobView& view) = 0;
    // The job system light jobs go to; null for the platform's.
    virtual Bv::Threading::JobSystem* GetJobSystem() const = 0;
    // A new light job preparing for the forward lighting, or null when
    // memory runs out.
    virtual GPUPrepareLightJob* NewLightJob(nGPULightPreparation* preparation, nGPUPrimitiveBucket* bucket,
                                            nGPUPassMode passMode, nLightJobView* view) = 0;

protected:
    ~nGPUDevice() = default;
};
