/*
 * Reads and writes texture parameters through a field table that maps each setting name to its
 * offset in nTextureParm, so one generic reader and writer move tag values in and out of the
 * struct in place. The swizzle value selects a channel-index preset that, together with the invert
 * and flip flags, is applied to a picture before upload. The side-file path is the texture path
 * with a fixed suffix.
 */
#include "resources/nTextureParm.h"

#include <cstddef>
#include <string>

#include "core/nMetaFieldDesc.h"
#include "core/nMetaTag.h"
#include "resources/nPicture.h"

namespace {

// Each name table ends with a null-name entry that marks its end.
const nMetaEnumDesc kWrapNames[] = {{0, "Default"}, {1, "Repeat"}, {2, "Clamp"}, {0, nullptr}};
const nMetaEnumDesc kFilteringNames[] = {
    {0, "Default"}, {1, "Nearest"}, {2, "Bilinear"}, {3, "Trilinear"}, {0, nullptr}};
const nMetaEnumDesc kAnisotropyNames[] = {{0, "Default"}, {1, "None"}, {2, "2x"},   {3, "4x"},
                                          {4, "8x"},      {5, "16x"},  {0, nullptr}};
const nMetaEnumDesc kSwizzleNames[] = {{0, "RGBA"}, {1, "BGRA"}, {2, "ARGB"}, {3, "ABGR"}, {4, "XYZ"},  {5, "XZY"},
                                       {6, "YXZ"},  {7, "YZX"},  {8, "ZXY"},  {9, "ZYX"},  {0, nullptr}};

// The bool fields are reached by offset as single bytes, so a wider bool would not match the
// table.
static_assert(sizeof(bool) == 1, "flags are stored as bytes");

const nMetaFieldDesc kFields[] = {
    {nMetaFieldDesc::KindEnum, "WrapU", offsetof(nTextureParm, wrapU), kWrapNames},
    {nMetaFieldDesc::KindEnum, "WrapV", offsetof(nTextureParm, wrapV), kWrapNames},
    {nMetaFieldDesc::KindEnum, "Filtering", offsetof(nTextureParm, filtering), kFilteringNames},
    {nMetaFieldDesc::KindEnum, "Anisotropy", offsetof(nTextureParm, anisotropy), kAnisotropyNames},
    {nMetaFieldDesc::KindEnum, "Swizzle", offsetof(nTextureParm, swizzle), kSwizzleNames},
    {nMetaFieldDesc::KindBool, "InvertR", offsetof(nTextureParm, invertR), nullptr},
    {nMetaFieldDesc::KindBool, "InvertG", offsetof(nTextureParm, invertG), nullptr},
    {nMetaFieldDesc::KindBool, "InvertB", offsetof(nTextureParm, invertB), nullptr},
    {nMetaFieldDesc::KindBool, "InvertA", offsetof(nTextureParm, invertA), nullptr},
    {nMetaFieldDesc::KindBool, "FlipU", offsetof(nTextureParm, flipU), nullptr},
    {nMetaFieldDesc::KindBool, "FlipV", offsetof(nTextureParm, flipV), nullptr},
    {nMetaFieldDesc::KindFloat, "LODBias", offsetof(nTextureParm, lodBias), nullptr},
    {0, nullptr, 0, nullptr},
};

} // namespace

nTextureParm::Preset nTextureParm::GetSwizzlePreset(uint32_t value)
{
    // One preset per Swizzle value in enum order, giving the four indices passed to
    // SwizzleChannels as red, green, blue and alpha; entries 0 and 4 are identical.
    static const Preset presets[10] = {
        {0, 1, 2, 3}, {2, 1, 0, 3}, {3, 0, 1, 2}, {3, 2, 1, 0}, {0, 1, 2, 3},
        {0, 2, 1, 3}, {1, 0, 2, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {2, 1, 0, 3},
    };
    // Out-of-range values fall back to entry 0, so 12 yields {0, 1, 2, 3}.
    return value < 10 ? presets[value] : presets[0];
}

bool nTextureParm::FromMetaTag(const nMetaTag& tag)
{
    if (!(tag.GetName() == "TextureParm"))
        return false;
    return FieldsFromMetaTag(tag, this, kFields);
}

nMetaTag* nTextureParm::ToMetaTag() const
{
    // The tag is allocated here and handed to FieldsToMetaTag; the caller gets whatever that
    // returns.
    return FieldsToMetaTag(new nMetaTag("TextureParm"), this, kFields);
}

bool nTextureParm::ApplyToPicture(nPicture& picture) const
{
    const Preset p = GetSwizzlePreset(swizzle);
    picture.SwizzleChannels(p.red, p.green, p.blue, p.alpha);
    picture.Invert(invertR, invertG, invertB, invertA);
    return picture.Flip(flipV, flipU);
}

nString GetTextureParmPath(const char* path)
{
    if (!path)
        return nString();
    // "textures/wall.png" becomes "textures/wall.png.parm"; a null path instead gives a default
    // nString.
    const std::string text = std::string(path) + ".parm";
    return nString(text.c_str());
}
