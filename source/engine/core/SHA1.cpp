#include "core/SHA1.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void Transform(uint32_t h[5], const uint8_t* data, size_t blocks)
{
    for (; blocks; --blocks, data += 64)
    {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBE32(data + 4 * i);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        // The schedule is kept as a rolling window of 16 words.
        auto next = [&](int i) {
            const uint32_t v = Rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
            w[i & 15] = v;
            return v;
        };
        auto round = [&](uint32_t f, uint32_t k, uint32_t wi) {
            const uint32_t t = Rotl(a, 5) + f + e + k + wi;
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = t;
        };
        for (int i = 0; i < 16; ++i)
            round((b & c) | (~b & d), 0x5A827999, w[i]);
        for (int i = 16; i < 20; ++i)
            round((b & c) | (~b & d), 0x5A827999, next(i));
        for (int i = 20; i < 40; ++i)
            round(b ^ c ^ d, 0x6ED9EBA1, next(i));
        for (int i = 40; i < 60; ++i)
            round((b & c) | (b & d) | (c & d), 0x8F1BBCDC, next(i));
        for (int i = 60; i < 80; ++i)
            round(b ^ c ^ d, 0xCA62C1D6, next(i));
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
}

} // namespace

void SHA1(const void* data, size_t length, uint8_t digest[20])
{
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const uint8_t* in = static_cast<const uint8_t*>(data);
    const size_t whole = length / 64;
    if (whole)
        Transform(h, in, whole);

    // The tail, the 0x80 marker and the 64-bit big-endian bit count fill one
    // or two final blocks.
    uint8_t last[128] = {};
    const size_t rest = length - whole * 64;
    if (rest)
        std::memcpy(last, in + whole * 64, rest);
    last[rest] = 0x80;
    const size_t tailBlocks = rest < 56 ? 1 : 2;
    const uint64_t bits = uint64_t(length) * 8u;
    StoreBE32(last + tailBlocks * 64 - 8, uint32_t(bits >> 32));
    StoreBE32(last + tailBlocks * 64 - 4, uint32_t(bits));
    Transform(h, last, tailBlocks);

    for (int i = 0; i < 5; ++i)
        StoreBE32(digest + 4 * i, h[i]);
}

void SHA1DigestToHex(const uint8_t digest[20], char text[41])
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i)
    {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 15];
    }
    text[40] = 0;
}

void SHA1OfString(const nString& text, nArray<char>& digest)
{
    if (!digest.Resize(20))
    {
        digest.Free();
        return;
    }
    const int length = text.GetLength();
    uint8_t d[20];
    SHA1(text.GetText() ? text.GetText() : "", length > 0 ? size_t(length) : 0, d);
    std::memcpy(digest.GetData(), d, 20);
}

nString SHA1HexOfString(const nString& text)
{
    const int length = text.GetLength();
    uint8_t d[20];
    SHA1(text.GetText() ? text.GetText() : "", length > 0 ? size_t(length) : 0, d);
    char hex[41];
    SHA1DigestToHex(d, hex);
    return nString(hex);
}
