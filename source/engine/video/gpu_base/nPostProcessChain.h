#pragma once
// The post-processing chain: effects asked for by the camera's own registry,
// drawn as screen passes (records through nScreenPasses) that alternate
// between the two composition textures, or blend into the current one.

#include <cstdint>
#include <initializer_list>

#include "core/nStack.h"

class nGPUDevice;
class nGPUShader;
class nRenderTexture;
class nScreenPasses;
struct nGPUFrame;
struct nGPURenderPrimitive;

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
    void Blur(float directionX, float directionY, float attenuation, nRenderTexture* pair[2]);

private:
    // A named float input (1 or 2 components) of a pass.
    struct PassInput
    {
        const char* name;
        float x;
        float y = 0.0f;
        uint32_t components = 1;
    };
    // Attaches texture as the post-processing target's colour and binds it.
    void WriteInto(nRenderTexture* texture);
    // A full-screen pass of program over source into destination at the
    // viewport's extents, with these inputs set.
    void DrawEffectPass(nGPUShader& program, nRenderTexture* source, nRenderTexture* destination,
                        std::initializer_list<PassInput> inputs);

    nGPUDevice& m_device;
    nGPUFrame& m_frame;
    nScreenPasses& m_screen;
    // FX texture 2 holds this frame's normals and depth.
    bool m_normalDepthReady = false;
};
