/*
 * Describes pixel layouts as four channel masks over a little-endian pixel value and converts runs
 * of pixels between them. Set stores the masks and derives each channel's shift and bit count,
 * which GetName, PackColor and the conversion code read. ConvertPixels first tries to express a
 * pair of formats as a byte map, where each 8-bit channel is a whole byte, and hands it to vector
 * shuffle kernels and then to compile-time permutation loops. Other pairs go to vector lane
 * kernels and then to per-channel mask arithmetic, which finishes whatever the faster stages
 * leave. The kernel level is detected once and kept in an atomic that SetConvertLevel may set
 * anywhere from plain up to the best.
 */
#include "resources/nPictureFormat.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/nString.h"
#include "platform/Bits.h"
#include "resources/PictureLog.h"
#include "resources/PixelConversion.h"

// These constants go through the constexpr constructor, which skips Derive, so their shifts stay
// 32 and bit counts 0 until copied with Set. A mask selects bits of the little-endian pixel value:
// in BGRA8, blue's mask 0xff puts blue in byte 0 and alpha's 0xff000000 puts alpha in byte 3.
const nPictureFormat nPictureFormat::BGRA8(1, 0xff000000u, 0x00ff0000u, 0x0000ff00u, 0x000000ffu, 32, false);
const nPictureFormat nPictureFormat::RGBA8(1, 0xff000000u, 0x000000ffu, 0x0000ff00u, 0x00ff0000u, 32, false);
const nPictureFormat nPictureFormat::ARGB8(1, 0x000000ffu, 0x0000ff00u, 0x00ff0000u, 0xff000000u, 32, false);
const nPictureFormat nPictureFormat::BGR8(1, 0, 0x00ff0000u, 0x0000ff00u, 0x000000ffu, 24, false);
const nPictureFormat nPictureFormat::RGB8(1, 0, 0x000000ffu, 0x0000ff00u, 0x00ff0000u, 24, false);
const nPictureFormat nPictureFormat::RGB555(1, 0, 0x0000001fu, 0x000003e0u, 0x00007c00u, 16, false);
const nPictureFormat nPictureFormat::RGB565(1, 0, 0x0000001fu, 0x000007e0u, 0x0000f800u, 16, false);
const nPictureFormat nPictureFormat::RGBA4(1, 0x0000f000u, 0x0000000fu, 0x000000f0u, 0x00000f00u, 16, false);
// A float format is refused by every integer conversion below, whatever its masks.
const nPictureFormat nPictureFormat::RGBFloat(1, 0, 0, 1, 2, 96, true);

void nPictureFormat::Set(int32_t k, uint32_t a, uint32_t r, uint32_t g, uint32_t b, uint8_t bits, bool flt)
{
    kind = k;
    alphaMask = a;
    redMask = r;
    greenMask = g;
    blueMask = b;
    bitsPerPixel = bits;
    isFloat = flt;
    // Every Set ends here, so shifts and bit counts match the masks just stored; the conversions
    // work from these derived fields rather than from the masks alone.
    Derive();
}

void nPictureFormat::Set(const nPictureFormat& other)
{
    Set(other.kind, other.alphaMask, other.redMask, other.greenMask, other.blueMask, other.bitsPerPixel, other.isFloat);
}

void nPictureFormat::Derive()
{
    // The shift is the index of the mask's lowest set bit and the width its count of set bits:
    // RGB565's green mask 0x7e0 gives shift 5 and 6 bits.
    alphaShift = uint8_t(Bv::LowestSetBit(alphaMask));
    redShift = uint8_t(Bv::LowestSetBit(redMask));
    greenShift = uint8_t(Bv::LowestSetBit(greenMask));
    blueShift = uint8_t(Bv::LowestSetBit(blueMask));
    alphaBits = uint8_t(Bv::CountBits(alphaMask));
    redBits = uint8_t(Bv::CountBits(redMask));
    greenBits = uint8_t(Bv::CountBits(greenMask));
    blueBits = uint8_t(Bv::CountBits(blueMask));
}

bool nPictureFormat::operator==(const nPictureFormat& o) const
{
    // Only the stored masks, depth, kind and float flag are compared, so a constant whose derived
    // fields were never filled equals its copy made by Set.
    return kind == o.kind && bitsPerPixel == o.bitsPerPixel && alphaMask == o.alphaMask && redMask == o.redMask &&
           greenMask == o.greenMask && blueMask == o.blueMask && isFloat == o.isFloat;
}

// Index 3 and any index outside 0..2, negative ones included, select alpha; GetShift and GetBits
// follow the same rule.
uint32_t nPictureFormat::GetMask(int channel) const
{
    switch (channel)
    {
    case 0: return redMask;
    case 1: return greenMask;
    case 2: return blueMask;
    default: return alphaMask;
    }
}

uint8_t nPictureFormat::GetShift(int channel) const
{
    switch (channel)
    {
    case 0: return redShift;
    case 1: return greenShift;
    case 2: return blueShift;
    default: return alphaShift;
    }
}

uint8_t nPictureFormat::GetBits(int channel) const
{
    switch (channel)
    {
    case 0: return redBits;
    case 1: return greenBits;
    case 2: return blueBits;
    default: return alphaBits;
    }
}

nString nPictureFormat::GetName() const
{
    if (kind != 1)
        return nString("NONE");
    // Work from the masks so constants without derived fields name correctly.
    struct Pair
    {
        char letter;
        uint32_t shift;
        uint32_t bits;
    };
    Pair pairs[4] = {
        {'R', Bv::LowestSetBit(redMask), Bv::CountBits(redMask)},
        {'G', Bv::LowestSetBit(greenMask), Bv::CountBits(greenMask)},
        {'B', Bv::LowestSetBit(blueMask), Bv::CountBits(blueMask)},
        {'A', Bv::LowestSetBit(alphaMask), Bv::CountBits(alphaMask)},
    };
    // Sorting by shift names channels from the lowest bits up, and the stable sort keeps R, G, B,
    // A order among equal shifts. RGB565 gives R5G6B5 and BGRA8 gives B8G8R8A8; an absent channel
    // has no bits and is skipped below.
    std::stable_sort(pairs, pairs + 4, [](const Pair& a, const Pair& b) { return a.shift < b.shift; });
    char text[64] = {};
    size_t used = 0;
    for (const Pair& p : pairs)
    {
        if (p.bits == 0)
            continue;
        // A float format appends F after each channel's width.
        int n = std::snprintf(text + used, sizeof(text) - used, "%c%u%s", p.letter, p.bits, isFloat ? "F" : "");
        // snprintf returns the length it wanted rather than what fitted, so the offset is capped
        // at the last byte to keep the next call's size from wrapping.
        if (n > 0)
            used = std::min(sizeof(text) - 1, used + size_t(n));
    }
    return nString(text);
}

uint8_t FloatToByte(float value)
{
    // A comparison with NaN is false, so NaN joins zero and the negatives here.
    if (!(value > 0.0f)) // also NaN
        return 0;
    float scaled = value * 255.0f;
    if (scaled >= 255.0f)
        return 255;
    // The cast truncates: 0.5 scales to 127.5 and gives 127.
    return uint8_t(scaled);
}

uint32_t nPictureFormat::PackColor(float red, float green, float blue, float alpha) const
{
    // Only 32-bit depths are packed; any other depth logs a warning and yields 0.
    if (bitsPerPixel != 32)
    {
        PictureLogWarning("Unimplemented formatting.");
        return 0;
    }
    // Each component is clamped, and narrowed to its channel's bits as a
    // conversion would, so that it cannot spill into its neighbours.
    auto place = [](float c, uint32_t mask) -> uint32_t {
        // Channels are capped at 8 bits and receive the byte's top bits: a 5-bit channel gets the
        // byte shifted right by 3, so 1.0 becomes 31.
        const uint32_t shift = Bv::LowestSetBit(mask), bits = std::min<uint32_t>(Bv::CountBits(mask), 8);
        // A shift of 32 or more, which a 32-bit value cannot be shifted by, contributes 0.
        return shift >= 32 ? 0u : (uint32_t(FloatToByte(c)) >> (8 - bits)) << shift;
    };
    return place(red, redMask) + place(green, greenMask) + place(blue, blueMask) + place(alpha, alphaMask);
}

// ---------------------------------------------------------------------------
// Pixel conversion; the vector kernels are in PixelVectorKernels.cpp.

PixelConversion::ChannelMap PixelConversion::MakeChannelMap(const nPictureFormat& fromFormat, const nPictureFormat& toFormat)
{
    // The formats handed in may be constants without derived fields, so copies are made through
    // Set to derive them.
    nPictureFormat from, to; // derived fields whatever the caller passed
    from.Set(fromFormat);
    to.Set(toFormat);
    ChannelMap map;
    for (int c = 0; c < 4; ++c)
    {
        const uint32_t sBits = from.GetBits(c), tBits = to.GetBits(c);
        // A channel is mapped only when both formats have it. Otherwise every entry stays 0, its
        // mask clears all bits and it adds nothing, so a target channel missing from the source
        // comes out zero.
        const bool used = sBits != 0 && tBits != 0 && from.GetShift(c) < 32 && to.GetShift(c) < 32;
        // Channels wider than a byte pass through their top 8 bits: the source
        // drops its low bits, the target gets them as zeroes.
        const uint32_t sExtra = sBits > 8 ? sBits - 8 : 0, tExtra = tBits > 8 ? tBits - 8 : 0;
        // Worked case, RGB565 red (mask 0x1f, 5 bits) into RGBA8 red (8 bits at shift 0): shift 0,
        // mask 0x1f, up 3, down 0, to 0, so source value 31 becomes 248. A 10-bit source channel
        // at bit 0 gets shift 2 instead, and a mask with its two low bits cleared.
        const uint32_t shift = from.GetShift(c) + sExtra;
        map.mask[c] = used ? from.GetMask(c) & ~((1u << shift) - 1u) : 0u;
        map.shift[c] = used ? shift : 0u;
        // up lifts the kept source bits to the top of a byte, and down cuts that byte to the
        // target's width of at most 8 bits, so every channel travels as one byte.
        map.up[c] = used ? 8u - (sBits - sExtra) : 0u;
        map.down[c] = used ? 8u - (tBits - tExtra) : 0u;
        map.to[c] = used ? to.GetShift(c) + tExtra : 0u;
    }
    return map;
}

namespace {

using PixelConversion::ByteMap;
using PixelConversion::ChannelMap;
using PixelConversion::DetectConvertLevel;
using PixelConversion::MakeChannelMap;
using PixelConversion::MaskLanePixels;
using PixelConversion::ShufflePixels;

// LoadPixel and the word-wise loops below both read bytes as little-endian words, so other byte
// orders are refused at compile time.
static_assert(std::endian::native == std::endian::little, "pixel values are read as little-endian words");

// Pixel values are assembled least significant byte first.
inline uint32_t LoadPixel(const uint8_t* p, uint32_t bytes)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

inline void StorePixel(uint8_t* p, uint32_t bytes, uint32_t v)
{
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline uint32_t MapPixel(uint32_t v, const ChannelMap& m)
{
    uint32_t r = 0;
    for (int c = 0; c < 4; ++c)
        r |= ((((v & m.mask[c]) >> m.shift[c]) << m.up[c] & 0xffu) >> m.down[c]) << m.to[c];
    return r;
}

template <uint32_t SB, uint32_t TB>
void ConvertByMasks(const uint8_t* s, uint8_t* d, uint64_t pixels, const ChannelMap& m)
{
    // Masks and shifts distribute over OR, so a 16-bit value maps as the OR
    // of its two bytes mapped alone: two small tables replace the per-channel
    // arithmetic once a picture is large enough to repay building them.
    if (SB == 2 && pixels >= 1024)
    {
        uint32_t low[256], high[256];
        for (uint32_t b = 0; b < 256; ++b)
        {
            low[b] = MapPixel(b, m);
            high[b] = MapPixel(b << 8, m);
        }
        for (uint64_t i = 0; i < pixels; ++i, s += SB, d += TB)
            StorePixel(d, TB, low[s[0]] | high[s[1]]);
        return;
    }
    for (uint64_t i = 0; i < pixels; ++i, s += SB, d += TB)
        StorePixel(d, TB, MapPixel(LoadPixel(s, SB), m));
}

bool IntegerFormat(const nPictureFormat& f)
{
    return !f.isFloat && (f.bitsPerPixel == 8 || f.bitsPerPixel == 16 || f.bitsPerPixel == 24 || f.bitsPerPixel == 32);
}


// Byte index of each channel (red, green, blue, alpha; -1 when absent), or
// false when a channel is not one whole byte inside the pixel.
bool ChannelBytes(const nPictureFormat& f, int bytes[4])
{
    // Only 24- and 32-bit integer pixels can hold whole-byte channels.
    if (f.isFloat || (f.bitsPerPixel != 24 && f.bitsPerPixel != 32))
        return false;
    for (int c = 0; c < 4; ++c)
    {
        const uint32_t mask = f.GetMask(c);
        if (mask == 0)
        {
            bytes[c] = -1;
            continue;
        }
        const int shift = std::countr_zero(mask);
        // The mask must be exactly 0xff at a byte boundary and inside the depth. ARGB8's red mask
        // 0xff00 gives byte 1, while a 5-bit channel or a 16-bit channel fails.
        if (shift % 8 != 0 || mask != (0xffu << shift) || shift + 8 > f.bitsPerPixel)
            return false;
        bytes[c] = shift / 8;
        // Two channels on the same byte are refused.
        for (int o = 0; o < c; ++o)
            if (bytes[o] == bytes[c])
                return false;
    }
    return true;
}

bool MakeByteMap(const nPictureFormat& from, const nPictureFormat& to, ByteMap& map)
{
    int s[4], t[4];
    if (!ChannelBytes(from, s) || !ChannelBytes(to, t))
        return false;
    map.sourceBytes = from.bitsPerPixel / 8;
    map.targetBytes = to.bitsPerPixel / 8;
    for (int j = 0; j < 4; ++j)
        map.from[j] = -1;
    // from is indexed by target byte and holds the source byte copied there. Target bytes left at
    // -1 come out zero in the loops, as they do on the mask path.
    for (int c = 0; c < 4; ++c)
        if (t[c] >= 0 && s[c] >= 0)
            map.from[t[c]] = s[c];
    return true;
}

// Byte positions of the channels (R, G, B, A) in the layouts that get a
// specialised loop.
struct Layout
{
    int bytes;
    int channel[4];
};
// channel[c] is the byte of channel c, or -1 when it is absent, matching the like-named format
// constants.
constexpr Layout kRGBA8{4, {0, 1, 2, 3}};
constexpr Layout kBGRA8{4, {2, 1, 0, 3}};
constexpr Layout kARGB8{4, {1, 2, 3, 0}};
constexpr Layout kRGB8{3, {0, 1, 2, -1}};
constexpr Layout kBGR8{3, {2, 1, 0, -1}};

// The compile-time twin of MakeByteMap, so that a map can be a template argument; for the same
// layouts it fills the same fields, which is how ConvertWithoutShuffles finds its loop.
constexpr ByteMap MapOf(Layout s, Layout t)
{
    ByteMap map{s.bytes, t.bytes, {-1, -1, -1, -1}};
    for (int c = 0; c < 4; ++c)
        if (t.channel[c] >= 0 && s.channel[c] >= 0)
            map.from[t.channel[c]] = s.channel[c];
    return map;
}

// Target bytes that come from the source byte `distance` places lower.
constexpr uint32_t MovedBy(const ByteMap& map, int distance)
{
    uint32_t mask = 0;
    for (int j = 0; j < map.targetBytes; ++j)
        if (map.from[j] >= 0 && j - map.from[j] == distance)
            mask |= 0xffu << (8 * j);
    return mask;
}

template <int Distance, class V>
inline V ShiftBytes(V v)
{
    if constexpr (Distance > 0)
        return v << (8 * Distance);
    else if constexpr (Distance < 0)
        return v >> (-8 * Distance);
    else
        return v;
}

template <int Distance, ByteMap Map, class V>
inline V Moved(V v)
{
    constexpr uint32_t mask = MovedBy(Map, Distance);
    // v & 0u rather than a plain 0 keeps the result of type V, a vector when V is one.
    if constexpr (mask == 0)
        return v & 0u;
    else
        return ShiftBytes<Distance>(v) & mask;
}

// The target pixel value from a source value (bytes above the source depth
// are ignored); works on plain words and on word vectors alike.
template <ByteMap Map, class V>
inline V Permute(V v)
{
    // Byte distances across four bytes run from -3 to 3, and distances absent from the map
    // contribute zero. Only source bytes below the depth appear in the map, so the byte of the
    // next pixel that a 3-byte load picks up is dropped.
    return Moved<-3, Map>(v) | Moved<-2, Map>(v) | Moved<-1, Map>(v) | Moved<0, Map>(v) | Moved<1, Map>(v) |
           Moved<2, Map>(v) | Moved<3, Map>(v);
}

// GCC/Clang vector extension: shifts and & apply lane by lane, so Permute handles four pixels at
// once.
typedef uint32_t Words4 __attribute__((vector_size(16)));

template <ByteMap Map>
void ConvertBytes(const uint8_t* s, uint8_t* d, uint64_t pixels)
{
    constexpr int SB = Map.sourceBytes, TB = Map.targetBytes;
    uint64_t i = 0;
    if constexpr (SB == 4 && TB == 4)
    {
        // Sixteen pixels a step in four vector registers; each block is read
        // whole before it is written, so converting in place is safe.
        for (; i + 16 <= pixels; i += 16, s += 64, d += 64)
        {
            Words4 v[4];
            std::memcpy(v, s, sizeof(v));
            for (Words4& w : v)
                w = Permute<Map>(w);
            std::memcpy(d, v, sizeof(v));
        }
    }
    else
    {
        // Four pixels are three or four whole words on either side.
        for (; i + 4 <= pixels; i += 4, s += 4 * SB, d += 4 * TB)
        {
            uint32_t p[4];
            if constexpr (SB == 4)
            {
                std::memcpy(p, s, 16);
            }
            else
            {
                uint64_t low;
                uint32_t high;
                std::memcpy(&low, s, 8);
                std::memcpy(&high, s + 8, 4);
                p[0] = uint32_t(low);
                // Twelve bytes hold four 3-byte pixels. Each word starts at its pixel's first byte
                // and carries a stray top byte that Permute ignores.
                p[1] = uint32_t(low >> 24);
                p[2] = uint32_t(low >> 48) | high << 16;
                p[3] = high >> 8;
            }
            for (uint32_t& v : p)
                v = Permute<Map>(v);
            if constexpr (TB == 4)
            {
                std::memcpy(d, p, 16);
            }
            else
            {
                // Built in registers: three words assembled in memory and read
                // back as one wider store stall the store-to-load forwarding.
                const uint64_t low = uint64_t(p[0] | p[1] << 24) | uint64_t(p[1] >> 8 | p[2] << 16) << 32;
                const uint32_t high = p[2] >> 16 | p[3] << 8;
                std::memcpy(d, &low, 8);
                std::memcpy(d + 8, &high, 4);
            }
        }
    }
    // Pixels left over by the block loops, or all of them when the run is under one block, go one
    // at a time.
    for (; i < pixels; ++i, s += SB, d += TB)
        StorePixel(d, TB, Permute<Map>(LoadPixel(s, SB)));
}

struct FastLoop
{
    ByteMap map;
    void (*loop)(const uint8_t*, uint8_t*, uint64_t);
};

template <Layout S, Layout T>
constexpr FastLoop Loop()
{
    return {MapOf(S, T), ConvertBytes<MapOf(S, T)>};
}

#define ZZ_LOOPS_FROM(S) Loop<S, kRGBA8>(), Loop<S, kBGRA8>(), Loop<S, kARGB8>(), Loop<S, kRGB8>(), Loop<S, kBGR8>()
// Every ordered pair of the five layouts, identity pairs included: twenty-five loops.
const FastLoop kFastLoops[] = {
    ZZ_LOOPS_FROM(kRGBA8), ZZ_LOOPS_FROM(kBGRA8), ZZ_LOOPS_FROM(kARGB8), ZZ_LOOPS_FROM(kRGB8), ZZ_LOOPS_FROM(kBGR8),
};
#undef ZZ_LOOPS_FROM

// The plain loops: a specialised one when the pair has it, else the masks.
bool ConvertWithoutShuffles(const uint8_t* source, const nPictureFormat& from, uint8_t* target,
                            const nPictureFormat& to, uint64_t pixels, const ByteMap* map)
{
    // A linear search: the first entry whose map equals the pair's map runs.
    if (map)
        for (const FastLoop& fast : kFastLoops)
            if (fast.map == *map)
            {
                fast.loop(source, target, pixels);
                return true;
            }
    // With no map or no match, the mask path converts everything.
    return nPictureFormat::ConvertPixelsByMasks(source, from, target, to, pixels);
}


int BestConvertLevel()
{
    // A function-local static, so detection runs once even when threads race to first use.
    static const int best = DetectConvertLevel();
    return best;
}

// -1 until first use.
std::atomic<int> g_convertLevel{-1};

int CurrentConvertLevel()
{
    // Until the first read or SetConvertLevel, the best level is fetched and kept.
    int level = g_convertLevel.load(std::memory_order_relaxed);
    if (level < 0)
    {
        level = BestConvertLevel();
        g_convertLevel.store(level, std::memory_order_relaxed);
    }
    return level;
}

} // namespace

int nPictureFormat::GetBestConvertLevel()
{
    return BestConvertLevel();
}

int nPictureFormat::GetConvertLevel()
{
    return CurrentConvertLevel();
}

int nPictureFormat::SetConvertLevel(int level)
{
    // Clamped to ConvertPlain below and to the detected best above: asking for 2 where only 1 runs
    // applies 1.
    const int applied = std::clamp(level, int(ConvertPlain), BestConvertLevel());
    g_convertLevel.store(applied, std::memory_order_relaxed);
    return applied;
}

bool nPictureFormat::ConvertPixelsByMasks(const uint8_t* source, const nPictureFormat& fromFormat, uint8_t* target,
                                          const nPictureFormat& toFormat, uint64_t pixels)
{
    // Null pointers pass only with zero pixels, which then convert nothing.
    if (!IntegerFormat(fromFormat) || !IntegerFormat(toFormat) || (pixels && (!source || !target)))
        return false;
    const ChannelMap map = MakeChannelMap(fromFormat, toFormat);
    // One loop per pair of depths, so pixel sizes are constants inside it.
    using Loop = void (*)(const uint8_t*, uint8_t*, uint64_t, const ChannelMap&);
    static const Loop loops[4][4] = {
        {ConvertByMasks<1, 1>, ConvertByMasks<1, 2>, ConvertByMasks<1, 3>, ConvertByMasks<1, 4>},
        {ConvertByMasks<2, 1>, ConvertByMasks<2, 2>, ConvertByMasks<2, 3>, ConvertByMasks<2, 4>},
        {ConvertByMasks<3, 1>, ConvertByMasks<3, 2>, ConvertByMasks<3, 3>, ConvertByMasks<3, 4>},
        {ConvertByMasks<4, 1>, ConvertByMasks<4, 2>, ConvertByMasks<4, 3>, ConvertByMasks<4, 4>},
    };
    // IntegerFormat holds depths to 8, 16, 24 or 32, so each index is 0..3.
    loops[fromFormat.bitsPerPixel / 8u - 1][toFormat.bitsPerPixel / 8u - 1](source, target, pixels, map);
    return true;
}

bool nPictureFormat::ConvertPixels(const uint8_t* source, const nPictureFormat& from, uint8_t* target,
                                   const nPictureFormat& to, uint64_t pixels)
{
    ByteMap map;
    const int level = CurrentConvertLevel();
    // Empty or null runs and pairs without a byte map take the lane path. Zero pixels skip both
    // kernels and succeed, while null pointers with pixels fall to ConvertPixelsByMasks, which
    // refuses them.
    if (!pixels || !source || !target || !MakeByteMap(from, to, map))
    {
        uint64_t done = 0;
        // The lane kernels report how many leading pixels they converted, and the masks finish
        // from that offset; runs under 16 pixels skip the kernels.
        if (level > ConvertPlain && pixels >= 16 && source && target && IntegerFormat(from) && IntegerFormat(to))
            done = MaskLanePixels(source, from, target, to, pixels, level);
        if (done == pixels)
            return true;
        return ConvertPixelsByMasks(source + done * from.GetBytesPerPixel(), from,
                                    target + done * to.GetBytesPerPixel(), to, pixels - done);
    }
    uint64_t done = 0;
    if (level > ConvertPlain && pixels >= 16)
        done = ShufflePixels(source, target, pixels, map, level);
    if (done == pixels)
        return true;
    return ConvertWithoutShuffles(source + done * uint64_t(map.sourceBytes), from,
                                  target + done * uint64_t(map.targetBytes), to, pixels - done, &map);
}
