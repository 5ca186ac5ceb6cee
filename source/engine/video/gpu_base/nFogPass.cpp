/*
 * Builds one blended full-screen fog record in a one-record list taken from the frame arena inside
 * a scratch scope, then has the device replay it.
 */
#include "video/gpu_base/nFogPass.h"

#include <algorithm>

#include "core/nFrameArena.h"
#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUShaderLibrary.h"

void nFogPass::Render()
{
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const nRectF& viewport = m_frame.viewport;
    {
        nFrameArena& arena = m_frame.frameArena;
        nFrameArena::Scope scratch(arena);
        nDrawRecordList records(arena, 1);
        if (nDrawRecord* fog = records.Append(nDrawRecordKind::Screen))
        {
            // Without the program the record draws nothing.
            fog->program = m_frame.GetCoreShader(CoreDeferredFog);
            // Only blending is promised. GetDrawState gives a screen record depth Always and no
            // depth writes.
            fog->state.declared = nGPURenderState::DeclaresBlend;
            fog->state.blend = true;
            // As the other passes: an output of no pixels counts as one.
            fog->Screen().screenWidth = viewport.GetWidth() / float(std::max(width, 1u));
            fog->Screen().screenHeight = viewport.GetHeight() / float(std::max(height, 1u));
        }
        // Reached even when the append failed, in which case the list is empty.
        m_device.SubmitRecords(records);
    }
}
