#pragma once
// Text output: raster-font glyphs become textured quads in device
// coordinates, collected in a quad batch that hands them to the renderer's
// immediate triangles in as few draws as page and state allow. The frame
// gives the viewport and holds the matrices the glyphs draw under.

#include <cstdint>

class nRasterFont;
class nRenderer;
struct nGPUFrame;
struct nColor;
struct nTextPlacement;

class nTextOutput
{
public:
    // renderer (its immediate triangles) and frame are borrowed: the
    // renderer owns both and this.
    nTextOutput(nRenderer& renderer, nGPUFrame& frame) : m_renderer(renderer), m_frame(frame) {}
    nTextOutput(const nTextOutput&) = delete;
    nTextOutput& operator=(const nTextOutput&) = delete;

    // x and y are left at the pen after the text (unchanged when nothing can
    // be drawn). The frame's matrices are the identity while the glyphs
    // draw and are put back after.
    void Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement, float scale,
               const nColor* color, int32_t alignment);

private:
    nRenderer& m_renderer;
    nGPUFrame& m_frame;
};
