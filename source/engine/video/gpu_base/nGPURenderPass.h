#pragma once
// What a bucket is drawn with: base or light pass, the depth and blend mode,
// the material-shader variant and the light whose uniforms are set.

#include <cstdint>

struct nDrawLight;
class nRenderTexture;

enum nGPULightPass : uint8_t
{
    LightPassBase = 0,
    LightPassLight = 1,
};

enum nGPUPassMode : uint8_t
{
    // The caller sets depth and blend state (G-buffer, shadow depth).
    PassModeCaller = 0,
    PassModeOpaque = 1,
    PassModeBlended = 2,
};

struct nGPURenderPass
{
    nGPULightPass lightPass = LightPassBase;
    nGPUPassMode passMode = PassModeOpaque;
    // An nGPUMaterialPass index; any other names no variant.
    int32_t variant = 0;
    // The light as the pass was made (frame arena; see nDrawLight), or null.
    const nDrawLight* light = nullptr;
    // The shadow map a light pass's programs sample (borrowed, or null).
    nRenderTexture* shadowMap = nullptr;
};
