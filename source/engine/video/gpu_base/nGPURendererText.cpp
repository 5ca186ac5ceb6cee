#include "video/gpu_base/nGPURenderer.h"

// Text output's facade entry into nTextOutput.

void nGPURenderer::Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement,
                         float scale, const nColor* color, int32_t alignment)
{
    textOutput.Write(font, text, x, y, placement, scale, color, alignment);
}

void nGPURenderer::SetMatrices(const Matrices& matrices)
{
    // Straight into the fields: the matrices are put back as they were,
    // inverses included, with nothing recomputed.
    projectionMatrix = matrices.projection;
    cameraMatrix = matrices.camera;
    inverseCameraMatrix = matrices.inverseCamera;
    worldMatrix = matrices.world;
    inverseWorldMatrix = matrices.inverseWorld;
}
