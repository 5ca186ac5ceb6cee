#pragma once
// The deferred technique's fog: one blended full-screen draw of the core fog
// program over the composed image, reading the G-buffer where it draws.
// Appends it as a screen record in the frame arena and has the device
// replay it.

class nFrameArena;
class nGPURenderer;

class nFogPass
{
public:
    // device and arena are borrowed: the renderer owns both and this.
    nFogPass(nGPURenderer& device, nFrameArena& arena) : m_device(device), m_arena(arena) {}
    nFogPass(const nFogPass&) = delete;
    nFogPass& operator=(const nFogPass&) = delete;

    void Render();

private:
    nGPURenderer& m_device;
    nFrameArena& m_arena;
};
