/*
 * Sends text output on to the textOutput member unchanged.
 */
#include "video/gpu_base/nGPURenderer.h"

// Text output's facade entry into nTextOutput.

void nGPURenderer::Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement,
                         float scale, const nColor* color, int32_t alignment)
{
    textOutput.Write(font, text, x, y, placement, scale, color, alignment);
}
