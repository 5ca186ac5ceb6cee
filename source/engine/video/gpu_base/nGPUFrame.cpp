#include "video/gpu_base/nGPUFrame.h"

#include "platform/Platform.h"
#include "video/gpu_base/nGPUFBO.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/nRenderData.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderLibrary.h"

// Out of line: the targets and buffers are deleted where their classes are
// complete.
nGPUFrame::nGPUFrame() = default;
nGPUFrame::~nGPUFrame() = default;

Bv::Time nGPUFrame::Now()
{
    Bv::Time time;
    if (Bv::Platform* platform = Bv::Platform::Get())
        platform->GetTime(time);
    return time;
}

nGPUShader* nGPUFrame::GetCoreShader(uint32_t slot) const
{
    return programs ? static_cast<nGPUShader*>(programs->GetCoreShader(slot)) : nullptr;
}
