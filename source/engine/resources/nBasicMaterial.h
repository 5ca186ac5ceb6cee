/*
 * Declares single-bit render flags, blend-operation codes and the 96-byte material parameter
 * block. The static_asserts pin the block's size, standard layout and every field offset, so a
 * change that shifts a byte fails to compile.
 */
#pragma once
// The parameter block of a material. The renderer copies it unchanged into
// its own material, so its size and field offsets are fixed.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/nColor.h"

// Each value is one bit, so flags combine with | into renderFlags.
enum nMaterialRenderFlag : uint32_t
{
    nRenderFlagUnlit = 1,
    nRenderFlagSmoothing = 2,
    nRenderFlagNormalMapTangent = 4,
    nRenderFlagNoFog = 8,
    nRenderFlagDoubleSided = 16,
    nRenderFlagWireframe = 32,
    nRenderFlagVertexColor = 64,
    nRenderFlagParralaxDisp = 128,
    nRenderFlagToon = 256,
    nRenderFlagNoZWrite = 512,
    nRenderFlagNoZTest = 1024,
    nRenderFlagAlphaTest = 2048,
    nRenderFlagAlphaSoftZ = 4096,
    nRenderFlagAlphaInShadow = 8192,
    nRenderFlagUseFramebuffer = 16384,
    nRenderFlagSkinned = 32768,
};

// Stored in blendOp as a plain uint32_t, so the enum type itself never reaches the block.
enum nMaterialBlendOp : uint32_t
{
    nBlendOpNone = 0,
    nBlendOpAlpha = 1,
    nBlendOpAdd = 2,
};

struct nBasicMaterial
{
    // Defaults are white diffuse, specular and ambient, and black self-illumination with alpha 1.
    nColor diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    nColor specular{1.0f, 1.0f, 1.0f, 1.0f};
    nColor self{0.0f, 0.0f, 0.0f, 1.0f};
    nColor ambient{1.0f, 1.0f, 1.0f, 1.0f};
    float glossiness = 0.4f;
    float opacity = 1.0f;
    float reflection = 0.0f;
    float ior = 1.0f;
    float alphaThreshold = 0.1f;
    float depthBias = 0.0f;
    // Zero means every render feature is off.
    uint32_t renderFlags = 0;
    uint32_t blendOp = nBlendOpNone;
};

static_assert(sizeof(nBasicMaterial) == 96, "nBasicMaterial is shared with the renderer as a 96-byte block");
static_assert(std::is_standard_layout_v<nBasicMaterial>, "nBasicMaterial must stay a plain block");
// Offsets of 0, 16, 32 and 48 require each nColor to occupy exactly 16 bytes.
static_assert(offsetof(nBasicMaterial, diffuse) == 0 && offsetof(nBasicMaterial, specular) == 16 &&
                  offsetof(nBasicMaterial, self) == 32 && offsetof(nBasicMaterial, ambient) == 48,
              "colour offsets are shared with the renderer");
// The six floats follow the colours without padding, and the two uint32_t fields end the block at
// 96.
static_assert(offsetof(nBasicMaterial, glossiness) == 64 && offsetof(nBasicMaterial, opacity) == 68 &&
                  offsetof(nBasicMaterial, reflection) == 72 && offsetof(nBasicMaterial, ior) == 76 &&
                  offsetof(nBasicMaterial, alphaThreshold) == 80 && offsetof(nBasicMaterial, depthBias) == 84 &&
                  offsetof(nBasicMaterial, renderFlags) == 88 && offsetof(nBasicMaterial, blendOp) == 92,
              "scalar offsets are shared with the renderer");
