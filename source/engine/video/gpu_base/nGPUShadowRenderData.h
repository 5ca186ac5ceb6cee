#pragma once
// What the GPU renderer keeps per shadow record: the record's camera, the
// casters it collected and where in the shadow texture it draws.

#include "video/gpu_base/nGPUPrimitiveSet.h"
#include "video/nLightRenderData.h"
#include "video/nViewCamera.h"

class nGPUShadowRenderData : public nLightRenderData::ShadowRenderData
{
public:
    // Its frustum culls the casters.
    nViewCamera camera;
    nGPUPrimitiveSet casters;
    // x0, y0, x1, y1 in texels of the shadow texture.
    float viewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
