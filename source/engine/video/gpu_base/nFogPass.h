#pragma once
// The deferred technique's fog: one blended full-screen draw of the core fog
// program over the composed image, reading the G-buffer where it draws.
// Appends it as a screen record in the frame arena and has the device
// replay it.

class nGPUDevice;
struct nGPUFrame;

class nFogPass
{
public:
    // device and frame are borrowed: the renderer owns both and this.
    nFogPass(nGPUDevice& device, nGPUFrame& frame) : m_device(device), m_frame(frame) {}
    nFogPass(const nFogPass&) = delete;
    nFogPass& operator=(const nFogPass&) = delete;

    void Render();

private:
    nGPUDevice& m_device;
    nGPUFrame& m_frame;
};
