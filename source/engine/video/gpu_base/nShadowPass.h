#pragma once
// Shadow maps drawn: one depth texture shared by every light, re-rendered
// just before each shadowed light's pass from the casters its preparation
// collected. Appends each record's casters as draw records in the frame
// arena and has the device replay them.

class nGPUDevice;
class nIRenderLight;
class nLightJobView;
struct nGPUFrame;

class nShadowPass
{
public:
    // device and frame are borrowed: the renderer owns both and this.
    nShadowPass(nGPUDevice& device, nGPUFrame& frame) : m_device(device), m_frame(frame) {}
    nShadowPass(const nShadowPass&) = delete;
    nShadowPass& operator=(const nShadowPass&) = delete;

    // Draws the light's prepared records into the shadow map, then puts the
    // view, viewport, clipping and culling back.
    void Render(nIRenderLight& light, const nLightJobView& view);

private:
    nGPUDevice& m_device;
    nGPUFrame& m_frame;
};
