#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "resources/PictureCodec.h"

namespace Bv {

// JPEG files through libjpeg: decoding into RGBA8 (grey, colour and CMYK
// files) and encoding any picture as a colour JPEG.
class PictureJpeglibCodec : public PictureCodec
{
public:
    bool Load(IO::Handle& file, nPicture& picture) override;
    bool Save(IO::Handle& file, const nPicture& picture) override;
    const char* GetShortName() const override { return "IJG"; }
    const char* GetDescription() const override { return "IJG jpeglib read/write codec"; }
    uint32_t GetCapabilities() const override { return 43; }

    // The same on memory.
    static bool Decode(const uint8_t* data, size_t size, nPicture& picture);
    static bool Encode(const nPicture& picture, std::vector<uint8_t>& out);
};

} // namespace Bv
