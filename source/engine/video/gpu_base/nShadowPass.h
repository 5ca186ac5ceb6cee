#pragma once
// Shadow maps drawn: one depth texture shared by every light, re-rendered
// just before each shadowed light's pass from the casters its preparation
// collected. Appends each record's casters as draw records in the frame
// arena and has the device replay them.

class nFrameArena;
class nGPURenderer;
class nIRenderLight;
class nLightJobView;

class nShadowPass
{
public:
    // device and arena are borrowed: the renderer owns both and this.
    nShadowPass(nGPURenderer& device, nFrameArena& arena) : m_device(device), m_arena(arena) {}
    nShadowPass(const nShadowPass&) = delete;
    nShadowPass& operator=(const nShadowPass&) = delete;

    // Draws the light's prepared records into the shadow map, then puts the
    // view, viewport, clipping and culling back.
    void Render(nIRenderLight& light, const nLightJobView& view);

private:
    nGPURenderer& m_device;
    nFrameArena& m_arena;
};
