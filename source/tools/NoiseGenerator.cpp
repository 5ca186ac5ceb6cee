// zz-noise OUT.tga
// Writes the core noise picture: 256x256 RGBA, seamlessly tiling value noise
// with an independent pattern per channel. Fully deterministic (integer
// lattice hash, fixed seeds), so every build packs the same bytes.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "TgaFile.h"

namespace {
constexpr int kSize = 256;

// Integer hash of a lattice point; the lattice wraps at the octave's period
// so the picture tiles.
uint32_t HashLattice(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u;
    h ^= x * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= y * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

float LatticeValue(int x, int y, int period, uint32_t seed)
{
    const uint32_t wx = static_cast<uint32_t>(((x % period) + period) % period);
    const uint32_t wy = static_cast<uint32_t>(((y % period) + period) % period);
    return static_cast<float>(HashLattice(wx, wy, seed) >> 8) / 16777215.0f;
}

float Smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// One octave: 'period' lattice cells across the picture.
float ValueNoise(int px, int py, int period, uint32_t seed)
{
    const float cell = static_cast<float>(kSize) / static_cast<float>(period);
    const float fx = static_cast<float>(px) / cell;
    const float fy = static_cast<float>(py) / cell;
    const int x0 = static_cast<int>(fx);
    const int y0 = static_cast<int>(fy);
    const float tx = Smooth(fx - static_cast<float>(x0));
    const float ty = Smooth(fy - static_cast<float>(y0));
    const float a = LatticeValue(x0, y0, period, seed);
    const float b = LatticeValue(x0 + 1, y0, period, seed);
    const float c = LatticeValue(x0, y0 + 1, period, seed);
    const float d = LatticeValue(x0 + 1, y0 + 1, period, seed);
    const float top = a + (b - a) * tx;
    const float bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

uint8_t Channel(int x, int y, uint32_t seed)
{
    // Octaves from 4 to 128 cells; every period divides the picture size.
    float sum = 0.0f;
    float weight = 0.5f;
    float total = 0.0f;
    for (int period = 4; period <= 128; period *= 2)
    {
        sum += ValueNoise(x, y, period, seed + static_cast<uint32_t>(period)) * weight;
        total += weight;
        weight *= 0.5f;
    }
    const int v = static_cast<int>(sum / total * 255.0f + 0.5f);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: zz-noise OUT.tga\n");
        return 2;
    }

    std::vector<uint8_t> rgba(static_cast<size_t>(kSize) * kSize * 4);
    size_t at = 0;
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            rgba[at++] = Channel(x, y, 1);
            rgba[at++] = Channel(x, y, 2);
            rgba[at++] = Channel(x, y, 3);
            rgba[at++] = Channel(x, y, 4);
        }
    }
    const std::vector<uint8_t> file = zztools::EncodeTga32(rgba.data(), kSize, kSize);

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f)
    {
        std::fprintf(stderr, "zz-noise: cannot write '%s'\n", argv[1]);
        return 1;
    }
    const size_t written = std::fwrite(file.data(), 1, file.size(), f);
    const bool closed = std::fclose(f) == 0;
    if (written != file.size() || !closed)
    {
        std::fprintf(stderr, "zz-noise: failed writing '%s'\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
