#pragma once
// DDS and legacy PVR files assembled in memory by the tests.
#include <cstdint>
#include <cstring>
#include <vector>

namespace texfile {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

inline uint32_t Code(const char* text)
{
    uint32_t v = 0;
    std::memcpy(&v, text, 4);
    return v;
}

// Not insert: g++ 12 at -O2 reports a false overread of the header.
inline void Append(Bytes& b, const Bytes& tail)
{
    const size_t at = b.size();
    b.resize(at + tail.size());
    if (!tail.empty())
        std::memcpy(b.data() + at, tail.data(), tail.size());
}

// n bytes of a pattern that tells offsets apart.
inline Bytes Sequence(size_t n, uint8_t start = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(start + i * 13);
    return b;
}

// Header fields by their offsets within the 124-byte header; mips sets the
// mip-count flag when not 0, caps2 the complex flag when not 0.
inline Bytes Dds(uint32_t w, uint32_t h, uint32_t pixelFlags, uint32_t fourCC, uint32_t bits, const Bytes& payload,
                 uint32_t mips = 0, uint32_t caps2 = 0)
{
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    Put32(b, 4 + 4, mips ? 0x20000 : 0);
    Put32(b, 4 + 8, h);
    Put32(b, 4 + 12, w);
    Put32(b, 4 + 24, mips);
    Put32(b, 4 + 76, pixelFlags);
    Put32(b, 4 + 80, fourCC);
    Put32(b, 4 + 84, bits);
    Put32(b, 4 + 104, caps2 ? 0x8 : 0);
    Put32(b, 4 + 108, caps2);
    Append(b, payload);
    return b;
}

inline Bytes Pvr(uint32_t w, uint32_t h, uint32_t type, uint32_t dataSize, const Bytes& payload, uint32_t mips = 1)
{
    Bytes b(52, 0);
    Put32(b, 0, 52);
    Put32(b, 4, h);
    Put32(b, 8, w);
    Put32(b, 12, mips);
    Put32(b, 16, type);
    Put32(b, 20, dataSize);
    std::memcpy(b.data() + 44, "PVR!", 4);
    Append(b, payload);
    return b;
}

} // namespace texfile
