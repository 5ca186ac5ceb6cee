#pragma once
// Encodes an RGBA picture as an uncompressed 32-bit TGA, top-left origin.
// TGA stores each pixel as blue, green, red, alpha.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zztools {
inline std::vector<uint8_t> EncodeTga32(const uint8_t* rgba, int width, int height)
{
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> file(18 + pixels * 4, 0);
    file[2] = 2; // true colour, uncompressed
    file[12] = static_cast<uint8_t>(width & 0xFF);
    file[13] = static_cast<uint8_t>((width >> 8) & 0xFF);
    file[14] = static_cast<uint8_t>(height & 0xFF);
    file[15] = static_cast<uint8_t>((height >> 8) & 0xFF);
    file[16] = 32;
    file[17] = 0x28; // 8 alpha bits, rows from the top
    uint8_t* out = file.data() + 18;
    for (size_t i = 0; i < pixels; ++i)
    {
        out[i * 4 + 0] = rgba[i * 4 + 2];
        out[i * 4 + 1] = rgba[i * 4 + 1];
        out[i * 4 + 2] = rgba[i * 4 + 0];
        out[i * 4 + 3] = rgba[i * 4 + 3];
    }
    return file;
}
} // namespace zztools
