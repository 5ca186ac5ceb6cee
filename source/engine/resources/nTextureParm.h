#pragma once

#include <cstdint>

#include "core/nString.h"

class nMetaTag;
class nPicture;

// How a texture is sampled and how its picture is prepared before upload;
// read from the "%s.parm" side file next to the texture ("TextureParm" tag).
struct nTextureParm
{
    enum Wrap : uint32_t
    {
        WrapDefault = 0,
        WrapRepeat = 1,
        WrapClamp = 2
    };
    enum Filtering : uint32_t
    {
        FilterDefault = 0,
        FilterNearest = 1,
        FilterBilinear = 2,
        FilterTrilinear = 3
    };
    enum Swizzle : uint32_t
    {
        SwizzleRGBA = 0,
        SwizzleBGRA,
        SwizzleARGB,
        SwizzleABGR,
        SwizzleXYZ,
        SwizzleXZY,
        SwizzleYXZ,
        SwizzleYZX,
        SwizzleZXY,
        SwizzleZYX,
    };

    // Enumerations are stored as 32-bit values, flags as bytes: the field
    // table reads and writes them in place.
    uint32_t wrapU = 0;
    uint32_t wrapV = 0;
    uint32_t filtering = 0;
    uint32_t anisotropy = 0; // 0 default, 1 none, 2 "2x" ... 5 "16x"
    float lodBias = 0.0f;
    uint32_t swizzle = 0;
    bool invertR = false;
    bool invertG = false;
    bool invertB = false;
    bool invertA = false;
    bool flipU = false;
    bool flipV = false;

    struct Preset
    {
        uint8_t red, green, blue, alpha;
    };
    // The channel indices of a swizzle value; values above 9 act as "RGBA".
    static Preset GetSwizzlePreset(uint32_t swizzle);

    // Only a "TextureParm" tag is read (anything else: false, nothing logged).
    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;

    // Swizzle, invert, then flip; the result is the flip's.
    bool ApplyToPicture(nPicture& picture) const;

    // Sampling state for a render texture: filtering, anisotropy, then
    // wrapping. A template so that this layer needs nothing of the renderer.
    template <class Texture>
    void ApplyToTexture(Texture& texture) const
    {
        texture.SetFiltering(filtering);
        texture.SetAnisotropy(anisotropy);
        texture.SetWrapping(wrapU, wrapV);
    }
};

// The side file of a texture: its path followed by ".parm".
nString GetTextureParmPath(const char* path);
