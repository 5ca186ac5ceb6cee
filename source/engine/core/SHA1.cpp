/*
 * Computes the SHA-1 digest of a whole in-memory buffer in one call. SHA1 passes all complete
 * 64-byte blocks straight from the caller's memory to Transform, then builds one or two padded
 * tail blocks on the stack and passes those too. Transform updates the five-word state h in place,
 * with the x86 SHA-extension path when the CPU check (run once) passes and g_forcePortable is
 * clear, else with the portable rounds. The SHA-extension path is unrolled at compile time into 20
 * groups of four rounds. The nString helpers wrap SHA1 and the hex formatter.
 */
#include "core/SHA1.h"

#include <atomic>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZZ_SHA1_HAS_SHANI 1
#endif

namespace {

// Callers pass only 1, 5 and 30; an n of 0 would shift by 32, which C++ leaves undefined.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// SHA-1 reads its words big-endian whatever the host byte order, so the bytes are assembled
// explicitly.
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

void TransformPortable(uint32_t h[5], const uint8_t* data, size_t blocks)
{
    for (; blocks; --blocks, data += 64)
    {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBE32(data + 4 * i);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        // The schedule is kept as a rolling window of 16 words.
        auto next = [&](int i) {
            // This is w[i] = rotl1(w[i-3] ^ w[i-8] ^ w[i-14] ^ w[i-16]) with indices taken mod 16.
            // For example, at i = 16 it reads slots 13, 8, 2 and 0 and overwrites slot 0, which no
            // later round still needs.
            const uint32_t v = Rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
            w[i & 15] = v;
            return v;
        };
        auto round = [&](uint32_t f, uint32_t k, uint32_t wi) {
            // The five working registers shift down one place each round. Only A gets a new value,
            // and B is rotated into C.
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
        // Majority function: each bit takes the value held by at least two of b, c and d.
        for (int i = 40; i < 60; ++i)
            round((b & c) | (b & d) | (c & d), 0x8F1BBCDC, next(i));
        for (int i = 60; i < 80; ++i)
            round(b ^ c ^ d, 0xCA62C1D6, next(i));
        // Feed-forward: the block's result is added to the incoming state, not stored over it.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
}

#ifdef ZZ_SHA1_HAS_SHANI

// Enables the SHA, SSSE3 and SSE4.1 instructions only for the functions marked with it. They are
// reached only after CpuHasShaNi has confirmed the processor supports all three.
#define ZZ_SHANI_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// One group of four rounds with the x86 SHA extensions. The message words
// live in w[G % 4]; the schedule for group G + 1..G + 3 is advanced while
// group G runs (msg1, xor, msg2 each touch a different slot). e[G % 2]
// carries E into this group; the other register keeps ABCD for the next.
template <int G>
ZZ_SHANI_TARGET inline __attribute__((always_inline)) void ShaNiGroup(__m128i& abcd, __m128i (&e)[2],
                                                                      __m128i (&w)[4], const uint8_t* data,
                                                                      __m128i byteSwap)
{
    // The two E registers swap roles each group: one feeds this group's rounds, the other receives
    // ABCD for the next group.
    constexpr int cur = G & 1;
    // Groups 0 to 3 load the sixteen message words as four byte-swapped vectors. Later groups use
    // words the schedule steps below have already produced.
    if constexpr (G < 4)
        w[G] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * G)), byteSwap);
    // Group 0 has no previous ABCD to derive E from, so the stored E is simply added to the first
    // words. Later groups let sha1nexte rotate the saved A by 30 and add the words.
    if constexpr (G == 0)
        e[0] = _mm_add_epi32(e[0], w[0]);
    else
        e[cur] = _mm_sha1nexte_epu32(e[cur], w[G & 3]);
    e[cur ^ 1] = abcd;
    // G / 5 selects the round function and constant. For example, G = 7 runs rounds 28 to 31 with
    // selector 1, the second stage.
    abcd = _mm_sha1rnds4_epu32(abcd, e[cur], G / 5);
    // The schedule for group G+1 is finished by msg2 here, after msg1 ran at G-2 and the xor at
    // G-1. These bounds start with group 4's words at G = 1 and stop after group 19's at G = 18.
    if constexpr (G >= 3 && G <= 18)
        w[(G + 1) & 3] = _mm_sha1msg2_epu32(w[(G + 1) & 3], w[G & 3]);
    if constexpr (G >= 1 && G <= 16)
        w[(G - 1) & 3] = _mm_sha1msg1_epu32(w[(G - 1) & 3], w[G & 3]);
    if constexpr (G >= 2 && G <= 17)
        w[(G - 2) & 3] = _mm_xor_si128(w[(G - 2) & 3], w[G & 3]);
}

// The comma fold runs ShaNiGroup<0> through ShaNiGroup<19> in order, which the shared registers
// require.
template <int... G>
ZZ_SHANI_TARGET inline __attribute__((always_inline)) void ShaNiBlock(__m128i& abcd, __m128i (&e)[2],
                                                                      __m128i (&w)[4], const uint8_t* data,
                                                                      __m128i byteSwap,
                                                                      std::integer_sequence<int, G...>)
{
    (ShaNiGroup<G>(abcd, e, w, data, byteSwap), ...);
}

ZZ_SHANI_TARGET void TransformShaNi(uint32_t h[5], const uint8_t* data, size_t blocks)
{
    // With _mm_shuffle_epi8, this mask reverses all 16 bytes. That makes each word big-endian and
    // puts the first message word in the top lane.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // The instructions want A in the top lane and E alone in the top lane.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e[2] = {_mm_set_epi32(int(h[4]), 0, 0, 0), _mm_setzero_si128()};
    __m128i w[4];
    for (; blocks; --blocks, data += 64)
    {
        // Kept for the per-block feed-forward at the end of the loop.
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e[0];
        ShaNiBlock(abcd, e, w, data, byteSwap, std::make_integer_sequence<int, 20>{});
        // After group 19, e[0] holds ABCD from before the last four rounds. sha1nexte turns its A
        // into the final E and adds the saved E, which leaves e[0] as the next block's E.
        e[0] = _mm_sha1nexte_epu32(e[0], eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = uint32_t(_mm_extract_epi32(e[0], 3));
}

// SSSE3 supplies the byte shuffle and SSE4.1 the lane extract; the SHA bit is in leaf 7's EBX.
bool CpuHasShaNi()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & bit_SHA) != 0;
}

#else

bool CpuHasShaNi()
{
    return false;
}

#endif

// Read on every Transform call, so a change takes effect on the next block run on any thread.
std::atomic<bool> g_forcePortable{false};

bool HardwareAvailable()
{
    // A function-local static, so the CPUID check runs once, on first use, with thread-safe
    // initialisation.
    static const bool available = CpuHasShaNi();
    return available;
}

void Transform(uint32_t h[5], const uint8_t* data, size_t blocks)
{
#ifdef ZZ_SHA1_HAS_SHANI
    // Both paths read and write h in the same word layout, so either can continue a state the
    // other began.
    if (HardwareAvailable() && !g_forcePortable.load(std::memory_order_relaxed))
    {
        TransformShaNi(h, data, blocks);
        return;
    }
#endif
    TransformPortable(h, data, blocks);
}

} // namespace

bool SHA1HasHardwarePath()
{
    return HardwareAvailable();
}

void SHA1ForcePortable(bool force)
{
    g_forcePortable.store(force, std::memory_order_relaxed);
}

void SHA1(const void* data, size_t length, uint8_t digest[20])
{
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // Whole blocks are hashed directly from the caller's buffer; only the tail is copied.
    const size_t whole = length / 64;
    if (whole)
        Transform(h, in, whole);

    // The tail, the 0x80 marker and the 64-bit big-endian bit count fill one
    // or two final blocks.
    uint8_t last[128] = {};
    const size_t rest = length - whole * 64;
    if (rest)
        std::memcpy(last, in + whole * 64, rest);
    // rest is at most 63, so the marker always fits inside the first tail block.
    last[rest] = 0x80;
    // Example: rest 55 puts 0x80 at byte 55 and the bit count at bytes 56 to 63, in one block.
    // Rest 56 leaves no room for the eight count bytes, so a second block is used, with the count
    // at bytes 120 to 127. An empty message needs one block.
    const size_t tailBlocks = rest < 56 ? 1 : 2;
    // Example: a 3-byte message gives 24. The count is split into two big-endian halves at the end
    // of the last tail block.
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
        // High nibble first, so 0xA7 becomes "a7".
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 15];
    }
    text[40] = 0;
}

void SHA1OfString(const nString& text, nArray<char>& digest)
{
    // On allocation failure the array is freed, so the caller gets an empty array rather than a
    // stale or partial digest.
    if (!digest.Resize(20))
    {
        digest.Free();
        return;
    }
    const int length = text.GetLength();
    uint8_t d[20];
    // A null text is hashed as the empty message, and a negative length is treated as zero.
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
