#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "PictureTestSupport.h"

namespace {

// Formats whose channels are whole bytes take specialised loops; the mask
// path is the reference they must match byte for byte.
struct NamedFormat
{
    const char* name;
    nPictureFormat format;
};

std::vector<NamedFormat> ByteFormats()
{
    return {
        {"RGBA8", nPictureFormat::RGBA8},
        {"BGRA8", nPictureFormat::BGRA8},
        {"ARGB8", nPictureFormat::ARGB8},
        {"RGB8", nPictureFormat::RGB8},
        {"BGR8", nPictureFormat::BGR8},
        // Whole-byte layouts without a loop of their own.
        {"ABGR8", nPictureFormat(1, 0x000000ffu, 0xff000000u, 0x00ff0000u, 0x0000ff00u, 32, false)},
        {"XRGB8", nPictureFormat(1, 0, 0x0000ff00u, 0x00ff0000u, 0xff000000u, 32, false)},
        {"GRB8", nPictureFormat(1, 0, 0x0000ff00u, 0x000000ffu, 0x00ff0000u, 24, false)},
        // Not whole bytes: the mask path, or per-lane shifts between 16- and
        // 32-bit pixels on the vector levels.
        {"RGB565", nPictureFormat::RGB565},
        {"RGB555", nPictureFormat::RGB555},
        {"RGBA4", nPictureFormat::RGBA4},
        {"ARGB1555", nPictureFormat(1, 0x8000u, 0x7c00u, 0x03e0u, 0x001fu, 16, false)},
        // Channels with gaps and one past bit 15 of the pixel: the widened value
        // spills out of its byte and must be cut as the mask path cuts it.
        {"Sparse16", nPictureFormat(1, 0x00010000u, 0x000000a5u, 0x00000f00u, 0x0000f000u, 16, false)},
        {"R10G10B10A2", nPictureFormat(1, 0xc0000000u, 0x000003ffu, 0x000ffc00u, 0x3ff00000u, 32, false)},
        {"R3G3B2A8", nPictureFormat(1, 0x0000ff00u, 0x00000007u, 0x00000038u, 0x000000c0u, 32, false)},
    };
}

// Pixel counts around the loops' block sizes (4 and 16), the room the wide
// kernels keep past a block (18) and their tails.
const uint64_t kCounts[] = {1, 2, 3, 4, 5, 7, 15, 16, 17, 18, 19, 31, 33, 34, 35, 50, 64, 101, 258};

constexpr uint8_t kGuard = 0xcd;

// Runs the body once per kernel set this processor has, then restores the
// best one.
template <class Body>
void ForEachConvertLevel(Body body)
{
    const int best = nPictureFormat::GetBestConvertLevel();
    for (int level = nPictureFormat::ConvertPlain; level <= best; ++level)
    {
        ASSERT_EQ(nPictureFormat::SetConvertLevel(level), level);
        ASSERT_EQ(nPictureFormat::GetConvertLevel(), level);
        SCOPED_TRACE("kernel level " + std::to_string(level));
        body();
    }
    nPictureFormat::SetConvertLevel(best);
}

TEST(PictureFormatConversion, LevelsAreClampedToTheProcessor)
{
    const int best = nPictureFormat::GetBestConvertLevel();
    EXPECT_EQ(nPictureFormat::SetConvertLevel(best + 5), best);
    EXPECT_EQ(nPictureFormat::SetConvertLevel(-3), int(nPictureFormat::ConvertPlain));
    EXPECT_EQ(nPictureFormat::GetConvertLevel(), int(nPictureFormat::ConvertPlain));
    nPictureFormat::SetConvertLevel(best);
}

TEST(PictureFormatConversion, SpecialisedLoopsMatchTheMaskPath)
{
    ForEachConvertLevel([] {
        std::mt19937 random(1234);
        const std::vector<NamedFormat> formats = ByteFormats();
        for (const NamedFormat& from : formats)
            for (const NamedFormat& to : formats)
                for (uint64_t count : kCounts)
                {
                    const size_t sb = from.format.GetBytesPerPixel(), tb = to.format.GetBytesPerPixel();
                    std::vector<uint8_t> source(count * sb);
                    for (uint8_t& b : source)
                        b = uint8_t(random());
                    // One guard byte past the end shows a write beyond the last pixel.
                    std::vector<uint8_t> fast(count * tb + 1, kGuard), reference(count * tb + 1, kGuard);
                    ASSERT_TRUE(
                        nPictureFormat::ConvertPixels(source.data(), from.format, fast.data(), to.format, count));
                    ASSERT_TRUE(nPictureFormat::ConvertPixelsByMasks(source.data(), from.format, reference.data(),
                                                                     to.format, count));
                    ASSERT_EQ(fast, reference) << from.name << " -> " << to.name << ", " << count << " pixels";
                    EXPECT_EQ(fast.back(), kGuard);

                    if (sb == tb)
                    {
                        // Same depth: converting where the bytes are gives the same result.
                        std::vector<uint8_t> inPlace = source;
                        ASSERT_TRUE(nPictureFormat::ConvertPixels(inPlace.data(), from.format, inPlace.data(),
                                                                  to.format, count));
                        reference.pop_back();
                        EXPECT_EQ(inPlace, reference) << from.name << " -> " << to.name << " in place, " << count;
                    }
                }
    });
}

TEST(PictureFormatConversion, PicturesConvertThroughTheSameLoops)
{
    // A picture of random pixels converted along a chain of formats ends where
    // the mask path alone ends.
    std::mt19937 random(99);
    nPicture picture;
    ASSERT_TRUE(picture.Alloc(37, 5, nPictureFormat::RGBA8));
    for (uint64_t i = 0; i < picture.GetByteSize(); ++i)
        picture.GetBuffer()[i] = uint8_t(random());
    std::vector<uint8_t> reference = PictureBytes(picture);
    nPictureFormat current = nPictureFormat::RGBA8;
    const nPictureFormat chain[] = {nPictureFormat::BGRA8,  nPictureFormat::ARGB8, nPictureFormat::BGR8,
                                    nPictureFormat::RGBA8,  nPictureFormat::RGB8,  nPictureFormat::BGRA8,
                                    nPictureFormat::RGB565, nPictureFormat::RGBA8};
    const uint64_t pixels = 37 * 5;
    for (const nPictureFormat& next : chain)
    {
        std::vector<uint8_t> converted(pixels * next.GetBytesPerPixel());
        ASSERT_TRUE(nPictureFormat::ConvertPixelsByMasks(reference.data(), current, converted.data(), next, pixels));
        reference = converted;
        current = next;
        ASSERT_TRUE(picture.Convert(next)) << next.GetName().GetText();
        ASSERT_EQ(PictureBytes(picture), reference) << next.GetName().GetText();
    }
    // Alpha was dropped on the way (RGB8), so the last RGBA8 holds zero alpha.
    for (uint64_t i = 0; i < pixels; ++i)
        EXPECT_EQ(picture.GetBuffer()[i * 4 + 3], 0u);
}

TEST(PictureFormatConversion, ChannelsWiderThanAByteKeepTheirTopBits)
{
    // 10-bit colour narrows to its top 8 bits and widens with zero low bits.
    const nPictureFormat wide(1, 0xc0000000u, 0x000003ffu, 0x000ffc00u, 0x3ff00000u, 32, false);
    const uint32_t pixel = 0x3ffu | 0x200u << 10 | 0x001u << 20 | 3u << 30;
    std::vector<uint8_t> source(40 * 4), narrow(40 * 4), back(40 * 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(pixel >> (8 * (i % 4)));
    ForEachConvertLevel([&] {
        ASSERT_TRUE(nPictureFormat::ConvertPixels(source.data(), wide, narrow.data(), nPictureFormat::RGBA8, 40));
        for (size_t i = 0; i < narrow.size(); i += 4)
            ASSERT_EQ(std::vector<uint8_t>(narrow.begin() + i, narrow.begin() + i + 4),
                      (std::vector<uint8_t>{255, 0x80, 0, 0xc0}));
        ASSERT_TRUE(nPictureFormat::ConvertPixels(narrow.data(), nPictureFormat::RGBA8, back.data(), wide, 40));
        const uint32_t expected = 0x3fcu | 0x200u << 10 | 0u << 20 | 3u << 30;
        for (size_t i = 0; i < back.size(); i += 4)
            ASSERT_EQ(uint32_t(back[i] | back[i + 1] << 8 | back[i + 2] << 16 | uint32_t(back[i + 3]) << 24), expected);
    });
}

TEST(PictureFormatConversion, RefusesFloatAndOddDepths)
{
    uint8_t source[12] = {}, target[12] = {};
    const nPictureFormat odd(1, 0, 0x3f, 0xfc0, 0x3f000, 18, false);
    EXPECT_FALSE(nPictureFormat::ConvertPixels(source, nPictureFormat::RGBFloat, target, nPictureFormat::RGBA8, 1));
    EXPECT_FALSE(nPictureFormat::ConvertPixels(source, nPictureFormat::RGBA8, target, nPictureFormat::RGBFloat, 1));
    EXPECT_FALSE(nPictureFormat::ConvertPixels(source, odd, target, nPictureFormat::RGBA8, 1));
    EXPECT_FALSE(nPictureFormat::ConvertPixels(nullptr, nPictureFormat::RGBA8, target, nPictureFormat::BGRA8, 1));
    // Nothing to do is not a failure.
    EXPECT_TRUE(nPictureFormat::ConvertPixels(nullptr, nPictureFormat::RGBA8, nullptr, nPictureFormat::BGRA8, 0));
}

} // namespace

namespace {

TEST(PictureFormatConversion, EverySixteenBitValueConvertsAloneAsInBulk)
{
    // Large conversions from 16-bit pixels take a table path or vector lanes;
    // one pixel at a time takes the per-channel arithmetic. Every value must
    // agree, on every kernel level.
    const nPictureFormat sources[] = {nPictureFormat::RGB565, nPictureFormat::RGB555, nPictureFormat::RGBA4};
    const nPictureFormat targets[] = {nPictureFormat::RGBA8,
                                      nPictureFormat::BGRA8,
                                      nPictureFormat::ARGB8,
                                      nPictureFormat::BGR8,
                                      nPictureFormat::RGB565,
                                      nPictureFormat::RGBA4,
                                      nPictureFormat(1, 0, 0xe0u, 0x1cu, 0x03u, 8, false)};
    std::vector<uint8_t> values(65536 * 2);
    for (uint32_t v = 0; v < 65536; ++v)
    {
        values[2 * v] = uint8_t(v);
        values[2 * v + 1] = uint8_t(v >> 8);
    }
    ForEachConvertLevel([&] {
        for (const nPictureFormat& from : sources)
            for (const nPictureFormat& to : targets)
            {
                SCOPED_TRACE(std::string(from.GetName().GetText()) + " to " + to.GetName().GetText());
                const uint32_t bytes = to.bitsPerPixel / 8;
                std::vector<uint8_t> bulk(65536 * bytes + 1, kGuard), single(bytes + 1, kGuard);
                std::vector<uint8_t> reference(65536 * bytes + 1, kGuard);
                ASSERT_TRUE(nPictureFormat::ConvertPixels(values.data(), from, bulk.data(), to, 65536));
                ASSERT_TRUE(nPictureFormat::ConvertPixelsByMasks(values.data(), from, reference.data(), to, 65536));
                EXPECT_EQ(bulk, reference);
                EXPECT_EQ(bulk.back(), kGuard);
                uint32_t mismatches = 0;
                for (uint32_t v = 0; v < 65536 && mismatches < 5; ++v)
                {
                    ASSERT_TRUE(nPictureFormat::ConvertPixels(values.data() + 2 * v, from, single.data(), to, 1));
                    if (!std::equal(single.begin(), single.end() - 1, bulk.begin() + v * bytes))
                    {
                        ++mismatches;
                        ADD_FAILURE() << "value " << v;
                    }
                }
            }
    });
    // One value worked by hand through the table path: pure green in 565
    // widens to 252 and leaves the missing alpha at 0.
    std::vector<uint8_t> green(2048 * 2), out(2048 * 4);
    for (size_t i = 0; i < green.size(); i += 2)
        green[i] = 0xe0, green[i + 1] = 0x07;
    ASSERT_TRUE(
        nPictureFormat::ConvertPixels(green.data(), nPictureFormat::RGB565, out.data(), nPictureFormat::RGBA8, 2048));
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), (std::vector<uint8_t>{0, 252, 0, 0}));
    // And every pixel of it, on every level: 0xffff in RGBA4 is 0xf0 in each
    // byte, and RGBA8 back to RGB565 keeps the top bits (red 0x12 -> 2, green
    // 0x34 -> 13, blue 0x56 -> 10: 0x51a2).
    ForEachConvertLevel([&] {
        for (uint8_t& b : out)
            b = kGuard;
        ASSERT_TRUE(nPictureFormat::ConvertPixels(green.data(), nPictureFormat::RGB565, out.data(),
                                                  nPictureFormat::RGBA8, 2048));
        for (size_t i = 0; i < out.size(); i += 4)
            ASSERT_EQ(std::vector<uint8_t>(out.begin() + i, out.begin() + i + 4), (std::vector<uint8_t>{0, 252, 0, 0}))
                << i / 4;
        std::vector<uint8_t> ones(100 * 2, 0xff), wide(100 * 4);
        ASSERT_TRUE(
            nPictureFormat::ConvertPixels(ones.data(), nPictureFormat::RGBA4, wide.data(), nPictureFormat::RGBA8, 100));
        EXPECT_EQ(wide, std::vector<uint8_t>(100 * 4, 0xf0));
        std::vector<uint8_t> colour, packed(100 * 2);
        for (int i = 0; i < 100; ++i)
            colour.insert(colour.end(), {0x12, 0x34, 0x56, 0x78});
        ASSERT_TRUE(nPictureFormat::ConvertPixels(colour.data(), nPictureFormat::RGBA8, packed.data(),
                                                  nPictureFormat::RGB565, 100));
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(packed[2 * i] | packed[2 * i + 1] << 8, 0x51a2) << i;
    });
}

} // namespace
