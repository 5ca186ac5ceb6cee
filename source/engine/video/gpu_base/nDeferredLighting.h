#pragma once
// The deferred technique: the opaque bucket into the G-buffer, then the
// ambient pass and one additive screen-space pass per light (a full-screen
// quad, or the light's volume). Each pass is a list of draw records in the
// frame arena, its target and clear in a pass-begin record at its head,
// replayed by the device.

#include <cstdint>

#include "core/nMatrix4.h"
#include "core/nStack.h"
#include "video/gpu_base/nDrawRecord.h"

class nGPUDevice;
class nShadowPass;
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
    // shadows draws the lights' shadow maps (borrowed, as device and frame).
    nDeferredLighting(nGPUDevice& device, nGPUFrame& frame, nShadowPass& shadows)
        : m_device(device), m_frame(frame), m_shadows(shadows)
    {
    }
    nDeferredLighting(const nDeferredLighting&) = delete;
    nDeferredLighting& operator=(const nDeferredLighting&) = delete;

    // The bucket into the antialiasing target, cleared first.
    void RenderGBuffer(nGPUPrimitiveBucket& bucket);
    // The ambient pass and the lights into the composition target.
    void ComposeLights();

    // Whether the view position lies in the light's volume (its box turned
    // with the light, or its frustum grown by 0.5).
    static bool IsInsidePointVolume(const nIRenderLight& light, const nVector& eye);
    static bool IsInsideSpotVolume(const nIRenderLight& light, const nVector& eye);

private:
    // One light's pass each, appended to records; a null shader appends
    // nothing.
    void AppendLightQuad(nDrawRecordList& records, nGPUShader* shader, nIRenderLight& light);
    void AppendPointLight(nDrawRecordList& records, nIRenderLight& light, bool shadowed);
    void AppendSpotLight(nDrawRecordList& records, nIRenderLight& light, bool shadowed);
    void AppendParallelLight(nDrawRecordList& records, nIRenderLight& light, bool shadowed);
    // begin at the end of records.
    void AppendPassBegin(nDrawRecordList& records, const nDrawPassBegin& begin);
    // A pass-begin record binding the composition target.
    void AppendComposeBegin(nDrawRecordList& records);
    // The share of the output the viewport covers, as screen records take it.
    void GetScreenShare(float& width, float& height);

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
    // Appends the volume with the light passes' additive state.
    void AppendVolume(nDrawRecordList& records, nGPUShader& shader, nIRenderLight& light, const Volume& volume);

    nGPUDevice& m_device;
    nGPUFrame& m_frame;
    nShadowPass& m_shadows;
};
