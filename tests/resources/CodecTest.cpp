/*
 * Tests the picture codec layer: registering and unregistering the JPEG (IJG) and stb_image (STB)
 * codecs, loading PNG, BMP, GIF, TGA and JPEG bytes through an in-memory file system, and saving
 * JPEGs. The fixture re-registers both codecs around each test, and Load writes the bytes into the
 * memory files before calling LoadPictureFile, so every test shares the same load path. Helpers
 * build inputs by hand, as stb_image_write output, as libjpeg output written directly, or as raw
 * BMP, JPEG and TGA headers with altered sizes. Most checks load bad input and require a false
 * return, the expected log line, and a target picture left as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <random>

#include <jpeglib.h>
#include <stb_image_write.h>

#include "PictureTestSupport.h"
#include "resources/PictureCodec.h"
#include "resources/PictureJpeglibCodec.h"
#include "resources/PictureSTBCodec.h"

namespace {

// Registers the two codecs for one test and removes them afterwards.
class CodecTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Unregistering first makes sure each test starts with exactly the two registered codecs,
        // whatever an earlier test left behind.
        UnregisterPictureCodecs();
        RegisterPictureCodecs();
    }
    void TearDown() override { UnregisterPictureCodecs(); }

    bool Load(const std::vector<uint8_t>& bytes, nPicture& picture)
    {
        // Each call overwrites the same memory file, so a test can load many byte vectors in turn
        // through the one path "@mem/file".
        files.Put("file", bytes);
        return LoadPictureFile(files.fileSystem, "@mem/file", picture);
    }

    PictureMemoryFiles files;
};

// Matches the stb_image_write callback signature: the context is the output vector, and each chunk
// the writer produces is appended to it.
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A picture whose pixels vary smoothly, as photographs do.
void Smooth(nPicture& p, uint32_t w, uint32_t h)
{
    // Needs w and h of at least 2, because the gradients divide by w - 1 and h - 1. With w = 40, x
    // = 39 gives 255 in red.
    ASSERT_TRUE(p.Alloc(w, h, nPictureFormat::RGBA8));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            uint8_t* px = p.GetBuffer() + (size_t(y) * w + x) * 4;
            px[0] = uint8_t(x * 255 / (w - 1));
            px[1] = uint8_t(y * 255 / (h - 1));
            // The sine term adds a wave along the diagonals, ranging over about 28..228, so blue
            // also varies the way photographs do.
            px[2] = uint8_t(128 + 100 * std::sin(double(x + y) / 5.0));
            px[3] = 255;
        }
}

// Peak signal-to-noise ratio over the colour bytes of two RGBA8 pictures.
double Psnr(const nPicture& a, const nPicture& b)
{
    double sum = 0;
    const uint64_t n = uint64_t(a.GetWidth()) * a.GetHeight();
    for (uint64_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
        {
            const double d = double(a.GetBuffer()[i * 4 + c]) - double(b.GetBuffer()[i * 4 + c]);
            sum += d * d;
        }
    // The mean squared error covers only the three colour bytes of each pixel; alpha is skipped.
    const double mse = sum / double(n * 3);
    // Identical pictures would give log10 of infinity, so they report 99 instead. If mse is 1, the
    // result is 10·log10(65025) ≈ 48.1. The threshold of 40 used below therefore allows an mse of
    // up to 6.5.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A 2 x 1 GIF: a red and a blue pixel from a two-colour table.
std::vector<uint8_t> TwoPixelGif()
{
    return {'G', 'I',  'F', '8', '9', 'a', 2, 0, 1, 0, 0xf0, 0, 0, 255,  0,    0, 0,   0,
            255, 0x2c, 0,   0,   0,   0,   2, 0, 1, 0, 0,    2, 2, 0x44, 0x0a, 0, 0x3b};
}

TEST_F(CodecTest, Registry)
{
    ASSERT_NE(FindPictureCodec("IJG"), nullptr);
    ASSERT_NE(FindPictureCodec("STB"), nullptr);
    EXPECT_STREQ(FindPictureCodec("IJG")->GetDescription(), "IJG jpeglib read/write codec");
    // The capability values are compared as whole numbers, so any change to a codec's flags shows
    // up here.
    EXPECT_EQ(FindPictureCodec("IJG")->GetCapabilities(), 43u);
    EXPECT_EQ(FindPictureCodec("STB")->GetCapabilities(), 1u);
    EXPECT_EQ(FindPictureCodec("PNG"), nullptr);

    CapturedLog log;
    Bv::PictureSTBCodec* third = new Bv::PictureSTBCodec();
    // A second codec with an already registered name is refused, and the refusal writes no log
    // line.
    EXPECT_FALSE(RegisterPictureCodec(third));
    EXPECT_TRUE(log.lines.empty());
    delete third;

    // Registering again after unregistering must log the start line and one success line per
    // codec.
    UnregisterPictureCodecs();
    RegisterPictureCodecs();
    EXPECT_TRUE(log.Has("Beginning picture I/O codec registration sequence..."));
    EXPECT_TRUE(log.Has("Codec 'IJG' registered successfully."));
    EXPECT_TRUE(log.Has("Codec 'STB' registered successfully."));
}

TEST_F(CodecTest, StbFormatsWrittenInTest)
{
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
    std::vector<uint8_t> png;
    ASSERT_NE(stbi_write_png_to_func(AppendBytes, &png, 2, 2, 4, rgba.data(), 8), 0);
    nPicture p;
    ASSERT_TRUE(Load(png, p));
    EXPECT_TRUE(p.GetFormat() == nPictureFormat::RGBA8);
    // An RGBA PNG comes back exactly as written, because the format is lossless.
    EXPECT_EQ(PictureBytes(p), rgba);
    EXPECT_STREQ(p.GetName().GetText(), "@mem/file");

    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3};
    std::vector<uint8_t> bmp;
    ASSERT_NE(stbi_write_bmp_to_func(AppendBytes, &bmp, 2, 2, 3, rgb.data()), 0);
    ASSERT_TRUE(Load(bmp, p));
    // A 3-channel BMP is widened to RGBA, and each pixel gains an alpha of 255.
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 1, 2, 3, 255}));

    const std::vector<uint8_t> gif = TwoPixelGif();
    ASSERT_TRUE(Load(gif, p));
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
}

TEST_F(CodecTest, JpegRoundTripThroughTheCodec)
{
    nPicture original;
    Smooth(original, 40, 24);
    // Saved from BGRA8: the encoder converts, so colours must survive.
    nPicture bgra;
    // The copy is converted to BGRA8 so that the encoder has to reorder channels. The decoded
    // result is still compared against the RGBA original.
    bgra.Copy(original);
    ASSERT_TRUE(bgra.Convert(nPictureFormat::BGRA8));
    ASSERT_TRUE(SavePictureFile(files.fileSystem, "IJG", bgra, "@mem/out.jpg"));
    const std::vector<uint8_t> jpeg = files.Get("out.jpg");
    ASSERT_GT(jpeg.size(), 2u);
    // Every JPEG begins with the start-of-image marker FF D8.
    EXPECT_EQ(jpeg[0], 0xff);
    EXPECT_EQ(jpeg[1], 0xd8);

    // The JPEG codec itself decodes it.
    Bv::IO::Handle* file = files.fileSystem.Open("@mem/out.jpg", Bv::IO::OpenRead);
    ASSERT_NE(file, nullptr);
    nPicture decoded;
    EXPECT_TRUE(FindPictureCodec("IJG")->Load(*file, decoded));
    delete file;
    ASSERT_EQ(decoded.GetWidth(), 40u);
    ASSERT_EQ(decoded.GetHeight(), 24u);
    EXPECT_TRUE(decoded.GetFormat() == nPictureFormat::RGBA8);
    EXPECT_GT(Psnr(original, decoded), 40.0);
    EXPECT_FALSE(decoded.HasTransparency());
    // The STB codec refuses to save here, and an unknown codec name fails as well.
    EXPECT_FALSE(SavePictureFile(files.fileSystem, "STB", bgra, "@mem/stb.jpg"));
    EXPECT_FALSE(SavePictureFile(files.fileSystem, "XYZ", bgra, "@mem/xyz.jpg"));
}

TEST_F(CodecTest, JpegLargerThanAnyFixedBuffer)
{
    // Noise compresses badly: several megabytes at this quality.
    nPicture noise;
    // 2400 × 2400 × 3 gives 17,280,000 bytes of random samples. Even compressed, that stays above
    // 5 MB, larger than any fixed output buffer would likely be.
    ASSERT_TRUE(noise.Alloc(2400, 2400, nPictureFormat::RGB8));
    std::mt19937 random(7);
    for (uint64_t i = 0; i < noise.GetByteSize(); ++i)
        noise.GetBuffer()[i] = uint8_t(random());
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(Bv::PictureJpeglibCodec::Encode(noise, jpeg));
    EXPECT_GT(jpeg.size(), 5000000u);
    nPicture decoded;
    ASSERT_TRUE(Bv::PictureJpeglibCodec::Decode(jpeg.data(), jpeg.size(), decoded));
    EXPECT_EQ(decoded.GetWidth(), 2400u);
}

// Encodes raw samples with libjpeg directly (grey or CMYK files).
std::vector<uint8_t> EncodeDirect(const std::vector<uint8_t>& samples, int w, int h, int components,
                                  J_COLOR_SPACE space, bool adobeMarker = true)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // Uses libjpeg's default error manager. A libjpeg error here is handled by that manager, not
    // by this test.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows out as needed. It is released with free after the bytes
    // are copied.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 98, TRUE);
    // Without the Adobe marker, libjpeg writes CMYK samples unchanged, which the non-Adobe cases
    // below rely on.
    info.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < h; ++y)
    {
        // jpeg_write_scanlines takes non-const rows, so the const_cast is needed. libjpeg only
        // reads from them.
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) + size_t(y) * w * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

TEST_F(CodecTest, GreyAndCmykJpegs)
{
    std::vector<uint8_t> grey(16 * 16);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(60 + (i % 16) * 4);
    nPicture p;
    ASSERT_TRUE(Load(EncodeDirect(grey, 16, 16, 1, JCS_GRAYSCALE), p));
    for (size_t i = 0; i < grey.size(); ++i)
    {
        const uint8_t* px = p.GetBuffer() + i * 4;
        // Grey files load as RGBA with three equal channels and an opaque alpha.
        EXPECT_NEAR(px[0], grey[i], 3) << i;
        EXPECT_EQ(px[0], px[1]);
        EXPECT_EQ(px[1], px[2]);
        EXPECT_EQ(px[3], 255);
    }

    // Adobe CMYK is stored inverted (255 means no ink); without the Adobe
    // marker the samples are plain ink amounts.
    struct CmykCase
    {
        bool adobe;
        std::vector<uint8_t> sample, rgb;
    };
    const std::vector<CmykCase> cases = {
        {true, {255, 0, 0, 255}, {255, 0, 0}},     // no cyan, no black: red
        {true, {0, 255, 255, 255}, {0, 255, 255}}, // full cyan: cyan
        {true, {255, 255, 255, 128}, {128, 128, 128}},
        {false, {0, 255, 255, 0}, {255, 0, 0}},
        {false, {0, 0, 0, 255}, {0, 0, 0}}, // full black
        {false, {0, 0, 0, 0}, {255, 255, 255}},
    };
    for (const CmykCase& c : cases)
    {
        std::vector<uint8_t> cmyk;
        for (int i = 0; i < 16 * 16; ++i)
            cmyk.insert(cmyk.end(), c.sample.begin(), c.sample.end());
        ASSERT_TRUE(Load(EncodeDirect(cmyk, 16, 16, 4, JCS_CMYK, c.adobe), p));
        // Reads a pixel away from the edges, where a uniform picture is least affected by
        // compression.
        const std::vector<uint8_t> px = PixelAt(p, 5, 5);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(px[k], c.rgb[k], 3)
                << "adobe " << c.adobe << " sample " << int(c.sample[0]) << " channel " << k;
        EXPECT_EQ(px[3], 255);
    }
}

TEST_F(CodecTest, EachCodecReportsItsOwnSuccess)
{
    nPicture p;
    // The target starts as a 1 × 1 BGR8 picture. Each failed load below must leave both its bytes
    // and its format unchanged.
    FillPicture(p, 1, 1, nPictureFormat::BGR8, {1, 2, 3});
    // The inputs are a JPEG header that ends after its first segment, plain text, and a PNG
    // signature followed by only part of a chunk header.
    const std::vector<std::vector<uint8_t>> bad = {
        {0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1},
        {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13},
    };
    for (const std::vector<uint8_t>& bytes : bad)
    {
        EXPECT_FALSE(Load(bytes, p));
        EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_TRUE(p.GetFormat() == nPictureFormat::BGR8);
    }
    EXPECT_FALSE(LoadPictureFile(files.fileSystem, "@mem/missing.png", p));
}

// A BMP header (no pixels follow) declaring the given size, 24 bits a pixel.
std::vector<uint8_t> BmpHeader(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> b(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + k] = uint8_t(v >> (8 * k));
    };
    b[0] = 'B', b[1] = 'M';
    // The standard BMP layout: file size and pixel offset both 54, a 40-byte info header, width,
    // height, one plane and 24 bits per pixel. No pixel data follows.
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = 24;
    return b;
}

// The JPEG with the sides in its frame header replaced, cut to keep bytes
// of scan data after the start-of-scan marker.
std::vector<uint8_t> JpegDeclaring(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h, size_t keep)
{
    // Starts at 2 to skip the start-of-image marker and finds the first baseline, extended or
    // progressive frame header. In that header, height sits at marker+5..6 and width at
    // marker+7..8, both big-endian.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && (jpeg[i + 1] == 0xc0 || jpeg[i + 1] == 0xc1 || jpeg[i + 1] == 0xc2))
        {
            jpeg[i + 5] = uint8_t(h >> 8), jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8), jpeg[i + 8] = uint8_t(w);
            break;
        }
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xda)
        {
            // Keeps `keep` bytes counted from the start-of-scan marker. Passing jpeg.size() leaves
            // the file whole, because of the min.
            jpeg.resize(std::min(i + keep, jpeg.size()));
            break;
        }
    return jpeg;
}

TEST_F(CodecTest, DeclaredSizesTheFileCannotHoldAreRefused)
{
    nPicture source;
    Smooth(source, 64, 64);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(Bv::PictureJpeglibCodec::Encode(source, jpeg));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"bmp header of 20000 x 20000", BmpHeader(20000, 20000),
         "[!] Picture file of 54 bytes is too small for 20000x20000 pixels."},
        {"bmp larger than any picture", BmpHeader(40000, 20000),
         "[!] Failed to allocate picture buffer (40000x20000@32bpp: more than 2147483648 bytes)."},
        {"jpeg of 16000 x 16000 in a few hundred bytes", JpegDeclaring(jpeg, 16000, 16000, 300),
         " bytes is too small for 16000x16000 pixels.\n"},
        {"jpeg larger than any picture", JpegDeclaring(jpeg, 60000, 60000, jpeg.size()),
         "[!] Failed to allocate picture buffer (60000x60000@32bpp: more than 2147483648 bytes)."},
    };
    for (const Case& c : cases)
    {
        nPicture p;
        FillPicture(p, 1, 1, nPictureFormat::RGB8, {1, 2, 3});
        CapturedLog log;
        EXPECT_FALSE(Load(c.file, p)) << c.what;
        EXPECT_TRUE(log.Has(c.line)) << c.what;
        EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{1, 2, 3})) << c.what;
    }

    // Files that compress very well stay far below the limit.
    const std::vector<uint8_t> solid(1024 * 1024 * 4, 90);
    std::vector<uint8_t> png;
    ASSERT_NE(stbi_write_png_to_func(AppendBytes, &png, 1024, 1024, 4, solid.data(), 1024 * 4), 0);
    nPicture flat;
    ASSERT_TRUE(flat.Alloc(1024, 1024, nPictureFormat::RGBA8));
    std::fill(flat.GetBuffer(), flat.GetBuffer() + flat.GetByteSize(), uint8_t(90));
    std::vector<uint8_t> flatJpeg;
    ASSERT_TRUE(Bv::PictureJpeglibCodec::Encode(flat, flatJpeg));
    for (const std::vector<uint8_t>* file : {&png, &flatJpeg})
    {
        nPicture p;
        ASSERT_TRUE(Load(*file, p));
        EXPECT_EQ(p.GetWidth(), 1024u);
        EXPECT_NEAR(PixelAt(p, 512, 512)[0], 90, 2);
    }
}

TEST_F(CodecTest, DeadDriverReadsNothing)
{
    std::vector<uint8_t> png;
    const std::vector<uint8_t> rgba(16, 200);
    ASSERT_NE(stbi_write_png_to_func(AppendBytes, &png, 2, 2, 4, rgba.data(), 8), 0);
    files.Put("live.png", png);
    Bv::IO::Handle* file = files.fileSystem.Open("@mem/live.png", Bv::IO::OpenRead);
    ASSERT_NE(file, nullptr);
    // Unmounting while the handle is open leaves the handle with a dead driver. Both codecs must
    // then fail and leave the picture with no pixels.
    files.fileSystem.UnmountAll();
    ASSERT_FALSE(file->IsDriverAlive());
    nPicture p;
    EXPECT_FALSE(FindPictureCodec("IJG")->Load(*file, p));
    EXPECT_FALSE(FindPictureCodec("STB")->Load(*file, p));
    EXPECT_FALSE(p.HasPixels());
    delete file;
}

TEST_F(CodecTest, TruncatedAndCorruptedFilesNeverCrash)
{
    nPicture source;
    Smooth(source, 24, 16);
    std::vector<uint8_t> jpeg, png, bmp, tga;
    ASSERT_TRUE(Bv::PictureJpeglibCodec::Encode(source, jpeg));
    ASSERT_NE(stbi_write_png_to_func(AppendBytes, &png, 24, 16, 4, source.GetBuffer(), 24 * 4), 0);
    ASSERT_NE(stbi_write_bmp_to_func(AppendBytes, &bmp, 24, 16, 4, source.GetBuffer()), 0);
    // stb's TGA writer run-length codes by default, so the cuts and corruptions below also
    // exercise the RLE decoding path.
    ASSERT_NE(stbi_write_tga_to_func(AppendBytes, &tga, 24, 16, 4, source.GetBuffer()), 0); // run-length coded
    const std::vector<uint8_t> gif = TwoPixelGif();
    struct Case
    {
        const std::vector<uint8_t>* file;
        uint32_t w, h;
    };
    const Case cases[] = {{&jpeg, 24, 16}, {&png, 24, 16}, {&bmp, 24, 16}, {&tga, 24, 16}, {&gif, 2, 1}};
    CapturedLog quiet; // the decoders' complaints are expected here
    std::mt19937 random(99);
    for (const Case& c : cases)
    {
        const std::vector<uint8_t>* file = c.file;
        nPicture check;
        ASSERT_TRUE(Load(*file, check));
        ASSERT_EQ(check.GetWidth(), c.w);
        // The step is 1 + size/60, giving about 60 cuts per file; a 1200-byte file is cut every 21
        // bytes. Cut 0 is skipped because it is empty.
        for (size_t cut = 0; cut < file->size(); cut += 1 + file->size() / 60)
        {
            nPicture p;
            std::vector<uint8_t> part(file->begin(), file->begin() + cut);
            if (part.empty())
                continue;
            // A truncated file may still load, but if it does, it must have the full width and a
            // full RGBA buffer.
            if (Load(part, p))
            {
                EXPECT_EQ(p.GetWidth(), c.w) << "cut at " << cut;
                EXPECT_EQ(p.GetByteSize(), uint64_t(c.w) * c.h * 4) << "cut at " << cut;
            }
        }
        for (int round = 0; round < 60; ++round)
        {
            std::vector<uint8_t> bad = *file;
            for (int k = 0; k < 4; ++k)
                bad[random() % bad.size()] = uint8_t(random());
            nPicture p;
            if (Load(bad, p))
            {
                // Corrupted headers may change the reported size, so the only check is that the
                // buffer matches whatever dimensions were reported.
                EXPECT_EQ(p.GetByteSize(), uint64_t(p.GetWidth()) * p.GetHeight() * 4);
            }
        }
    }
}

} // namespace

namespace {

// An 18-byte TGA header.
std::vector<uint8_t> TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint16_t mapLength = 0)
{
    std::vector<uint8_t> h(18, 0);
    // Uses the standard TGA header layout: colour-map type at 1, image type at 2, map length at
    // 5..6, 24-bit map entries at 7, width and height little-endian at 12..15, and depth at 16.
    // Descriptor 0x20 marks a top-left origin.
    h[1] = mapLength ? 1 : 0;
    h[2] = type;
    h[5] = uint8_t(mapLength);
    h[6] = uint8_t(mapLength >> 8);
    h[7] = mapLength ? 24 : 0;
    h[12] = uint8_t(width);
    h[13] = uint8_t(width >> 8);
    h[14] = uint8_t(height);
    h[15] = uint8_t(height >> 8);
    h[16] = depth;
    h[17] = 0x20;
    return h;
}

// One loose TGA input, with `cause` being the text expected inside the parentheses of the warning
// line.
struct LooseTga
{
    const char* what;
    std::vector<uint8_t> bytes;
    const char* cause;
};

} // namespace

// TGA files the engine's own reader refuses still load through the texture
// path as stb_image gives them (missing bytes as zeros), each with one line
// naming the file and what is wrong; whole files load without a line.
TEST_F(CodecTest, LooseTgaFilesLoadWithALineNamingThem)
{
    std::vector<LooseTga> cases;
    cases.push_back({"header only, 4 x 4 x 32", TgaHeader(2, 4, 4, 32), "TGA file is truncated or corrupt"});
    std::vector<uint8_t> cut = TgaHeader(2, 64, 64, 24);
    // A 64 × 64 × 24 image needs 12288 pixel bytes, but the file ends at 100 bytes in total.
    cut.resize(100, 0x40);
    cases.push_back({"64 x 64 cut after 100 bytes", cut, "TGA file is truncated or corrupt"});
    std::vector<uint8_t> rle = TgaHeader(10, 8, 8, 24);
    // A run of 32, then a raw packet of 32 values of which 2 are there.
    rle.insert(rle.end(), {0x9f, 1, 2, 3, 0x1f, 4, 5, 6, 7, 8, 9});
    cases.push_back({"run-length packets past the end", rle, "TGA file is truncated or corrupt"});
    // A colour-mapped 2 × 2 image with a two-entry palette. Index 7 in the pixel data points past
    // the palette.
    std::vector<uint8_t> mapped = TgaHeader(1, 2, 2, 8, 2);
    mapped.insert(mapped.end(), {0, 0, 255, 0, 255, 0});
    mapped.insert(mapped.end(), {0, 1, 7, 1});
    cases.push_back({"palette index out of range", mapped, "TGA file is truncated or corrupt"});
    for (const LooseTga& c : cases)
    {
        CapturedLog log;
        files.Put("loose.tga", c.bytes);
        nPicture picture;
        EXPECT_TRUE(LoadPictureFile(files.fileSystem, "@mem/loose.tga", picture)) << c.what;
        EXPECT_GT(picture.GetWidth(), 0u) << c.what;
        // Exactly one line is expected per file: a warning naming the path and the cause, with
        // nothing else logged.
        EXPECT_EQ(log.lines, std::vector<std::string>{std::string("[*] Picture '@mem/loose.tga' is a truncated or "
                                                                  "inconsistent TGA file (") +
                                                      c.cause + "): loaded as decoded.\n"})
            << c.what;
    }
    // A whole file says nothing.
    std::vector<uint8_t> whole = TgaHeader(2, 2, 2, 24);
    // 2 × 2 pixels × 3 bytes gives exactly 12 bytes of pixel data, so the file is complete.
    whole.insert(whole.end(), 12, 0x80);
    CapturedLog log;
    files.Put("whole.tga", whole);
    nPicture picture;
    EXPECT_TRUE(LoadPictureFile(files.fileSystem, "@mem/whole.tga", picture));
    EXPECT_EQ(picture.GetWidth(), 2u);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}
