#pragma once

#include <cstdint>

class nString;

// A pixel layout: four channel masks over the little-endian pixel value, a
// depth and a float flag. Shifts and bit counts are derived by Set and are
// what every conversion works from.
class nPictureFormat
{
public:
    int32_t kind = 0; // 0: no pixels, 1: channels given by masks
    uint32_t alphaMask = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint8_t bitsPerPixel = 0;
    bool isFloat = false;

    // Derived; an absent channel has shift 32 and 0 bits.
    uint8_t alphaShift = 32, redShift = 32, greenShift = 32, blueShift = 32;
    uint8_t alphaBits = 0, redBits = 0, greenBits = 0, blueBits = 0;

    constexpr nPictureFormat() = default;
    constexpr nPictureFormat(int32_t k, uint32_t a, uint32_t r, uint32_t g, uint32_t b, uint8_t bits, bool flt)
        : kind(k), alphaMask(a), redMask(r), greenMask(g), blueMask(b), bitsPerPixel(bits), isFloat(flt)
    {
    }

    void Set(int32_t kind, uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue, uint8_t bits, bool isFloat);
    void Set(const nPictureFormat& other);
    // Recomputes shifts and bit counts from the masks.
    void Derive();

    bool operator==(const nPictureFormat& other) const;
    bool operator!=(const nPictureFormat& other) const { return !(*this == other); }

    nString GetName() const;
    // The 32-bit pixel value of a colour; components are clamped to 0..1 (NaN as 0).
    uint32_t PackColor(float red, float green, float blue, float alpha) const;

    uint32_t GetBytesPerPixel() const { return bitsPerPixel / 8u; }
    // Channel by index 0 red, 1 green, 2 blue, 3 alpha.
    uint32_t GetMask(int channel) const;
    uint8_t GetShift(int channel) const;
    uint8_t GetBits(int channel) const;

    // Converts a run of pixels between integer formats of 8, 16, 24 or 32
    // bits; false (nothing written) for float formats or other depths. Byte
    // layouts with 8-bit channels (RGBA8, BGRA8, ARGB8, RGB8, BGR8 and the
    // like) take specialised loops, pairs of 16- and 32-bit pixels with
    // channels of at most 8 bits take vector lanes, every other pair goes
    // through the masks; all give the same bytes. source may equal target
    // when the depths match.
    static bool ConvertPixels(const uint8_t* source, const nPictureFormat& from, uint8_t* target,
                              const nPictureFormat& to, uint64_t pixels);
    // The mask path alone, for every pair: what the specialised loops must match.
    static bool ConvertPixelsByMasks(const uint8_t* source, const nPictureFormat& from, uint8_t* target,
                                     const nPictureFormat& to, uint64_t pixels);

    // Kernel sets for the whole-byte layouts (byte shuffles) and the 16/32-bit
    // pairs (per-lane shifts) in vector registers where the processor has
    // them, chosen once at first use.
    enum ConvertLevel : int
    {
        ConvertPlain = 0,
        ConvertSSSE3 = 1,
        ConvertAVX2 = 2,
    };
    // The best set this processor runs.
    static int GetBestConvertLevel();
    static int GetConvertLevel();
    // Makes conversions use at most `level` (clamped to the best available),
    // so tests can compare every set; returns the level now in force.
    static int SetConvertLevel(int level);

    static const nPictureFormat BGRA8;
    static const nPictureFormat RGBA8;
    static const nPictureFormat ARGB8;
    static const nPictureFormat BGR8;
    static const nPictureFormat RGB8;
    static const nPictureFormat RGB555;
    static const nPictureFormat RGB565;
    static const nPictureFormat RGBA4;
    static const nPictureFormat RGBFloat;
};

// Float colour component to a byte: times 255, truncated, clamped to 0..255;
// NaN gives 0.
uint8_t FloatToByte(float value);
