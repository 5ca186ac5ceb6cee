#pragma once
// The device as the renderer's passes see it: appending and submitting draw
// records, the output's size and clipping, the buffers a pass keeps, the
// view, markers and the lights' shadow preparation. The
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
struct nDrawLight;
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
    // Submits a pass's records. While the frame's list is open they go into
    // it, to be replayed after the passes submitted before them; else they
    // are replayed at once. Either way each is drawn under the fixed state
    // it declares, item records through the binding cache (cleared before
    // and after the pass), and the device is back at rest after the pass.
    virtual void SubmitRecords(const nDrawRecordList& records) = 0;
    // One record per primitive with an item, appended while the list has
    // room. Each call is one primitive list: it ages the terrain pages once
    // and counts one queue pass, whatever it holds.
    virtual void AppendPrimitiveRecords(nDrawRecordList& records, nGPURenderPrimitive* const* primitives,
                                        uint32_t count, const nGPURenderPass& pass) = 0;
    // A pass's start (target, viewport, clear, clipping...) submitted as a
    // pass-begin record.
    virtual void BeginPass(const nDrawPassBegin& begin) = 0;
    // The light a pass's records are lit by, copied now into the frame's
    // arena as the frame's view item sees it (the drawing camera without
    // one), so replay reads neither. Null when memory runs out.
    virtual const nDrawLight* CaptureLight(const nIRenderLight& light) = 0;

    // The output.
    // Copies source's first colour attachment to the window when the device
    // can without drawing; false (nothing done) leaves it to a screen pass.
    // Outside the frame's list: the copy happens at once.
    virtual bool CopyTargetToWindow(nGPUFBO* source) = 0;
    virtual void GetOutputSize(uint32_t& width, uint32_t& height) = 0;
    // The clipping the passes submitted so far leave (a rectangle of -1
    // when off), to be given back after a pass of its own.
    virtual void GetPassClipping(nRectF& out) = 0;

    // Buffers the passes keep. The makers return null when memory runs out.
    virtual nGPUVBO* NewVBO() = 0;
    virtual nGPUDisplayList* NewDisplayList() = 0;

    // The view drawn from, and a change of it: its matrices are applied now
    // for what the passes compute, and submitted as a view record for the
    // records after it.
    virtual nIViewItem* GetDrawingView() const = 0;
    virtual void UseView(nIViewItem* view) = 0;

    // Profiler markers around a step, submitted as marker records.
    virtual void BeginStepMarker(const char* label, const nColor& color) = 0;
    virtual void EndStepMarker() = 0;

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
