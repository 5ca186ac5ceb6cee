#pragma once
// The post-processing chain: effects asked for by the camera's own registry,
// drawn as screen passes that alternate between the two composition
// textures, or blend into the current one. Each step of an effect is a list
// of records in the frame arena (a pass-begin with its target texture,
// viewport and clear, then the pass's quads or primitives) replayed by the
// device.

#include <cstdint>
#include <initializer_list>

#include "core/nStack.h"
#include "video/gpu_base/nDrawRecord.h"

class nGPUDevice;
class nGPUShader;
class nPostStepRecords;
class nRenderTexture;
class nScreenPasses;
struct nGPUFrame;
struct nGPURenderPrimitive;
struct nRectF;

using nGPUPrimitiveBucket = nStack<nGPURenderPrimitive*>;

class nPostProcessChain
{
public:
    // device, frame and screen are borrowed: the renderer owns them and
    // this. The passes take their records from the screen passes.
    nPostProcessChain(nGPUDevice& device, nGPUFrame& frame, nScreenPasses& screen)
        : m_device(device), m_frame(frame), m_screen(screen)
    {
    }
    nPostProcessChain(const nPostProcessChain&) = delete;
    nPostProcessChain& operator=(const nPostProcessChain&) = delete;

    // The composition texture holding the final image (the first when no
    // effect ran); effects return whether they wrote into the destination.
    nRenderTexture* Apply(nGPUPrimitiveBucket* buckets);
    bool IsExcluded(const char* effect) const;
    void GetNormalDepth(nGPUPrimitiveBucket& opaque);
    bool ApplySSAOFilter(nRenderTexture* target, nGPUPrimitiveBucket* buckets, float strength, float radius,
                         float distanceScale, float blurRadius);
    bool ApplySharpenFilter(nRenderTexture* source, nRenderTexture* destination, float strength);
    bool ApplySSAAFilter(nRenderTexture* source, nRenderTexture* destination);
    bool ApplyMotionBlur(nRenderTexture* source, nRenderTexture* destination, nGPUPrimitiveBucket* buckets,
                         float strength, int32_t quality);
    bool ApplyRadialBlur(nRenderTexture* source, nRenderTexture* destination, float strength, float centerX,
                         float centerY);
    void ApplyBloomFilter(nRenderTexture* image, float strength, float threshold, float radius);
    bool ApplyNoiseFilter(nRenderTexture* source, nRenderTexture* destination, float strength, float monochromatic,
                          float lumaBias);
    bool ApplyHSL(nRenderTexture* source, nRenderTexture* destination, float hue, float saturation, float lightness);
    bool ApplyChromaticDispersion(nRenderTexture* source, nRenderTexture* destination, float width);

private:
    // A full-screen pass of program over source into destination at the
    // viewport's extents, with these inputs set.
    void DrawEffectPass(nGPUShader& program, nRenderTexture* source, nRenderTexture* destination,
                        std::initializer_list<nDrawProgramInput> inputs);
    // Four passes between the pair's two textures at viewport (the reduced
    // one), appended to records; the result ends where the input was
    // (pair[0]).
    void AppendBlur(nPostStepRecords& records, float directionX, float directionY, float attenuation,
                    nRenderTexture* pair[2], const nRectF& viewport);

    nGPUDevice& m_device;
    nGPUFrame& m_frame;
    nScreenPasses& m_screen;
    // FX texture 2 holds this frame's normals and depth.
    bool m_normalDepthReady = false;
};
