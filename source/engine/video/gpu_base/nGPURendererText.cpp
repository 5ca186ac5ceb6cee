#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"

// Text output's facade entry into nTextOutput, and the device's replay of
// the quads records it makes.

void nGPURenderer::Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement,
                         float scale, const nColor* color, int32_t alignment)
{
    textOutput.Write(font, text, x, y, placement, scale, color, alignment);
}

void nGPURenderer::DrawQuadsRecord(const nDrawRecord& record)
{
    // The record's program is bound here, as the immediate triangles bind
    // their own; without one they choose it (and draw nothing without it).
    if (record.program && !BindShader(record.program, nullptr))
        return;
    const nDrawQuadsPayload& quads = record.Quads();
    drawingRecord = &record;
    DrawTriangles(quads.triangleCount, quads.positions, quads.indices, quads.colors, quads.uvs, quads.texture,
                  quads.blendMode, quads.flags, record.program);
    drawingRecord = nullptr;
}
