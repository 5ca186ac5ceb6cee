#pragma once
// The screen passes: full-screen and rectangle quads of a program over a
// texture, the environment's sky behind the opaque bucket, and the copy of
// the final image to the window. Each draw is appended as a record in the
// frame arena (its corners, program, textures and the state it is drawn
// under), after a pass-begin record where it changes the target, and
// replayed by the device.

#include "video/gpu_base/nDrawRecord.h"

class nGPUDevice;
class nGPUShader;
class nIRenderLight;
class nRenderTexture;
struct nGPUFrame;

class nScreenPasses
{
public:
    // device and frame are borrowed: the renderer owns both and this.
    nScreenPasses(nGPUDevice& device, nGPUFrame& frame) : m_device(device), m_frame(frame) {}
    nScreenPasses(const nScreenPasses&) = delete;
    nScreenPasses& operator=(const nScreenPasses&) = delete;

    // The four corners (x, y, z, u, v) of a quad over the whole output
    // reading u x v of a texture, or over rectangle (x0, y0, x1, y1 in 0..1
    // screen units) reading the texture rectangle uv; bottomUp: texture rows
    // start at the bottom edge.
    static void FullScreenQuad(float corners[20], float u, float v, bool bottomUp);
    static void RectangleQuad(float corners[20], const float rectangle[4], const float uv[4], bool bottomUp);

    // A null shader draws nothing. blend: the blend state the caller has set
    // and promises for the draw (none declared by default); the depth state
    // the quad sets itself is declared with it.
    void DrawFullScreen(nIRenderLight* light, nGPUShader* shader, float u, float v, nRenderTexture* texture,
                        const nGPURenderState& blend = {});
    void DrawRectangle(const float rectangle[4], nRenderTexture* texture, nGPUShader* shader, const float uv[4],
                       const nGPURenderState& blend = {});
    // Appends the record of a quad with these corners (copied into the
    // frame arena) to records: null when the list is full or memory runs out.
    nDrawRecord* AppendQuad(nDrawRecordList& records, const float corners[20], nIRenderLight* light,
                            nGPUShader& shader, nRenderTexture* texture, const nGPURenderState& blend);
    void DrawSky(nGPUShader* shader, nRenderTexture* layer0, nRenderTexture* layer1);
    // The environment's sky shader (or the core one) over its layers, when it
    // has either.
    void DrawEnvironmentSky();
    // The final image to the window: a device copy where the whole output is
    // shown texel for pixel, else a screen rectangle drawn without blending.
    void CopyToWindow();

private:
    // The quad (none without a shader) after begin, when given, in one list.
    void DrawQuad(const float corners[20], nIRenderLight* light, nGPUShader* shader, nRenderTexture* texture,
                  const nGPURenderState& blend, const nDrawPassBegin* begin);

    nGPUDevice& m_device;
    nGPUFrame& m_frame;
};
