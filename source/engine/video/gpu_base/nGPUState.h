#pragma once
// The state words the GPU renderer passes to its back end. The back end maps
// each to its device value by table, so the numbers are fixed.

#include <cstdint>

enum class nGPUDepthFunc : uint8_t
{
    Never = 0,
    Less = 1,
    Equal = 2,
    LessEqual = 3,
    Greater = 4,
    NotEqual = 5,
    GreaterEqual = 6,
    Always = 7,
};

enum class nGPUBlendFactor : uint8_t
{
    Zero = 0,
    One = 1,
    SourceAlpha = 2,
    OneMinusSourceAlpha = 3,
    DestinationAlpha = 4,
    OneMinusDestinationAlpha = 5,
};

// Front is what the device calls front (counter-clockwise); the engine's own
// triangles are clockwise, so the default state culls Front.
enum class nGPUCullFace : uint8_t
{
    Front = 0,
    Back = 1,
};

enum class nGPUPolygonMode : uint32_t
{
    Filled = 0,
    Wireframe = 1,
};

enum class nGPUPrimitiveKind : uint32_t
{
    Lines = 0,
    Triangles = 1,
};

// Attribute component types and index types; None is for DrawPrimitives only
// and means there are no indices.
enum class nGPUComponentType : uint32_t
{
    Byte = 0,
    UnsignedByte = 1,
    Short = 2,
    UnsignedShort = 3,
    Float = 4,
    Float2 = 5,
    None = 6,
};

// Capability queries answered by nGPURenderer::GetCapability.
enum class nGPUCapability : uint32_t
{
    // bool: multisampled render buffers with frame-buffer copies.
    MultisampleTargets = 2,
    // bool: textures are addressed with v growing upwards from the bottom
    // edge (screen passes flip their v when it is clear).
    BottomUpTextures = 3,
    // int: the device's largest anisotropy.
    MaxAnisotropy = 4,
    // int: the device's largest multisample level (0 none .. 4 sixteen samples).
    MaxMultisampleLevel = 5,
    // int: the device's largest texture side.
    MaxTextureSize = 6,
};

// Texture formats of nRenderTexture::Upload.
enum nGPUTextureFormat : int32_t
{
    TextureFormatRGBA8 = 0,
    TextureFormatBGRA8 = 1,
    TextureFormatRGBA16 = 2,
    TextureFormatRGBAFloat = 3,
    TextureFormatDepth24 = 4,
    TextureFormatDepthFloat = 5,
    TextureFormatNone = 6,
};

// Immediate drawing: blend modes and flags.
enum nGPUImmediateBlend : int32_t
{
    ImmediateBlendNone = 0,
    ImmediateBlendAlpha = 1,
    ImmediateBlendAdd = 2,
};

enum nGPUImmediateFlag : uint32_t
{
    ImmediateNoCulling = 0x10,
    ImmediateNoDepthWrite = 0x200,
    ImmediateNoDepthTest = 0x400,
};
