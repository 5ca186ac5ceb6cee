#pragma once
// What the GPU renderer keeps per shadow record: the record's camera, the
// casters it collected and where in the shadow texture it draws.

#include "video/gpu_base/nGPUPrimitiveSet.h"
#include "video/nLightRenderData.h"
#include "video/nViewCamera.h"

class nGPUShadowRenderData : public nLightRenderData::ShadowRenderData
{
public:
    // The parallel lights' split atlas holds 2 x 2 cells.
    static constexpr uint32_t kMaxSplits = 4;
    // Its frustum culls the casters.
    nViewCamera camera;
    nGPUPrimitiveSet casters;
    // x0, y0, x1, y1 in texels of the shadow texture.
    float viewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
