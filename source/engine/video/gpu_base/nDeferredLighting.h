#pragma once
// The deferred technique: the opaque bucket into the G-buffer, then the
// ambient pass and one additive screen-space pass per light (a full-screen
// quad, or the light's volume). Appends each pass as draw records in the
// frame arena and has the device replay them.

#include <cstdint>

#include "core/nMatrix4.h"
#include "core/nStack.h"
#include "video/gpu_base/nDrawRecord.h"

class nGPUDevice;
class nGPUShader;
class nGPUVBO;
class nIRenderLight;
struct nGPUFrame;
struct nGPURenderPrimitive;

using nGPUPrimitiveBucket = nStack<nGPURenderPrimitive*>;

class nDeferredLighting
{
public:
    // device and frame are borrowed: the renderer owns both and this.
    nDeferredLighting(nGPUDevice& device, nGPUFrame& frame) : m_device(device), m_frame(frame) {}
    nDeferredLighting(const nDeferredLighting&) = delete;
    nDeferredLighting& operator=(const nDeferredLighting&) = delete;

    void RenderGBuffer(nGPUPrimitiveBucket& bucket);
    void ComposeLights();

    // One light's pass each; a null shader draws nothing.
    void DrawLightQuad(nGPUShader* shader, nIRenderLight& light);
    void DrawPointLight(nIRenderLight& light, bool shadowed);
    void DrawSpotLight(nIRenderLight& light, bool shadowed);
    void DrawParallelLight(nIRenderLight& light, bool shadowed);

    // Whether the view position lies in the light's volume (its box turned
    // with the light, or its frustum grown by 0.5).
    static bool IsInsidePointVolume(const nIRenderLight& light, const nVector& eye);
    static bool IsInsideSpotVolume(const nIRenderLight& light, const nVector& eye);

private:
    // What a light's volume draw is made of.
    struct Volume
    {
        // floats of vertex data (copied), stride bytes a vertex.
        const float* corners = nullptr;
        uint32_t floats = 0;
        uint32_t stride = 0;
        nGPUVBO* indices = nullptr;
        uint32_t indexCount = 0;
        // Borrowed; with viewSpace clear every matrix is the identity.
        const nMatrix4* world = &nMatrix4::IdentityMatrix;
        bool viewSpace = false;
        // The depth function and faces it is drawn with, where it sets them.
        nGPURenderState state;
    };
    // Records the volume with the light passes' additive state and has the
    // device replay it.
    void DrawVolume(nGPUShader& shader, nIRenderLight& light, const Volume& volume);

    nGPUDevice& m_device;
    nGPUFrame& m_frame;
};
