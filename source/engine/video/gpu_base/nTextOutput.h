#pragma once
// Text output: raster-font glyphs become textured quads in device
// coordinates, collected in a quad batch that hands them to the renderer's
// immediate triangles in as few draws as page and state allow.

#include <cstdint>

class nGPURenderer;
class nRasterFont;
struct nColor;
struct nTextPlacement;

class nTextOutput
{
public:
    // device is borrowed: the renderer owns it and this.
    explicit nTextOutput(nGPURenderer& device) : m_device(device) {}
    nTextOutput(const nTextOutput&) = delete;
    nTextOutput& operator=(const nTextOutput&) = delete;

    // x and y are left at the pen after the text (unchanged when nothing can
    // be drawn). The renderer's matrices are the identity while the glyphs
    // draw and are put back after.
    void Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement, float scale,
               const nColor* color, int32_t alignment);

private:
    nGPURenderer& m_device;
};
