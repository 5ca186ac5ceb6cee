#include "video/gpu_base/nGPUFrame.h"

#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderLibrary.h"

nGPUShader* nGPUFrame::GetCoreShader(uint32_t slot) const
{
    return programs ? static_cast<nGPUShader*>(programs->GetCoreShader(slot)) : nullptr;
}
