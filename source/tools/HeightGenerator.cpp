// zz-heights OUT.raw WIDTH HEIGHT [AMPLITUDE]
// Writes a raw terrain height file: WIDTH x HEIGHT little-endian floats, row
// by row, no header, the layout terrains load. Rolling hills from a few
// crossed sine waves, fully deterministic, so demo content is rebuilt to the
// same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: zz-heights OUT.raw WIDTH HEIGHT [AMPLITUDE]\n");
        return 2;
    }
    const long width = std::strtol(argv[2], nullptr, 10);
    const long height = std::strtol(argv[3], nullptr, 10);
    const float amplitude = argc > 4 ? std::strtof(argv[4], nullptr) : 8.0f;
    // The sizes a terrain accepts.
    if (width < 1 || width > 8192 || height < 1 || height > 8192 || !std::isfinite(amplitude))
    {
        std::fprintf(stderr, "zz-heights: sizes must be 1 to 8192 and the amplitude finite\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
    {
        std::fprintf(stderr, "zz-heights: cannot write %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    for (long r = 0; r < height && ok; ++r)
    {
        for (long c = 0; c < width && ok; ++c)
        {
            const float x = float(c);
            const float z = float(r);
            const float h = amplitude * (std::sin(x * 0.05f) * std::cos(z * 0.07f) +
                                         0.35f * std::sin(x * 0.13f + z * 0.11f) + 0.15f * std::cos(x * 0.31f - z * 0.23f));
            uint32_t bits;
            std::memcpy(&bits, &h, 4);
            const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                            static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
            ok = std::fwrite(bytes, 1, 4, out) == 4;
        }
    }
    ok = std::fclose(out) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "zz-heights: failed writing %s\n", argv[1]);
    return ok ? 0 : 1;
}
