/*
 * Checks nPictureFormat and nPicture through table-driven cases: each row gives a format or input
 * bytes with the expected result, and one loop runs every row through the same calls. Pictures are
 * filled with FillPicture and read back with PictureBytes, so expectations are raw bytes in memory
 * order. CapturedLog objects collect the log lines a case must see. A FreeBuffer-recording
 * subclass shows which stores Reset gives back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "PictureTestSupport.h"

namespace {

// A name lists channels from the lowest bits upward: RGB565 puts red at shift 0 and blue at shift
// 11, so it is named R5G6B5.
TEST(PictureFormat, NamesFollowChannelOrderInMemory)
{
    struct Case
    {
        const nPictureFormat* format;
        const char* name;
    };
    const Case cases[] = {
        {&nPictureFormat::BGRA8, "B8G8R8A8"}, {&nPictureFormat::RGBA8, "R8G8B8A8"},
        {&nPictureFormat::ARGB8, "A8R8G8B8"}, {&nPictureFormat::BGR8, "B8G8R8"},
        {&nPictureFormat::RGB8, "R8G8B8"},    {&nPictureFormat::RGB555, "R5G5B5"},
        {&nPictureFormat::RGB565, "R5G6B5"},  {&nPictureFormat::RGBA4, "R4G4B4A4"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.format->GetName().GetText(), c.name);
    // A default-constructed format has no channel layout, yet GetName still answers NONE.
    EXPECT_STREQ(nPictureFormat().GetName().GetText(), "NONE");
}

TEST(PictureFormat, DerivedShiftsAndBits)
{
    nPictureFormat f;
    // Set copies a predefined layout, and the shifts and bit counts derive from its masks: red
    // occupies bits 0..4, green bits 5..10 (6 bits) and blue bits 11..15.
    f.Set(nPictureFormat::RGB565);
    EXPECT_EQ(f.redShift, 0);
    EXPECT_EQ(f.greenShift, 5);
    EXPECT_EQ(f.blueShift, 11);
    // A format without alpha reports shift 32, one past the last bit of a 32-bit word, together
    // with zero alpha bits.
    EXPECT_EQ(f.alphaShift, 32);
    EXPECT_EQ(f.greenBits, 6);
    EXPECT_EQ(f.alphaBits, 0);
    // Equality compares whole layouts. RGB565 and RGB555 share a 16-bit depth but differ in green
    // width, so they are unequal.
    EXPECT_TRUE(f == nPictureFormat::RGB565);
    EXPECT_TRUE(f != nPictureFormat::RGB555);
}

TEST(PictureFormat, PackColorClampsEachComponent)
{
    struct Case
    {
        const nPictureFormat* format;
        float r, g, b, a;
        uint32_t expected;
    };
    // NaN is a component value that must clamp to 0 rather than produce an arbitrary byte.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A 32-bit format of 4-bit channels: red, green, blue and alpha from bit 0.
    const nPictureFormat nibbles(1, 0x0000f000, 0x0000000f, 0x000000f0, 0x00000f00, 32, false);
    // Worked rows: ARGB8 with alpha 0.5 stores 127 (0.5 x 255 truncated) in the low byte and blue
    // in the top byte, giving 0xff00007f. In the nibble format, green 0.5 becomes 127, whose top
    // four bits 0x7 land at bits 4..7, so red 0xf, green 0x70 and alpha 0xf000 sum to 0xf07f.
    const Case cases[] = {
        {&nPictureFormat::RGBA8, 1, 0, 0, 1, 0xff0000ffu},
        {&nPictureFormat::BGRA8, 1, 0, 0, 1, 0xffff0000u},
        {&nPictureFormat::ARGB8, 0, 0, 1, 0.5f, 0xff00007fu},
        // Out-of-range components stay in their own byte.
        {&nPictureFormat::RGBA8, 2.0f, -1.0f, nan, 0.5f, 0x7f0000ffu},
        {&nPictureFormat::RGBA8, 0, 1.5f, 0, 0, 0x0000ff00u},
        // Channels narrower than a byte keep their top bits, as conversions do.
        {&nibbles, 1, 0.5f, 0, 1, 0x0000f07fu},
        {&nibbles, 2, 2, 2, 2, 0x0000ffffu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format->PackColor(c.r, c.g, c.b, c.a), c.expected) << c.format->GetName().GetText();

    // The log capture is opened only here, so only the RGB8 call below can produce the checked
    // line.
    CapturedLog log;
    // RGB8 is a three-byte layout. PackColor answers 0 for it and logs that the formatting is
    // unimplemented instead of packing.
    EXPECT_EQ(nPictureFormat::RGB8.PackColor(1, 1, 1, 1), 0u);
    EXPECT_TRUE(log.Has("[*] Unimplemented formatting."));
}

TEST(Picture, NewPicturesAndAlloc)
{
    nPicture empty;
    EXPECT_FALSE(empty.HasPixels());
    EXPECT_EQ(empty.GetWidth(), 0u);
    EXPECT_STREQ(empty.GetFormat().GetName().GetText(), "NONE");

    // The sized constructor picks RGBA8 and zero-fills 640 x 480 x 4 = 1,228,800 bytes.
    nPicture sized(640, 480);
    ASSERT_TRUE(sized.HasPixels());
    EXPECT_TRUE(sized.GetFormat() == nPictureFormat::RGBA8);
    const std::vector<uint8_t> bytes = PictureBytes(sized);
    EXPECT_EQ(bytes.size(), 640u * 480u * 4u);
    // Counting zeros equal to the buffer size proves every byte, not just the first, is cleared.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(bytes.size()));
}

TEST(Picture, AllocReusesSameDepthAndClearsOtherSizes)
{
    nPicture p;
    FillPicture(p, 2, 1, nPictureFormat::RGBA8, {1, 2, 3, 4, 5, 6, 7, 8});
    const uint8_t* before = p.GetBuffer();
    // Same dimensions and the same 32 bits per pixel: the buffer pointer and its bytes survive,
    // and only the format label changes.
    ASSERT_TRUE(p.Alloc(2, 1, nPictureFormat::BGRA8));
    EXPECT_EQ(p.GetBuffer(), before);
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(p.GetFormat() == nPictureFormat::BGRA8);

    // 1 x 2 needs the same 8 bytes as 2 x 1, but changed dimensions must zero the contents;
    // whether the store moves is not checked.
    ASSERT_TRUE(p.Alloc(1, 2, nPictureFormat::BGRA8));
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>(8, 0)));
}

TEST(Picture, OversizedAllocationsAreRefused)
{
    struct Case
    {
        uint32_t w, h;
        const nPictureFormat* format;
        const char* line;
    };
    // The bound is 2147483648 bytes. For example, 536870913 x 1 x 4 = 2147483652 exceeds it by
    // only four bytes.
    const Case cases[] = {
        // 65535 x 65535 x 4 wraps a 32-bit byte count.
        {65535, 65535, &nPictureFormat::RGBA8,
         "[!] Failed to allocate picture buffer (65535x65535@32bpp: more than 2147483648 bytes)."},
        // Each side alone fits, the product of all three would wrap 64 bits.
        {4294967295u, 4294967295u, &nPictureFormat::RGBA8,
         "[!] Failed to allocate picture buffer (4294967295x4294967295@32bpp: more than 2147483648 bytes)."},
        {536870913, 1, &nPictureFormat::RGBA8,
         "[!] Failed to allocate picture buffer (536870913x1@32bpp: more than 2147483648 bytes)."},
    };
    for (const Case& c : cases)
    {
        CapturedLog log;
        nPicture p;
        // A refused Alloc must leave the picture without pixels and log dimensions, bits per pixel
        // and the byte bound.
        EXPECT_FALSE(p.Alloc(c.w, c.h, *c.format));
        EXPECT_FALSE(p.HasPixels());
        EXPECT_TRUE(log.Has(c.line)) << c.line;
    }
    nPicture edge;
    // 32768 x 1 at four bytes is 131072 bytes, well under the bound, so it succeeds.
    EXPECT_TRUE(edge.Alloc(32768, 1, nPictureFormat::RGBA8));
}

// Only the byte count is bounded: long strips are small and real.
TEST(Picture, LongStripsAreAllocated)
{
    struct Case
    {
        uint32_t w, h;
        const nPictureFormat* format;
    };
    // Byte counts are 160000 (40000 x 1 x 4), 120000 (1 x 40000 x 3) and 200000 (1 x 100000 x 2),
    // all far below the bound even though one side is long.
    const Case cases[] = {
        {40000, 1, &nPictureFormat::RGBA8},
        {1, 40000, &nPictureFormat::RGB8},
        {1, 100000, &nPictureFormat::RGB565},
    };
    for (const Case& c : cases)
    {
        CapturedLog log;
        nPicture p;
        ASSERT_TRUE(p.Alloc(c.w, c.h, *c.format)) << c.w << "x" << c.h;
        EXPECT_EQ(p.GetWidth(), c.w);
        EXPECT_EQ(p.GetHeight(), c.h);
        // The picture must be allocated at exactly the requested size, with no failure line
        // logged.
        EXPECT_FALSE(log.Has("Failed to allocate"));
    }
}

TEST(Picture, ConversionTable)
{
    struct Case
    {
        const nPictureFormat* from;
        std::vector<uint8_t> in;
        const nPictureFormat* to;
        std::vector<uint8_t> out;
    };
    // Worked rows: RGB555 bytes 0x1f 0x00 read as 0x001f, so red is 31 and 31 << 3 = 248, landing
    // in the BGRA8 red byte. RGBA8 green 128 >> 4 = 8 fills bits 4..7 of RGBA4, giving first byte
    // 0x8f. Back from RGBA4, 0x8 expands to 128. Formats without alpha produce alpha 0.
    const std::vector<Case> cases = {
        {&nPictureFormat::RGB8, {10, 20, 30}, &nPictureFormat::RGBA8, {10, 20, 30, 0}},
        {&nPictureFormat::RGBA8, {10, 20, 30, 40}, &nPictureFormat::RGB8, {10, 20, 30}},
        {&nPictureFormat::BGRA8, {1, 2, 3, 4}, &nPictureFormat::RGBA8, {3, 2, 1, 4}},
        {&nPictureFormat::RGBA8, {1, 2, 3, 4}, &nPictureFormat::ARGB8, {4, 1, 2, 3}},
        {&nPictureFormat::ARGB8, {4, 1, 2, 3}, &nPictureFormat::BGRA8, {3, 2, 1, 4}},
        {&nPictureFormat::BGR8, {1, 2, 3}, &nPictureFormat::RGB8, {3, 2, 1}},
        {&nPictureFormat::RGBA8, {1, 2, 3, 4}, &nPictureFormat::BGR8, {3, 2, 1}},
        // Expansion fills low bits with zeros: full red 31 gives 248.
        {&nPictureFormat::RGB555, {0x1f, 0x00}, &nPictureFormat::BGRA8, {0, 0, 248, 0}},
        {&nPictureFormat::RGB565, {0xe0, 0x07}, &nPictureFormat::RGB8, {0, 252, 0}},
        {&nPictureFormat::RGBA8, {255, 128, 64, 255}, &nPictureFormat::RGBA4, {0x8f, 0xf4}},
        {&nPictureFormat::RGBA4, {0x8f, 0xf4}, &nPictureFormat::RGBA8, {240, 128, 64, 240}},
        {&nPictureFormat::RGBA8, {255, 0, 255, 0}, &nPictureFormat::RGB565, {0x1f, 0xf8}},
        {&nPictureFormat::RGB565, {0x1f, 0xf8}, &nPictureFormat::RGB555, {0x1f, 0x7c}},
    };
    for (const Case& c : cases)
    {
        // Two pixels, so that a wrong stride shows in the second one.
        std::vector<uint8_t> in = c.in;
        in.insert(in.end(), c.in.begin(), c.in.end());
        nPicture p;
        FillPicture(p, 2, 1, *c.from, in);
        ASSERT_TRUE(p.Convert(*c.to)) << c.from->GetName().GetText() << " -> " << c.to->GetName().GetText();
        std::vector<uint8_t> expected = c.out;
        expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(PictureBytes(p), expected) << c.from->GetName().GetText() << " -> " << c.to->GetName().GetText();
        // Convert replaces the picture's format with the target as well as rewriting the bytes.
        EXPECT_TRUE(p.GetFormat() == *c.to);
    }
}

TEST(Picture, ByteSwapConversionsWorkInPlace)
{
    nPicture p;
    FillPicture(p, 1, 1, nPictureFormat::BGRA8, {1, 2, 3, 4});
    const uint8_t* before = p.GetBuffer();
    // BGRA8 and RGBA8 both take four bytes per pixel, so the conversion rewrites the same buffer.
    ASSERT_TRUE(p.Convert(nPictureFormat::RGBA8));
    EXPECT_EQ(p.GetBuffer(), before);
    // Converting to the format already held changes neither the buffer nor the bytes 3, 2, 1, 4.
    ASSERT_TRUE(p.Convert(nPictureFormat::RGBA8));
    EXPECT_EQ(p.GetBuffer(), before);
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{3, 2, 1, 4}));
}

TEST(Picture, FloatPicturesConvertWithClamping)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Stored blue, green, red.
    float pixels[6] = {2.0f, 0.5f, -0.0f, -0.5f, nan, 0.25f};
    nPicture p;
    // The picture borrows the stack array of two three-float pixels (12 bytes each); the false
    // argument marks it as not owned.
    p.AttachBuffer(reinterpret_cast<uint8_t*>(pixels), 2, 1, nPictureFormat::RGBFloat, false);
    // Pixel 0 is blue 2.0 -> 255, green 0.5 -> 127, red -0.0 -> 0. Pixel 1 is blue -0.5 -> 0,
    // green NaN -> 0, red 0.25 -> 63. Alpha is 255 because the float layout has none.
    ASSERT_TRUE(p.Convert(nPictureFormat::BGRA8));
    // Negative components clamp to 0 rather than wrapping to 129.
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{255, 127, 0, 255, 0, 0, 63, 255}));
    // Conversion to four bytes per pixel writes a separate buffer, so the borrowed floats stay
    // untouched.
    EXPECT_EQ(pixels[0], 2.0f); // the borrowed buffer is left alone
}

TEST(Picture, SetFormatOnlyReinterpretsSameDepth)
{
    CapturedLog log;
    nPicture p;
    FillPicture(p, 1, 1, nPictureFormat::BGR8, {1, 2, 3});
    // BGR8 to RGBA8 changes depth, so SetFormat refuses it and points to Convert in the log.
    EXPECT_FALSE(p.SetFormat(nPictureFormat::RGBA8));
    EXPECT_TRUE(log.Has("[!] Target format requires a data conversion, see Convert()."));
    // BGR8 and RGB8 share three bytes per pixel, so the bytes stay 1, 2, 3 and only their meaning
    // changes: byte 0 now reads as red.
    EXPECT_TRUE(p.SetFormat(nPictureFormat::RGB8));
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(p.GetFormat().redShift, 0);
}

TEST(Picture, SwizzleMovesChannelValues)
{
    nPicture p;
    FillPicture(p, 1, 1, nPictureFormat::BGRA8, {10, 20, 30, 40});
    // The colour values keep their meaning (red stays 30) while their bytes move to RGBA8
    // positions, and the format follows.
    ASSERT_TRUE(p.SwizzleChannels(2, 1, 0, 3));
    EXPECT_TRUE(p.GetFormat() == nPictureFormat::RGBA8);
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{30, 20, 10, 40}));
    // Channel index 4 is outside 0..3 and is refused.
    EXPECT_FALSE(p.SwizzleChannels(4, 1, 0, 3));
}

TEST(Picture, InvertSkipsAbsentChannels)
{
    nPicture p;
    FillPicture(p, 2, 1, nPictureFormat::BGRA8, {0, 10, 20, 30, 40, 50, 60, 70});
    // The flags are red, green, blue, alpha. In BGRA8, red is byte 2, so 20 becomes 235 and 60
    // becomes 195; alpha 30 becomes 225 and 70 becomes 185.
    p.Invert(true, false, false, true);
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{0, 10, 235, 225, 40, 50, 195, 185}));

    // A 32-bit format without alpha: inverting alpha must not touch the next pixel.
    const nPictureFormat noAlpha(1, 0, 0xff, 0xff00, 0xff0000, 32, false);
    FillPicture(p, 2, 1, noAlpha, {1, 2, 3, 4, 5, 6, 7, 8});
    p.Invert(false, false, false, true);
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Green is mask 0xff00 (byte 1), so 2 becomes 253 and 6 becomes 249, while the zero alpha mask
    // inverts nothing.
    p.Invert(false, true, false, true);
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{1, 253, 3, 4, 5, 249, 7, 8}));

    // A three-byte RGB8 picture is left as it was even with every channel selected.
    FillPicture(p, 1, 1, nPictureFormat::RGB8, {1, 2, 3});
    p.Invert(true, true, true, true);
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Picture, HasTransparency)
{
    struct Case
    {
        const nPictureFormat* format;
        std::vector<uint8_t> bytes;
        bool expected;
    };
    // Any alpha below full counts. In RGBA4 the second pixel word 0xefff has alpha nibble 0xe, so
    // it is transparent. RGB8 has no alpha and never counts, even when all bytes are zero.
    const std::vector<Case> cases = {
        {&nPictureFormat::RGBA8, {0, 0, 0, 255, 9, 9, 9, 255}, false},
        {&nPictureFormat::RGBA8, {0, 0, 0, 255, 9, 9, 9, 254}, true},
        {&nPictureFormat::ARGB8, {254, 0, 0, 0, 255, 0, 0, 0}, true},
        {&nPictureFormat::RGBA4, {0xff, 0xff, 0xff, 0xef}, true},
        {&nPictureFormat::RGBA4, {0x00, 0xf0, 0x00, 0xf0}, false},
        {&nPictureFormat::RGB8, {0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        nPicture p;
        FillPicture(p, 2, 1, *c.format, c.bytes);
        EXPECT_EQ(p.HasTransparency(), c.expected) << c.format->GetName().GetText();
    }
}

TEST(Picture, ChecksumExpandsToEightBitChannels)
{
    nPicture p;
    FillPicture(p, 2, 1, nPictureFormat::RGB555, {0x1f, 0x00, 0x00, 0x7c});
    ASSERT_TRUE(p.ComputeChecksum());
    // Each pixel is expanded to 8-bit channels, packed with alpha in the top byte and blue in the
    // low byte, then summed. Red 31 gives 0xf8 at bits 16..23, and blue 31 gives 0xf8 at bits
    // 0..7.
    EXPECT_EQ(p.GetChecksum(), 0x00f80000u + 0x000000f8u);
    FillPicture(p, 1, 1, nPictureFormat::RGBA8, {1, 2, 3, 4});
    ASSERT_TRUE(p.ComputeChecksum());
    // RGBA8 bytes 1, 2, 3, 4 pack as alpha 4, red 1, green 2, blue 3.
    EXPECT_EQ(p.GetChecksum(), 0x04010203u);
    nPicture none;
    // A picture with no pixels has nothing to sum and reports failure.
    EXPECT_FALSE(none.ComputeChecksum());
}

TEST(Picture, IsEqualHandlesPicturesWithoutPixels)
{
    nPicture a, b;
    FillPicture(a, 2, 2, nPictureFormat::RGBA8, std::vector<uint8_t>(16, 7));
    FillPicture(b, 2, 2, nPictureFormat::RGBA8, std::vector<uint8_t>(16, 7));
    EXPECT_TRUE(a.IsEqual(b));
    b.GetBuffer()[15] = 8;
    EXPECT_FALSE(a.IsEqual(b));
    // Same size and format, but the pixels were released.
    b.ReleasePixels();
    // Once its pixels are released, b no longer equals a picture that keeps them, in either call
    // direction.
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_FALSE(b.IsEqual(a));
    a.ReleasePixels();
    // With both released, equal size and format are enough.
    EXPECT_TRUE(a.IsEqual(b));

    // Size-only pictures carry dimensions without pixels and compare equal when those dimensions
    // match.
    nPicture c, d;
    c.SetSizeOnly(4, 4);
    d.SetSizeOnly(4, 4);
    EXPECT_TRUE(c.IsEqual(d));
}

TEST(Picture, CopyAndBorrowedBuffers)
{
    nPicture source;
    FillPicture(source, 1, 2, nPictureFormat::RGB8, {1, 2, 3, 4, 5, 6});
    // Clone returns a new heap picture that the caller deletes; it has equal content in a
    // different buffer.
    nPicture* copy = nPicture::Clone(source);
    EXPECT_TRUE(copy->IsEqual(source));
    EXPECT_NE(copy->GetBuffer(), source.GetBuffer());
    delete copy;

    nPicture sizeOnly;
    sizeOnly.SetSizeOnly(3, 5);
    nPicture target;
    FillPicture(target, 1, 1, nPictureFormat::RGBA8, {1, 1, 1, 1});
    // Copying a size-only source turns the target size-only and drops its own pixels, taking the
    // width of 3.
    target.Copy(sizeOnly);
    EXPECT_TRUE(target.IsSizeOnly());
    EXPECT_FALSE(target.HasPixels());
    EXPECT_EQ(target.GetWidth(), 3u);

    uint8_t borrowed[4] = {9, 8, 7, 6};
    {
        nPicture view;
        // The borrowed array is attached as not owned, which GetBufferFlags reports as
        // BufferNotOwned.
        view.AttachBuffer(borrowed, 1, 1, nPictureFormat::RGBA8, false);
        EXPECT_EQ(view.GetBufferFlags(), uint32_t(nPicture::BufferNotOwned));
        // This conversion keeps four bytes per pixel and writes into the borrowed array: 9, 8, 7,
        // 6 becomes 7, 8, 9, 6.
        EXPECT_TRUE(view.Convert(nPictureFormat::BGRA8));
        // Free detaches the view and clears the flags while leaving the array alive.
        view.Free();
        EXPECT_EQ(view.GetBufferFlags(), 0u);
    }
    // A borrowed buffer is never freed (the sanitizer build would report it).
    EXPECT_EQ(borrowed[0], 7);
}

// Records the stores it gives back, so a test sees which pixels were freed.
class FreeRecordingPicture : public nPicture
{
public:
    // Calling Free here, while the object is still a FreeRecordingPicture, routes any last free
    // through the override; once the base destructor runs, virtual calls no longer reach it.
    ~FreeRecordingPicture() override { Free(); }
    // Records the block, then hands it on so the memory is still released.
    void FreeBuffer(uint8_t* block) override
    {
        freed.push_back(block);
        nPicture::FreeBuffer(block);
    }
    // Blocks in the order they were given back.
    std::vector<const uint8_t*> freed;
};

TEST(Picture, ResetGivesBackOnlyOwnedPixels)
{
    // Reset used to drop owned pixels without freeing them.
    uint8_t borrowed[4] = {9, 8, 7, 6};
    struct Case
    {
        const char* name;
        // Gives the picture its pixels; answers the store Reset must free, or null.
        const uint8_t* (*attach)(nPicture& picture, uint8_t* borrowed);
    };
    // Captureless lambdas convert to the plain function pointer in Case. Each lambda returns the
    // store that Reset must free, or null for borrowed memory.
    const Case cases[] = {
        {"allocated",
         [](nPicture& p, uint8_t*) -> const uint8_t* {
             p.Alloc(2, 2, nPictureFormat::RGBA8);
             return p.GetBuffer();
         }},
        {"attached as owned",
         [](nPicture& p, uint8_t*) -> const uint8_t* {
             uint8_t* store = p.AllocPixelBuffer(1, 1, 32);
             p.AttachBuffer(store, 1, 1, nPictureFormat::RGBA8, true);
             return store;
         }},
        {"borrowed",
         [](nPicture& p, uint8_t* b) -> const uint8_t* {
             p.AttachBuffer(b, 1, 1, nPictureFormat::RGBA8, false);
             return nullptr;
         }},
    };
    for (const Case& c : cases)
    {
        FreeRecordingPicture picture;
        const uint8_t* owned = c.attach(picture, borrowed);
        ASSERT_TRUE(picture.HasPixels()) << c.name;
        // Reset must drop the pixels and clear the ownership flags in every case.
        picture.Reset();
        EXPECT_FALSE(picture.HasPixels()) << c.name;
        EXPECT_EQ(picture.GetBufferFlags(), 0u) << c.name;
        // An owned store must be freed exactly once; a borrowed one never.
        const std::vector<const uint8_t*> expected = owned ? std::vector<const uint8_t*>{owned}
                                                           : std::vector<const uint8_t*>{};
        EXPECT_EQ(picture.freed, expected) << c.name;
    }
    // Only the borrowed case attached the array, and nothing wrote to it.
    EXPECT_EQ(borrowed[0], 9);
}

} // namespace
