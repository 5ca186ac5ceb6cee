/*
 * Gives an RGBA8 version of a picture, the picture itself when it already has that format, else a
 * converted copy.
 */
#include "ui/nRGBA8Copy.h"

nSharedPtr<nPicture> MakeRGBA8Copy(nPicture& picture)
{
    if (!picture.HasPixels() || picture.GetFormat().isFloat)
        return nullptr;
    if (picture.GetFormat() == nPictureFormat::RGBA8)
        return nSharedPtr<nPicture>(&picture);
    nSharedPtr<nPicture> copy(new nPicture());
    if (!copy->Copy(picture) || !copy->HasPixels() || !copy->Convert(nPictureFormat::RGBA8))
        return nullptr;
    // A source without alpha gets every fourth byte set to 0xFF, so the copy is opaque.
    if (picture.GetFormat().alphaMask == 0)
    {
        uint8_t* pixel = copy->GetBuffer();
        const uint64_t count = uint64_t(copy->GetWidth()) * copy->GetHeight();
        for (uint64_t i = 0; i < count; ++i, pixel += 4)
            pixel[3] = 0xFF;
    }
    return copy;
}
