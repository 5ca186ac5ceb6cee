#pragma once
// Text output: raster-font glyphs become textured quads in device
// coordinates, written into the frame arena in runs of a quad batch (one
// page, at most a batch's quads) and handed to the device as quads records,
// drawn as its immediate triangles. The frame gives the viewport and holds
// the matrices the glyphs draw under.

#include <cstdint>

class nGPUDevice;
class nRasterFont;
struct nGPUFrame;
struct nColor;
struct nTextPlacement;

class nTextOutput
{
public:
    // device and frame are borrowed: the renderer owns both and this.
    nTextOutput(nGPUDevice& device, nGPUFrame& frame) : m_device(device), m_frame(frame) {}
    nTextOutput(const nTextOutput&) = delete;
    nTextOutput& operator=(const nTextOutput&) = delete;

    // x and y are left at the pen after the text (unchanged when nothing can
    // be drawn). The frame's matrices are the identity while the glyphs
    // draw and are put back after.
    void Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement, float scale,
               const nColor* color, int32_t alignment);

private:
    nGPUDevice& m_device;
    nGPUFrame& m_frame;
};
