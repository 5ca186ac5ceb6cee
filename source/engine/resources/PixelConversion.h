#pragma once
// What the picture format's plain conversions share with its vector kernels
// (PixelVectorKernels.cpp): the channel and byte maps of a pair of formats,
// and the kernels' entry points.

#include <cstdint>

#include "resources/nPictureFormat.h"

namespace PixelConversion {

// Per channel: source mask and shift, widening to 8 bits, narrowing to the
// target's bits and the target shift. Channels missing on either side have a
// zero mask and contribute nothing.
struct ChannelMap
{
    uint32_t mask[4], shift[4], up[4], down[4], to[4];
};

ChannelMap MakeChannelMap(const nPictureFormat& fromFormat, const nPictureFormat& toFormat);

// For each target byte, the source byte it copies, or -1 for a zero byte.
// Whole-byte channels make every conversion between such layouts a byte
// permutation, which the loops below do with constant shifts.
struct ByteMap
{
    int sourceBytes;
    int targetBytes;
    int from[4];
    bool operator==(const ByteMap&) const = default;
};

// Whole blocks of a pair of whole-byte layouts through the byte shuffles, at
// the given level; the pixels done (the caller converts the rest).
uint64_t ShufflePixels(const uint8_t* s, uint8_t* d, uint64_t pixels, const ByteMap& map, int level);
// Whole blocks of a 16/32-bit pair through the lanes; 0 for other depths or
// channels the lanes cannot express.
uint64_t MaskLanePixels(const uint8_t* s, const nPictureFormat& from, uint8_t* d, const nPictureFormat& to,
                        uint64_t pixels, int level);
// The best level this processor runs (plain without vector kernels).
int DetectConvertLevel();

} // namespace PixelConversion
