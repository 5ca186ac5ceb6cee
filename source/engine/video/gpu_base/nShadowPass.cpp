/*
 * Renders one light's shadow map. It binds the shared shadow target at its full size with depth
 * cleared, then draws each prepared shadow record's casters with the depth variant of the opaque
 * base pass, seen from the record's own camera. Afterwards it restores the target, viewport, view
 * and clipping that were current before. That restore depends on reading the clipping, viewport
 * and view before anything is changed.
 */
#include "video/gpu_base/nShadowPass.h"

#include <algorithm>

#include "core/nFrameArena.h"
#include "video/gpu_base/GPUPrepareLightJob.h"
#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPUShadowRenderData.h"
#include "video/nIRenderLight.h"
#include "video/nLightRenderData.h"

namespace {

// Colour of the device step marker around the shadow pass.
const nColor kMarkerColor(1.0f, 1.0f, 1.0f, 1.0f);

} // namespace

void nShadowPass::Render(nIRenderLight& light, const nLightJobView& view)
{
    nLightRenderData* renderData = light.GetRenderData();
    nGPUFBO* target = m_frame.shadowTarget;
    // Without render data, or without the frame's shadow target and texture, nothing is drawn and
    // no state is changed.
    if (!renderData || !target || !m_frame.shadowTexture)
        return;
    const nLightType type = light.GetLightParameters().type;
    uint32_t count = renderData->GetShadowRecordCount();
    // A parallel light draws as many records as its split count, held to 2..kMaxSplits and never
    // more than it has: a split count of 1 with 4 records gives 2.
    if (type == nLightType::Parallel)
        count = std::min(count, uint32_t(std::clamp(view.splitCount, 2, int32_t(nGPUShadowRenderData::kMaxSplits))));
    nLightRenderData::ShadowRecord* shadowRecords = renderData->GetShadowRecords();

    m_device.BeginStepMarker("nGPURenderer::RenderShadowMap", kMarkerColor);
    nRectF clipping;
    // The current clipping is read before this pass changes it, so it can be put back at the end.
    m_device.GetPassClipping(clipping);
    nDrawPassBegin unclipped;
    unclipped.sets = nDrawPassBegin::SetsClipping;
    m_device.BeginPass(unclipped);
    const nRectF savedViewport = m_frame.viewport;
    nIViewItem* savedView = m_device.GetDrawingView();
    const float size = float(m_frame.shadowMapSize);
    // The map's target, all of it, its depth cleared.
    nDrawPassBegin begin;
    begin.sets = nDrawPassBegin::SetsTarget | nDrawPassBegin::SetsViewport | nDrawPassBegin::SetsClear;
    begin.target = target;
    // Width and height are both the shadow map size, so the map is square.
    begin.viewport[2] = size;
    begin.viewport[3] = size;
    begin.clearColor[3] = 0.0f;
    begin.clearFlags = nRenderer::ClearDepth;
    m_device.BeginPass(begin);

    // Casters are drawn with the depth variant of the opaque base pass.
    nGPURenderPass pass;
    pass.lightPass = LightPassBase;
    pass.passMode = PassModeOpaque;
    pass.variant = PassDepth;
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* data = static_cast<nGPUShadowRenderData*>(shadowRecords[i].shadowData.get());
        if (!data)
            continue;
        // A spot light draws over the whole map set up by begin; every other type keeps to its
        // record's atlas cell.
        if (type != nLightType::Spot)
        {
            // The split's cell of the atlas, drawn only there.
            nDrawPassBegin cellBegin;
            cellBegin.sets = nDrawPassBegin::SetsViewport | nDrawPassBegin::SetsClipping;
            std::copy(data->viewport, data->viewport + 4, cellBegin.viewport);
            cellBegin.clipped = true;
            std::copy(data->viewport, data->viewport + 4, cellBegin.clipping);
            m_device.BeginPass(cellBegin);
        }
        m_device.UseView(&data->camera);
        // Each bucket is a list of its own: the binding cache is cleared
        // between them.
        for (nGPUBucket bucket : {BucketOpaque, BucketFramebuffer})
        {
            const nGPUPrimitiveBucket& casters = data->casters.buckets[bucket];
            nFrameArena::Scope scratch(m_frame.frameArena);
            nDrawRecordList records(m_frame.frameArena, casters.GetCount());
            m_device.AppendPrimitiveRecords(records, casters.GetData(), casters.GetCount(), pass);
            // The faces the pass culls around its casters, declared on each.
            for (uint32_t r = 0; r < records.GetCount(); ++r)
            {
                records[r].state.declared |= nGPURenderState::DeclaresCullFace;
                records[r].state.cullFace = nGPUCullFace::Back;
            }
            m_device.SubmitRecords(records);
        }
        // Casters are dropped once drawn, so a record holds only what was collected after its last
        // render.
        data->casters.Clear();
    }

    // Back to the window and the frame's viewport, which the view's
    // matrices are then made for.
    nDrawPassBegin end;
    end.sets = nDrawPassBegin::SetsTarget | nDrawPassBegin::SetsViewport;
    end.target = nullptr;
    end.viewport[0] = savedViewport.sx;
    end.viewport[1] = savedViewport.sy;
    end.viewport[2] = savedViewport.ex;
    end.viewport[3] = savedViewport.ey;
    m_device.BeginPass(end);
    m_device.UseView(savedView);
    nDrawPassBegin restore;
    restore.sets = nDrawPassBegin::SetsClipping;
    // A negative left edge from GetPassClipping stands for no clipping, so that case is restored
    // as unclipped.
    restore.clipped = clipping.sx >= 0.0f;
    restore.clipping[0] = clipping.sx;
    restore.clipping[1] = clipping.sy;
    restore.clipping[2] = clipping.ex;
    restore.clipping[3] = clipping.ey;
    m_device.BeginPass(restore);
    m_device.EndStepMarker();
}
