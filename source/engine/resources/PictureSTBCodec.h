#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/PictureCodec.h"

namespace Bv {

// The general decoder over stb_image: PNG, JPEG, BMP, TGA, PSD, GIF, HDR and
// PIC files, always into RGBA8.
class PictureSTBCodec : public PictureCodec
{
public:
    bool Load(IO::Handle& file, nPicture& picture) override;
    const char* GetShortName() const override { return "STB"; }
    const char* GetDescription() const override { return "stb_image multi-format picture decoder"; }
    uint32_t GetCapabilities() const override { return 1; }

    // The same on memory.
    static bool Decode(const uint8_t* data, size_t size, nPicture& picture);
};

} // namespace Bv
