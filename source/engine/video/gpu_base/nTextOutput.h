#pragma once
// Text output: raster-font glyphs become textured quads in device
// coordinates, written into runs of up to 64 quads of one glyph page; each
// run is submitted as one triangles record, which the device draws through
// its immediate triangles. The frame gives the viewport, the aspect ratio
// and holds the matrices the glyphs draw under.

#include <cstdint>

#include "core/nColor.h"
#include "core/nVector.h"
#include "core/tVector2.h"
#include "video/gpu_base/nDrawRecord.h"

class nGPUDevice;
class nRasterFont;
class nRenderTexture;
struct nGPUFrame;
struct nTextPlacement;

class nTextOutput
{
public:
    // The quads of one run, and so of one record.
    static constexpr uint32_t kRunQuads = 64;

    // device and frame are borrowed: the renderer owns both and this.
    nTextOutput(nGPUDevice& device, nGPUFrame& frame);
    nTextOutput(const nTextOutput&) = delete;
    nTextOutput& operator=(const nTextOutput&) = delete;

    // x and y are left at the pen after the text (unchanged when nothing can
    // be drawn). The frame's matrices are the identity while the glyphs
    // draw and are put back after.
    void Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement, float scale,
               const nColor* color, int32_t alignment);

private:
    // The next quad's first corner of page, submitting the run first when
    // the quad cannot join it.
    uint32_t NextQuad(nRenderTexture* page)
    {
        if (m_quads == kRunQuads || (m_quads && page != m_page))
            SubmitRun();
        m_page = page;
        return 4 * m_quads++;
    }
    // The run's quads as one triangles record; the run is empty after.
    void SubmitRun();

    nGPUDevice& m_device;
    nGPUFrame& m_frame;
    // The record a run is submitted as, refilled for each.
    nDrawRecord m_record;
    nDrawTrianglesPayload m_triangles;
    // The run: its page (borrowed from the font) and its quads' corners
    // (top-left, top-right, bottom-right, bottom-left each).
    nRenderTexture* m_page = nullptr;
    uint32_t m_quads = 0;
    nVector m_positions[kRunQuads * 4];
    nColor m_colors[kRunQuads * 4];
    tVector2<float> m_uvs[kRunQuads * 4];
};
