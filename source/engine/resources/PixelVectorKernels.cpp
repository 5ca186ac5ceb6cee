// The picture format's vector kernels: byte shuffles between whole-byte
// layouts and lane conversions between 16- and 32-bit ones, SSSE3 and AVX2,
// chosen at run time; stubs elsewhere. The plain loops are in
// nPictureFormat.cpp.
#include "resources/PixelConversion.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZZ_PIXEL_SHUFFLES 1
#endif

namespace PixelConversion {

#ifdef ZZ_PIXEL_SHUFFLES

// MapPixel as one mask and one shift per channel, the form vector lanes
// take: source bit b survives when it lands inside the widened byte and above
// the bits narrowing drops (down <= b - shift + up < 8), and moves by
// to + up - down - shift. Channels wider than a byte on either side have no
// such form (false).
struct LaneMap
{
    uint32_t keep[4], left[4], right[4];
};

constexpr void SetLane(LaneMap& lanes, int c, uint32_t mask, int shift, int up, int down, int to)
{
    lanes.keep[c] = 0;
    for (int b = 0; b < 32; ++b)
    {
        const int widened = b - shift + up;
        if ((mask >> b & 1u) && widened >= down && widened < 8)
            lanes.keep[c] |= 1u << b;
    }
    const int net = to + up - down - shift;
    lanes.left[c] = uint32_t(net > 0 ? net : 0);
    lanes.right[c] = uint32_t(net < 0 ? -net : 0);
}

bool MakeLaneMap(const ChannelMap& m, LaneMap& lanes)
{
    for (int c = 0; c < 4; ++c)
    {
        lanes.keep[c] = lanes.left[c] = lanes.right[c] = 0;
        if (m.mask[c] == 0)
            continue;
        if (std::popcount(m.mask[c]) > 8 || m.up[c] > 8 || m.down[c] > 8)
            return false;
        SetLane(lanes, c, m.mask[c], int(m.shift[c]), int(m.up[c]), int(m.down[c]), int(m.to[c]));
    }
    return true;
}

// Channel masks (red, green, blue, alpha) and depth of the layouts whose
// pairs get lanes with constant shifts.
struct LaneFormat
{
    uint32_t mask[4];
    uint32_t bits;
    bool operator==(const LaneFormat&) const = default;
};
constexpr LaneFormat kLaneRGB565{{0x001fu, 0x07e0u, 0xf800u, 0}, 16};
constexpr LaneFormat kLaneRGB555{{0x001fu, 0x03e0u, 0x7c00u, 0}, 16};
constexpr LaneFormat kLaneRGBA4{{0x000fu, 0x00f0u, 0x0f00u, 0xf000u}, 16};
constexpr LaneFormat kLaneARGB1555{{0x7c00u, 0x03e0u, 0x001fu, 0x8000u}, 16};
constexpr LaneFormat kLaneRGBA8{{0x000000ffu, 0x0000ff00u, 0x00ff0000u, 0xff000000u}, 32};
constexpr LaneFormat kLaneBGRA8{{0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u}, 32};

// The lane map MakeChannelMap and MakeLaneMap give for these layouts (all
// channels are at most 8 bits wide).
constexpr LaneMap LaneMapOf(LaneFormat s, LaneFormat t)
{
    LaneMap lanes{};
    for (int c = 0; c < 4; ++c)
        if (s.mask[c] && t.mask[c])
            SetLane(lanes, c, s.mask[c], std::countr_zero(s.mask[c]), 8 - std::popcount(s.mask[c]),
                    8 - std::popcount(t.mask[c]), std::countr_zero(t.mask[c]));
    return lanes;
}

// Byte shuffles: any whole-byte pair is one pshufb per four pixels. Pixels
// are handled in groups of four (12 or 16 bytes in a 16-byte register); the
// mask says, for each target byte of a group, which source byte of the group
// it takes (0x80: a zero byte).
struct ShuffleMask
{
    alignas(16) uint8_t bytes[16];
};

// tailCopy: the four bytes after three-byte target groups copy the source
// bytes at the same place instead of zeroes; the wide kernel's overlapping
// stores write them past a block, where converting in place expects the
// source bytes still to be.
ShuffleMask MakeShuffleMask(const ByteMap& map, bool tailCopy)
{
    ShuffleMask mask;
    std::memset(mask.bytes, 0x80, sizeof(mask.bytes));
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < map.targetBytes; ++j)
            if (map.from[j] >= 0)
                mask.bytes[p * map.targetBytes + j] = uint8_t(p * map.sourceBytes + map.from[j]);
    if (tailCopy && map.targetBytes == 3 && map.sourceBytes == 3)
        for (int j = 12; j < 16; ++j)
            mask.bytes[j] = uint8_t(j);
    return mask;
}

// Sixteen pixels a step; every block is read whole before it is written, so
// equal depths convert in place. Returns the pixels done.
template <int SB, int TB>
__attribute__((target("ssse3"))) uint64_t ShuffleSSSE3(const uint8_t* s, uint8_t* d, uint64_t pixels,
                                                       const ShuffleMask& m)
{
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(m.bytes));
    uint64_t i = 0;
    for (; i + 16 <= pixels; i += 16, s += 16 * SB, d += 16 * TB)
    {
        __m128i g[4];
        if constexpr (SB == 4)
        {
            for (int k = 0; k < 4; ++k)
                g[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
        }
        else
        {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
            const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
            g[0] = v0;
            g[1] = _mm_alignr_epi8(v1, v0, 12);
            g[2] = _mm_alignr_epi8(v2, v1, 8);
            g[3] = _mm_srli_si128(v2, 4);
        }
        for (__m128i& v : g)
            v = _mm_shuffle_epi8(v, mask);
        if constexpr (TB == 4)
        {
            for (int k = 0; k < 4; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), g[k]);
        }
        else
        {
            // Groups of 12 bytes (zero above) packed into three registers.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(g[0], _mm_slli_si128(g[1], 12)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16),
                             _mm_or_si128(_mm_srli_si128(g[1], 4), _mm_slli_si128(g[2], 8)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32),
                             _mm_or_si128(_mm_srli_si128(g[2], 8), _mm_slli_si128(g[3], 4)));
        }
    }
    return i;
}

// Sixteen pixels a step in two 32-byte registers (two groups each). Three-byte
// sides load and store 16 bytes per group at 12-byte steps, so a block reads
// and writes 4 bytes past its end: the loop leaves room for that (18 pixels),
// and in place those bytes are written back as they were read.
template <int SB, int TB>
__attribute__((target("avx2"))) uint64_t ShuffleAVX2(const uint8_t* s, uint8_t* d, uint64_t pixels,
                                                     const ShuffleMask& m)
{
    const __m256i mask = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m.bytes)));
    constexpr uint64_t kNeeded = (SB == 3 || TB == 3) ? 18 : 16;
    uint64_t i = 0;
    for (; i + kNeeded <= pixels; i += 16, s += 16 * SB, d += 16 * TB)
    {
        __m256i a, b;
        if constexpr (SB == 4)
        {
            a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        }
        else
        {
            a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 12), reinterpret_cast<const __m128i*>(s));
            b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 36), reinterpret_cast<const __m128i*>(s + 24));
        }
        a = _mm256_shuffle_epi8(a, mask);
        b = _mm256_shuffle_epi8(b, mask);
        if constexpr (TB == 4)
        {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), b);
        }
        else
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(a));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm256_extracti128_si256(a, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_castsi256_si128(b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 36), _mm256_extracti128_si256(b, 1));
        }
    }
    return i;
}

template <int SB, int TB>
uint64_t ShuffleBlocks(const uint8_t* s, uint8_t* d, uint64_t pixels, const ByteMap& map, int level)
{
    uint64_t done = 0;
    if (level >= nPictureFormat::ConvertAVX2)
        done = ShuffleAVX2<SB, TB>(s, d, pixels, MakeShuffleMask(map, true));
    if (pixels - done >= 16)
        done += ShuffleSSSE3<SB, TB>(s + done * SB, d + done * TB, pixels - done, MakeShuffleMask(map, false));
    return done;
}

// Whole blocks through the shuffles; the caller converts the rest.
uint64_t ShufflePixels(const uint8_t* s, uint8_t* d, uint64_t pixels, const ByteMap& map, int level)
{
    if (map.sourceBytes == 4 && map.targetBytes == 4)
        return ShuffleBlocks<4, 4>(s, d, pixels, map, level);
    if (map.sourceBytes == 4)
        return ShuffleBlocks<4, 3>(s, d, pixels, map, level);
    if (map.targetBytes == 4)
        return ShuffleBlocks<3, 4>(s, d, pixels, map, level);
    return ShuffleBlocks<3, 3>(s, d, pixels, map, level);
}

// Conversions between 16- and 32-bit pixels in vector lanes: each channel is
// an AND and two shifts. The loops below are shared by the mask conversions,
// whose counts are held in registers, and the fixed ones, whose map is known
// when compiling; a Terms type combines the channels of one register, in
// 16-bit lanes (Lanes16) or 32-bit lanes (Lanes32). Blocks are read whole
// before they are written, so equal depths convert in place. Each loop
// returns the pixels done; the caller converts the rest.
template <int SB, int TB, class Terms>
__attribute__((target("ssse3"))) uint64_t LanesSSSE3(const uint8_t* s, uint8_t* d, uint64_t pixels, const Terms& terms)
{
    // Low halves of the four lanes into the low eight bytes.
    const __m128i narrow = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i zero = _mm_setzero_si128();
    uint64_t i = 0;
    if constexpr (SB == 2 && TB == 2)
    {
        // Both sides fit 16-bit lanes: bits moved past bit 15 are the ones a
        // two-byte store drops anyway.
        for (; i + 8 <= pixels; i += 8, s += 16, d += 16)
        {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), terms.Lanes16(x));
        }
        return i;
    }
    for (; i + 8 <= pixels; i += 8, s += 8 * SB, d += 8 * TB)
    {
        __m128i v[2];
        if constexpr (SB == 2)
        {
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            v[0] = _mm_unpacklo_epi16(in, zero);
            v[1] = _mm_unpackhi_epi16(in, zero);
        }
        else
        {
            v[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            v[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        }
        for (__m128i& x : v)
            x = terms.Lanes32(x);
        if constexpr (TB == 2)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                             _mm_unpacklo_epi64(_mm_shuffle_epi8(v[0], narrow), _mm_shuffle_epi8(v[1], narrow)));
        }
        else
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v[0]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), v[1]);
        }
    }
    return i;
}

template <int SB, int TB, class Terms>
__attribute__((target("avx2"))) uint64_t LanesAVX2(const uint8_t* s, uint8_t* d, uint64_t pixels, const Terms& terms)
{
    const __m256i low16 = _mm256_set1_epi32(0xffff);
    uint64_t i = 0;
    if constexpr (SB == 2 && TB == 4 && Terms::kSplitsHalves)
    {
        // Each half of the target worked in 16-bit lanes (twice the pixels per
        // register), interleaved per 128-bit half: pixels 0-3 and 8-11, then
        // 4-7 and 12-15.
        for (; i + 16 <= pixels; i += 16, s += 32, d += 64)
        {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            __m256i lo, hi;
            terms.Halves(x, lo, hi);
            const __m256i a = _mm256_unpacklo_epi16(lo, hi), b = _mm256_unpackhi_epi16(lo, hi);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_permute2x128_si256(a, b, 0x31));
        }
        return i;
    }
    if constexpr (SB == 2 && TB == 2)
    {
        for (; i + 16 <= pixels; i += 16, s += 32, d += 32)
        {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), terms.Lanes16(x));
        }
        return i;
    }
    for (; i + 16 <= pixels; i += 16, s += 16 * SB, d += 16 * TB)
    {
        __m256i v[2];
        if constexpr (SB == 2)
        {
            v[0] = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
            v[1] = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16)));
        }
        else
        {
            v[0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            v[1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        }
        for (__m256i& x : v)
            x = terms.Lanes32(x);
        if constexpr (TB == 2)
        {
            // Packing works per 128-bit half: the permute puts the pixels back in order.
            const __m256i packed = _mm256_packus_epi32(_mm256_and_si256(v[0], low16), _mm256_and_si256(v[1], low16));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute4x64_epi64(packed, 0xd8));
        }
        else
        {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v[0]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), v[1]);
        }
    }
    return i;
}

// The channel terms of a map read at run time: counts held in registers.
struct MaskTermsSSSE3
{
    __m128i keep16[4], keep32[4], left[4], right[4];

    __attribute__((target("ssse3"))) explicit MaskTermsSSSE3(const LaneMap& m)
    {
        for (int c = 0; c < 4; ++c)
        {
            keep16[c] = _mm_set1_epi16(short(m.keep[c] & 0xffffu));
            keep32[c] = _mm_set1_epi32(int(m.keep[c]));
            left[c] = _mm_cvtsi32_si128(int(m.left[c]));
            right[c] = _mm_cvtsi32_si128(int(m.right[c]));
        }
    }
    __attribute__((target("ssse3"), always_inline)) inline __m128i Lanes16(__m128i x) const
    {
        __m128i r = _mm_setzero_si128();
        for (int c = 0; c < 4; ++c)
            r = _mm_or_si128(r, _mm_srl_epi16(_mm_sll_epi16(_mm_and_si128(x, keep16[c]), left[c]), right[c]));
        return r;
    }
    __attribute__((target("ssse3"), always_inline)) inline __m128i Lanes32(__m128i x) const
    {
        __m128i r = _mm_setzero_si128();
        for (int c = 0; c < 4; ++c)
            r = _mm_or_si128(r, _mm_srl_epi32(_mm_sll_epi32(_mm_and_si128(x, keep32[c]), left[c]), right[c]));
        return r;
    }
};

struct MaskTermsAVX2
{
    static constexpr bool kSplitsHalves = false;
    __m256i keep16[4], keep32[4];
    __m128i left[4], right[4];

    __attribute__((target("avx2"))) explicit MaskTermsAVX2(const LaneMap& m)
    {
        for (int c = 0; c < 4; ++c)
        {
            keep16[c] = _mm256_set1_epi16(short(m.keep[c] & 0xffffu));
            keep32[c] = _mm256_set1_epi32(int(m.keep[c]));
            left[c] = _mm_cvtsi32_si128(int(m.left[c]));
            right[c] = _mm_cvtsi32_si128(int(m.right[c]));
        }
    }
    __attribute__((target("avx2"), always_inline)) inline __m256i Lanes16(__m256i x) const
    {
        __m256i r = _mm256_setzero_si256();
        for (int c = 0; c < 4; ++c)
            r = _mm256_or_si256(r,
                                _mm256_srl_epi16(_mm256_sll_epi16(_mm256_and_si256(x, keep16[c]), left[c]), right[c]));
        return r;
    }
    __attribute__((target("avx2"), always_inline)) inline __m256i Lanes32(__m256i x) const
    {
        __m256i r = _mm256_setzero_si256();
        for (int c = 0; c < 4; ++c)
            r = _mm256_or_si256(r,
                                _mm256_srl_epi32(_mm256_sll_epi32(_mm256_and_si256(x, keep32[c]), left[c]), right[c]));
        return r;
    }
    // Never called: kSplitsHalves is false.
    __attribute__((target("avx2"))) void Halves(__m256i, __m256i&, __m256i&) const {}
};

template <int SB, int TB>
__attribute__((target("ssse3"))) uint64_t MaskLanesSSSE3(const uint8_t* s, uint8_t* d, uint64_t pixels,
                                                         const LaneMap& m)
{
    const MaskTermsSSSE3 terms(m);
    return LanesSSSE3<SB, TB>(s, d, pixels, terms);
}

template <int SB, int TB>
__attribute__((target("avx2"))) uint64_t MaskLanesAVX2(const uint8_t* s, uint8_t* d, uint64_t pixels, const LaneMap& m)
{
    const MaskTermsAVX2 terms(m);
    return LanesAVX2<SB, TB>(s, d, pixels, terms);
}

// The lanes again with the map known when compiling: absent channels and
// zero shifts vanish and the shifts take immediates.
template <LaneMap M, int C>
__attribute__((target("avx2"), always_inline)) inline __m256i FixedTermAVX2(__m256i x, __m256i r)
{
    if constexpr (M.keep[C] == 0)
        return r;
    else
    {
        __m256i t = _mm256_and_si256(x, _mm256_set1_epi32(int(M.keep[C])));
        if constexpr (M.left[C] != 0)
            t = _mm256_slli_epi32(t, int(M.left[C]));
        if constexpr (M.right[C] != 0)
            t = _mm256_srli_epi32(t, int(M.right[C]));
        return _mm256_or_si256(r, t);
    }
}

template <LaneMap M, int C>
__attribute__((target("ssse3"), always_inline)) inline __m128i FixedTermSSSE3(__m128i x, __m128i r)
{
    if constexpr (M.keep[C] == 0)
        return r;
    else
    {
        __m128i t = _mm_and_si128(x, _mm_set1_epi32(int(M.keep[C])));
        if constexpr (M.left[C] != 0)
            t = _mm_slli_epi32(t, int(M.left[C]));
        if constexpr (M.right[C] != 0)
            t = _mm_srli_epi32(t, int(M.right[C]));
        return _mm_or_si128(r, t);
    }
}

template <LaneMap M, int C>
__attribute__((target("avx2"), always_inline)) inline __m256i FixedTerm16AVX2(__m256i x, __m256i r)
{
    if constexpr ((M.keep[C] & 0xffffu) == 0 || M.left[C] >= 16)
        return r;
    else
    {
        __m256i t = _mm256_and_si256(x, _mm256_set1_epi16(short(M.keep[C] & 0xffffu)));
        if constexpr (M.left[C] != 0)
            t = _mm256_slli_epi16(t, int(M.left[C]));
        if constexpr (M.right[C] != 0)
            t = _mm256_srli_epi16(t, int(M.right[C]));
        return _mm256_or_si256(r, t);
    }
}

template <LaneMap M, int C>
__attribute__((target("ssse3"), always_inline)) inline __m128i FixedTerm16SSSE3(__m128i x, __m128i r)
{
    if constexpr ((M.keep[C] & 0xffffu) == 0 || M.left[C] >= 16)
        return r;
    else
    {
        __m128i t = _mm_and_si128(x, _mm_set1_epi16(short(M.keep[C] & 0xffffu)));
        if constexpr (M.left[C] != 0)
            t = _mm_slli_epi16(t, int(M.left[C]));
        if constexpr (M.right[C] != 0)
            t = _mm_srli_epi16(t, int(M.right[C]));
        return _mm_or_si128(r, t);
    }
}

// A 16- to 32-bit map split by where bits land: the low and the high 16
// bits of the target, each worked in 16-bit lanes (twice the pixels per
// register) and interleaved at the end.
struct HalfLanes
{
    uint16_t keep[2][4];
    uint8_t left[2][4], right[2][4];
};

constexpr HalfLanes HalvesOf(LaneMap m)
{
    HalfLanes halves{};
    for (int h = 0; h < 2; ++h)
        for (int c = 0; c < 4; ++c)
        {
            const int net = int(m.left[c]) - int(m.right[c]) - 16 * h;
            for (int b = 0; b < 16; ++b)
                if ((m.keep[c] >> b & 1u) && b + net >= 0 && b + net < 16)
                    halves.keep[h][c] = uint16_t(halves.keep[h][c] | 1u << b);
            halves.left[h][c] = uint8_t(net > 0 ? net : 0);
            halves.right[h][c] = uint8_t(net < 0 ? -net : 0);
        }
    return halves;
}

template <HalfLanes H, int Half, int C>
__attribute__((target("avx2"), always_inline)) inline __m256i HalfTermAVX2(__m256i x, __m256i r)
{
    if constexpr (H.keep[Half][C] == 0)
        return r;
    else
    {
        __m256i t = _mm256_and_si256(x, _mm256_set1_epi16(short(H.keep[Half][C])));
        if constexpr (H.left[Half][C] != 0)
            t = _mm256_slli_epi16(t, int(H.left[Half][C]));
        if constexpr (H.right[Half][C] != 0)
            t = _mm256_srli_epi16(t, int(H.right[Half][C]));
        return _mm256_or_si256(r, t);
    }
}

// The channel terms of a map known when compiling.
template <LaneMap M>
struct FixedTermsSSSE3
{
    __attribute__((target("ssse3"), always_inline)) inline __m128i Lanes16(__m128i x) const
    {
        __m128i r = _mm_setzero_si128();
        r = FixedTerm16SSSE3<M, 0>(x, r);
        r = FixedTerm16SSSE3<M, 1>(x, r);
        r = FixedTerm16SSSE3<M, 2>(x, r);
        return FixedTerm16SSSE3<M, 3>(x, r);
    }
    __attribute__((target("ssse3"), always_inline)) inline __m128i Lanes32(__m128i x) const
    {
        __m128i r = _mm_setzero_si128();
        r = FixedTermSSSE3<M, 0>(x, r);
        r = FixedTermSSSE3<M, 1>(x, r);
        r = FixedTermSSSE3<M, 2>(x, r);
        return FixedTermSSSE3<M, 3>(x, r);
    }
};

template <LaneMap M>
struct FixedTermsAVX2
{
    static constexpr bool kSplitsHalves = true;
    static constexpr HalfLanes H = HalvesOf(M);

    __attribute__((target("avx2"), always_inline)) inline __m256i Lanes16(__m256i x) const
    {
        __m256i r = _mm256_setzero_si256();
        r = FixedTerm16AVX2<M, 0>(x, r);
        r = FixedTerm16AVX2<M, 1>(x, r);
        r = FixedTerm16AVX2<M, 2>(x, r);
        return FixedTerm16AVX2<M, 3>(x, r);
    }
    __attribute__((target("avx2"), always_inline)) inline __m256i Lanes32(__m256i x) const
    {
        __m256i r = _mm256_setzero_si256();
        r = FixedTermAVX2<M, 0>(x, r);
        r = FixedTermAVX2<M, 1>(x, r);
        r = FixedTermAVX2<M, 2>(x, r);
        return FixedTermAVX2<M, 3>(x, r);
    }
    __attribute__((target("avx2"), always_inline)) inline void Halves(__m256i x, __m256i& lo, __m256i& hi) const
    {
        lo = _mm256_setzero_si256();
        hi = _mm256_setzero_si256();
        lo = HalfTermAVX2<H, 0, 0>(x, lo);
        lo = HalfTermAVX2<H, 0, 1>(x, lo);
        lo = HalfTermAVX2<H, 0, 2>(x, lo);
        lo = HalfTermAVX2<H, 0, 3>(x, lo);
        hi = HalfTermAVX2<H, 1, 0>(x, hi);
        hi = HalfTermAVX2<H, 1, 1>(x, hi);
        hi = HalfTermAVX2<H, 1, 2>(x, hi);
        hi = HalfTermAVX2<H, 1, 3>(x, hi);
    }
};

template <int SB, int TB, LaneMap M>
__attribute__((target("avx2"))) uint64_t FixedLanesAVX2(const uint8_t* s, uint8_t* d, uint64_t pixels)
{
    return LanesAVX2<SB, TB>(s, d, pixels, FixedTermsAVX2<M>{});
}

template <int SB, int TB, LaneMap M>
__attribute__((target("ssse3"))) uint64_t FixedLanesSSSE3(const uint8_t* s, uint8_t* d, uint64_t pixels)
{
    return LanesSSSE3<SB, TB>(s, d, pixels, FixedTermsSSSE3<M>{});
}

struct FixedLanes
{
    LaneFormat from, to;
    uint64_t (*avx2)(const uint8_t*, uint8_t*, uint64_t);
    uint64_t (*ssse3)(const uint8_t*, uint8_t*, uint64_t);
};

template <LaneFormat S, LaneFormat T>
constexpr FixedLanes Lanes()
{
    constexpr int SB = int(S.bits / 8), TB = int(T.bits / 8);
    return {S, T, FixedLanesAVX2<SB, TB, LaneMapOf(S, T)>, FixedLanesSSSE3<SB, TB, LaneMapOf(S, T)>};
}

#define ZZ_LANES_BOTH_WAYS(S)                                                                                          \
    Lanes<S, kLaneRGBA8>(), Lanes<S, kLaneBGRA8>(), Lanes<kLaneRGBA8, S>(), Lanes<kLaneBGRA8, S>(),                    \
        Lanes<S, kLaneRGB565>(), Lanes<S, kLaneRGB555>(), Lanes<S, kLaneRGBA4>(), Lanes<S, kLaneARGB1555>()
const FixedLanes kFixedLanes[] = {
    ZZ_LANES_BOTH_WAYS(kLaneRGB565),
    ZZ_LANES_BOTH_WAYS(kLaneRGB555),
    ZZ_LANES_BOTH_WAYS(kLaneRGBA4),
    ZZ_LANES_BOTH_WAYS(kLaneARGB1555),
};
#undef ZZ_LANES_BOTH_WAYS

template <int SB, int TB>
uint64_t MaskLaneBlocks(const uint8_t* s, uint8_t* d, uint64_t pixels, const LaneMap& m, int level)
{
    uint64_t done = 0;
    if (level >= nPictureFormat::ConvertAVX2)
        done = MaskLanesAVX2<SB, TB>(s, d, pixels, m);
    if (pixels - done >= 8)
        done += MaskLanesSSSE3<SB, TB>(s + done * SB, d + done * TB, pixels - done, m);
    return done;
}

// Whole blocks of a 16/32-bit pair through the lanes; 0 for other depths or
// channels the lanes cannot express.
uint64_t MaskLanePixels(const uint8_t* s, const nPictureFormat& from, uint8_t* d, const nPictureFormat& to,
                        uint64_t pixels, int level)
{
    const uint32_t sb = from.bitsPerPixel / 8u, tb = to.bitsPerPixel / 8u;
    if (from.isFloat || to.isFloat || (from.bitsPerPixel != 16 && from.bitsPerPixel != 32) ||
        (to.bitsPerPixel != 16 && to.bitsPerPixel != 32))
        return 0;
    const LaneFormat key[2] = {{{from.redMask, from.greenMask, from.blueMask, from.alphaMask}, from.bitsPerPixel},
                               {{to.redMask, to.greenMask, to.blueMask, to.alphaMask}, to.bitsPerPixel}};
    for (const FixedLanes& fixed : kFixedLanes)
        if (fixed.from == key[0] && fixed.to == key[1])
        {
            uint64_t done = 0;
            if (level >= nPictureFormat::ConvertAVX2)
                done = fixed.avx2(s, d, pixels);
            if (pixels - done >= 8)
                done += fixed.ssse3(s + done * sb, d + done * tb, pixels - done);
            return done;
        }
    LaneMap lanes;
    if (!MakeLaneMap(MakeChannelMap(from, to), lanes))
        return 0;
    if (sb == 2 && tb == 4)
        return MaskLaneBlocks<2, 4>(s, d, pixels, lanes, level);
    if (sb == 2)
        return MaskLaneBlocks<2, 2>(s, d, pixels, lanes, level);
    if (tb == 2)
        return MaskLaneBlocks<4, 2>(s, d, pixels, lanes, level);
    return MaskLaneBlocks<4, 4>(s, d, pixels, lanes, level);
}

int DetectConvertLevel()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return nPictureFormat::ConvertAVX2;
    if (__builtin_cpu_supports("ssse3"))
        return nPictureFormat::ConvertSSSE3;
    return nPictureFormat::ConvertPlain;
}

#else

uint64_t ShufflePixels(const uint8_t*, uint8_t*, uint64_t, const ByteMap&, int)
{
    return 0;
}
uint64_t MaskLanePixels(const uint8_t*, const nPictureFormat&, uint8_t*, const nPictureFormat&, uint64_t, int)
{
    return 0;
}
int DetectConvertLevel()
{
    return nPictureFormat::ConvertPlain;
}

#endif

} // namespace PixelConversion
