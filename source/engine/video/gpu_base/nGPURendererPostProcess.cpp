// The post-processing entry points, drawn by nPostProcessChain.
#include "video/gpu_base/nGPURenderer.h"

// Each method below passes its arguments unchanged to postProcessChain and returns whatever the
// chain returns. This method returns the texture the chain produces from the buckets.
nRenderTexture* nGPURenderer::ApplyPostProcessChain(nGPUPrimitiveBucket* buckets)
{
    return postProcessChain.Apply(buckets);
}

// Asks the chain whether the named effect is excluded. Nothing on the renderer changes.
bool nGPURenderer::IsPostProcessExcluded(const char* effect) const
{
    return postProcessChain.IsExcluded(effect);
}

// Hands the opaque bucket to the chain to produce normal and depth data.
void nGPURenderer::GetPostProcessNormalDepth(nGPUPrimitiveBucket& opaque)
{
    postProcessChain.GetNormalDepth(opaque);
}

// SSAO is the only filter here that takes both a target and the buckets, since it reads scene data
// as well as an image.
bool nGPURenderer::ApplySSAOFilter(nRenderTexture* target, nGPUPrimitiveBucket* buckets, float strength,
                                   float radius, float distanceScale, float blurRadius)
{
    return postProcessChain.ApplySSAOFilter(target, buckets, strength, radius, distanceScale, blurRadius);
}

bool nGPURenderer::ApplySharpenFilter(nRenderTexture* source, nRenderTexture* destination, float strength)
{
    return postProcessChain.ApplySharpenFilter(source, destination, strength);
}

bool nGPURenderer::ApplySSAAFilter(nRenderTexture* source, nRenderTexture* destination)
{
    return postProcessChain.ApplySSAAFilter(source, destination);
}

// Motion blur also takes the buckets and an integer quality alongside its strength.
bool nGPURenderer::ApplyMotionBlur(nRenderTexture* source, nRenderTexture* destination, nGPUPrimitiveBucket* buckets,
                                   float strength, int32_t quality)
{
    return postProcessChain.ApplyMotionBlur(source, destination, buckets, strength, quality);
}

bool nGPURenderer::ApplyRadialBlur(nRenderTexture* source, nRenderTexture* destination, float strength,
                                   float centerX, float centerY)
{
    return postProcessChain.ApplyRadialBlur(source, destination, strength, centerX, centerY);
}

// Bloom works on a single image and reports nothing back, unlike the source-to-destination
// filters.
void nGPURenderer::ApplyBloomFilter(nRenderTexture* image, float strength, float threshold, float radius)
{
    postProcessChain.ApplyBloomFilter(image, strength, threshold, radius);
}

bool nGPURenderer::ApplyNoiseFilter(nRenderTexture* source, nRenderTexture* destination, float strength,
                                    float monochromatic, float lumaBias)
{
    return postProcessChain.ApplyNoiseFilter(source, destination, strength, monochromatic, lumaBias);
}

bool nGPURenderer::ApplyHSL(nRenderTexture* source, nRenderTexture* destination, float hue, float saturation,
                            float lightness)
{
    return postProcessChain.ApplyHSL(source, destination, hue, saturation, lightness);
}

bool nGPURenderer::ApplyChromaticDispersion(nRenderTexture* source, nRenderTexture* destination, float width)
{
    return postProcessChain.ApplyChromaticDispersion(source, destination, width);
}

// Takes a pair of two textures and a blur direction given as x and y components, all passed
// through as they are.
void nGPURenderer::Blur(float directionX, float directionY, float attenuation, nRenderTexture* pair[2])
{
    postProcessChain.Blur(directionX, directionY, attenuation, pair);
}
