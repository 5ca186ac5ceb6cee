/*
 * Tests the TGA writer and reader against hand-built files. MakeTga assembles a file from a
 * TgaLayout: the 18-byte header, then the image ID, colour map and pixel data. ReadTga stores
 * bytes in a memory file and hands the opened handle to LoadPictureTGA. Writer tests check header
 * bytes, blue-first pixel order, round trips, refusals and short writes. Reader tests check
 * orientation, decoding of every kind to BGRA8, refusals that leave the target picture unchanged,
 * and matching texts from DecodePictureTGA and CheckPictureTGA. Cut or mutated files must never
 * decode to a wrong-sized buffer, and a last test asks ImageMagick to read a written file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <unistd.h>

#include "PictureTestSupport.h"
#include "resources/PictureCodec.h"
#include "resources/PictureTGA.h"

namespace {

// Header fields of one file. The defaults describe a 1x1 uncompressed true-colour image with
// 32-bit pixels; descriptor 0x28 means 8 alpha bits with rows stored top first, as in the TGA
// format. Each test changes only the fields its case needs.
struct TgaLayout
{
    uint8_t type = 2;
    uint8_t depth = 32;
    uint8_t descriptor = 0x28;
    uint16_t width = 1, height = 1;
    uint8_t mapType = 0;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapBits = 0;
    std::vector<uint8_t> id, map, data;
};

std::vector<uint8_t> MakeTga(const TgaLayout& s)
{
    // Header order follows the TGA format: ID length, map type, image type, map first entry and
    // map length as little-endian 16-bit values, map entry bits, four zero origin bytes, width,
    // height, pixel depth and descriptor.
    std::vector<uint8_t> f = {uint8_t(s.id.size()),
                              s.mapType,
                              s.type,
                              uint8_t(s.mapFirst),
                              uint8_t(s.mapFirst >> 8),
                              uint8_t(s.mapLength),
                              uint8_t(s.mapLength >> 8),
                              s.mapBits,
                              0,
                              0,
                              0,
                              0,
                              uint8_t(s.width),
                              uint8_t(s.width >> 8),
                              uint8_t(s.height),
                              uint8_t(s.height >> 8),
                              s.depth,
                              s.descriptor};
    // The ID, colour map and pixel data follow the header in this order. Their sizes are declared
    // separately in the header, so a test can declare sizes the bytes do not match.
    f.insert(f.end(), s.id.begin(), s.id.end());
    f.insert(f.end(), s.map.begin(), s.map.end());
    f.insert(f.end(), s.data.begin(), s.data.end());
    return f;
}

// Reads through a memory file, the way files reach the reader.
bool ReadTga(const std::vector<uint8_t>& bytes, nPicture& picture)
{
    // A fresh file system per call, so files from one read never reach another.
    PictureMemoryFiles files;
    files.Put("in.tga", bytes);
    Bv::IO::Handle* file = files.fileSystem.Open("@mem/in.tga", Bv::IO::OpenRead);
    if (!file)
        return false;
    const bool ok = LoadPictureTGA(*file, picture);
    delete file;
    return ok;
}

TEST(TgaWriter, HeaderAndBlueFirstPixels)
{
    PictureMemoryFiles files;
    nPicture p;
    FillPicture(p, 2, 1, nPictureFormat::RGBA8, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(SavePictureTGA(files.fileSystem, p, "@mem/out.tga"));
    const std::vector<uint8_t> f = files.Get("out.tga");
    ASSERT_EQ(f.size(), 18u + 8u);
    // Byte 2 is image type 2, uncompressed true colour. Bytes 12 and 14 are the low bytes of width
    // 2 and height 1, byte 16 is the depth and byte 17 the descriptor.
    EXPECT_EQ(f[2], 2);
    EXPECT_EQ(f[12], 2);
    EXPECT_EQ(f[14], 1);
    EXPECT_EQ(f[16], 32);
    EXPECT_EQ(f[17], 0x28);
    // RGBA bytes are stored blue first, so (1, 2, 3, 4) is written as (3, 2, 1, 4).
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 18, f.end()), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));

    FillPicture(p, 1, 1, nPictureFormat::RGB555, {0x1f, 0x00}); // full red
    ASSERT_TRUE(SavePictureTGA(files.fileSystem, p, "@mem/out.tga"));
    const std::vector<uint8_t> g = files.Get("out.tga");
    // The file is 18 header bytes plus one 2-byte pixel. Descriptor 0x20 marks top-first rows with
    // no alpha bits.
    ASSERT_EQ(g.size(), 20u);
    EXPECT_EQ(g[16], 16);
    EXPECT_EQ(g[17], 0x20);
    EXPECT_EQ(g[18], 0x00);
    EXPECT_EQ(g[19], 0x7c); // red in bits 10-14 as the format requires
}

TEST(TgaWriter, RoundTripsEveryWrittenFormat)
{
    const nPictureFormat* formats[] = {&nPictureFormat::RGBA8, &nPictureFormat::BGRA8, &nPictureFormat::BGR8,
                                       &nPictureFormat::RGB8, &nPictureFormat::RGB555};
    for (const nPictureFormat* format : formats)
    {
        nPicture original;
        ASSERT_TRUE(original.Alloc(3, 2, *format));
        for (uint64_t i = 0; i < original.GetByteSize(); ++i)
            original.GetBuffer()[i] = uint8_t(i * 37 + 11);
        PictureMemoryFiles files;
        ASSERT_TRUE(SavePictureTGA(files.fileSystem, original, "@mem/rt.tga"));
        nPicture read;
        ASSERT_TRUE(ReadTga(files.Get("rt.tga"), read)) << format->GetName().GetText();

        nPicture expected;
        // The expectation is the original converted to BGRA8, the only format the reader returns.
        // Formats without an alpha mask read back with alpha 255, which is set here for all 6
        // pixels of the 3x2 picture.
        expected.Copy(original);
        ASSERT_TRUE(expected.Convert(nPictureFormat::BGRA8));
        if (format->alphaMask == 0)
            for (uint32_t i = 0; i < 6; ++i)
                expected.GetBuffer()[i * 4 + 3] = 255;
        EXPECT_TRUE(read.GetFormat() == nPictureFormat::BGRA8);
        EXPECT_EQ(PictureBytes(read), PictureBytes(expected)) << format->GetName().GetText();
    }
}

TEST(TgaWriter, RefusesWhatItCannotWrite)
{
    PictureMemoryFiles files;
    {
        CapturedLog log;
        nPicture p;
        // RGBA4 is outside the writable formats, and no file may be created for it.
        FillPicture(p, 1, 1, nPictureFormat::RGBA4, {1, 2});
        EXPECT_FALSE(SavePictureTGA(files.fileSystem, p, "@mem/no.tga"));
        EXPECT_TRUE(log.Has("[!] Only supports BGRA8/BGR8/RGB24/RGB555."));
        EXPECT_EQ(files.memory->FindFile("no.tga"), nullptr);
    }
    {
        // Sides above 65535 do not fit the header: refused, not wrapped.
        std::vector<uint8_t> wide(size_t(70000) * 4, 0);
        nPicture p;
        p.AttachBuffer(wide.data(), 70000, 1, nPictureFormat::RGBA8, false);
        EXPECT_FALSE(SavePictureTGA(files.fileSystem, p, "@mem/wide.tga"));
        EXPECT_EQ(files.memory->FindFile("wide.tga"), nullptr);
    }
    {
        CapturedLog log;
        nPicture p(1, 1);
        // No driver is mounted under "@nowhere/", so opening for writing fails and is logged.
        EXPECT_FALSE(SavePictureTGA(files.fileSystem, p, "@nowhere/x.tga"));
        EXPECT_TRUE(log.Has("[!] Cannot write to '@nowhere/x.tga'."));
    }
}

// A memory driver whose writes stop short.
class ShortWriteMemory : public Bv::IO::Memory
{
public:
    // Caps every write at 10 bytes, so the writer cannot get all its bytes out and must report the
    // short count.
    int32_t Write(Bv::IO::Handle* handle, const void* data, int32_t size) override
    {
        return Memory::Write(handle, data, size > 10 ? 10 : size);
    }
};

TEST(TgaWriter, ReportsFailedWrites)
{
    PictureMemoryFiles files(new ShortWriteMemory());
    CapturedLog log;
    nPicture p(4, 4);
    EXPECT_FALSE(SavePictureTGA(files.fileSystem, p, "@mem/short.tga"));
    EXPECT_TRUE(log.Has("[!] Failed to write '@mem/short.tga'."));
}

TEST(TgaReader, OrientationFlags)
{
    struct Case
    {
        uint8_t descriptor;
        std::vector<uint8_t> firstBlue;
    };
    // Stored rows: (10, 20) then (30, 40), as blue values of 24-bit pixels.
    const Case cases[] = {
        {0x20, {10, 20, 30, 40}},
        {0x00, {30, 40, 10, 20}},
        {0x30, {20, 10, 40, 30}},
        {0x10, {40, 30, 20, 10}},
    };
    // With descriptor 0x20, rows are read top first and come out as stored. 0x00 stores the bottom
    // row first, so the rows swap. Bit 0x10 stores pixels right to left, so each row reverses, and
    // 0x10 alone does both. The output is BGRA8, so byte i * 4 is the blue of pixel i.
    for (const Case& c : cases)
    {
        TgaLayout s;
        s.depth = 24, s.descriptor = c.descriptor, s.width = 2, s.height = 2;
        s.data = {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0};
        nPicture p;
        ASSERT_TRUE(ReadTga(MakeTga(s), p));
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(p.GetBuffer()[i * 4], c.firstBlue[i]) << int(c.descriptor);
    }
}

TEST(TgaReader, DecodesEveryKind)
{
    struct Case
    {
        const char* name;
        TgaLayout layout;
        std::vector<uint8_t> pixels;
    };
    std::vector<Case> cases;
    {
        TgaLayout s; // 16-bit: blue bits 0-4, green 5-9, red 10-14
        s.depth = 16, s.descriptor = 0x20, s.width = 2;
        // 0x001f is full blue and 0x7c00 full red. Each 5-bit 31 widens to 248, and alpha becomes
        // 255.
        s.data = {0x1f, 0x00, 0x00, 0x7c};
        cases.push_back({"true-colour 16", s, {248, 0, 0, 255, 0, 0, 248, 255}});
    }
    {
        TgaLayout s;
        s.depth = 32, s.descriptor = 0x28;
        // The 3-byte ID must be skipped, leaving the pixel as written.
        s.id = {'h', 'i', '!'};
        s.data = {1, 2, 3, 4};
        cases.push_back({"true-colour 32 with an image ID", s, {1, 2, 3, 4}});
    }
    {
        TgaLayout s;
        s.type = 3, s.depth = 8, s.descriptor = 0x20, s.width = 2;
        s.data = {7, 200};
        // A grey value fills all four output bytes, alpha included.
        cases.push_back({"grey", s, {7, 7, 7, 7, 200, 200, 200, 200}});
    }
    {
        // Colour map starting at index 2 (its low byte sits next to the type).
        TgaLayout s;
        s.type = 1, s.depth = 8, s.descriptor = 0x20, s.width = 3;
        s.mapType = 1, s.mapFirst = 2, s.mapLength = 3, s.mapBits = 24;
        s.map = {10, 20, 30, 255, 0, 255, 1, 2, 3};
        s.data = {2, 3, 4};
        // Indices 2, 3 and 4 pick map entries 0, 1 and 2 because the map starts at 2. The 24-bit
        // entries gain alpha 255.
        cases.push_back({"colour-mapped 24", s, {10, 20, 30, 255, 255, 0, 255, 0, 1, 2, 3, 255}});
    }
    {
        TgaLayout s;
        s.type = 1, s.depth = 8, s.descriptor = 0x20, s.width = 2;
        s.mapType = 1, s.mapLength = 2, s.mapBits = 32;
        s.map = {1, 2, 3, 4, 5, 6, 7, 8};
        s.data = {1, 0};
        // Index 1 picks the second 4-byte entry and index 0 the first, each copied as it is.
        cases.push_back({"colour-mapped 32", s, {5, 6, 7, 8, 1, 2, 3, 4}});
    }
    {
        TgaLayout s;
        s.type = 1, s.depth = 8, s.descriptor = 0x20;
        s.mapType = 1, s.mapLength = 1, s.mapBits = 16;
        s.map = {0x00, 0x7c};
        s.data = {0};
        cases.push_back({"colour-mapped 16", s, {0, 0, 248, 255}});
    }
    {
        // Run of 3, then a raw packet of 2; 24-bit.
        TgaLayout s;
        s.type = 10, s.depth = 24, s.descriptor = 0x20, s.width = 5;
        // A packet byte with bit 0x80 set is a run: its low seven bits plus one give the count,
        // and one pixel follows. Without that bit it is a raw packet of that many pixels. Here
        // 0x82 repeats (1, 2, 3) three times and 0x01 gives two raw pixels.
        s.data = {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
        cases.push_back({"run-length 24", s, {1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}});
    }
    {
        // A run longer than the picture stops at its last pixel.
        TgaLayout s;
        s.type = 10, s.depth = 32, s.descriptor = 0x28, s.width = 2;
        // 0xff asks for 128 copies, but the 2-pixel picture takes only two.
        s.data = {0xff, 9, 8, 7, 6};
        cases.push_back({"run-length 32, clamped run", s, {9, 8, 7, 6, 9, 8, 7, 6}});
    }
    {
        TgaLayout s;
        s.type = 9, s.depth = 8, s.descriptor = 0x20, s.width = 3;
        s.mapType = 1, s.mapLength = 2, s.mapBits = 24;
        s.map = {1, 1, 1, 2, 2, 2};
        // 0x81 repeats index 1 twice, then 0x00 gives one raw index 0.
        s.data = {0x81, 1, 0x00, 0};
        cases.push_back({"run-length colour-mapped", s, {2, 2, 2, 255, 2, 2, 2, 255, 1, 1, 1, 255}});
    }
    for (const Case& c : cases)
    {
        nPicture p;
        ASSERT_TRUE(ReadTga(MakeTga(c.layout), p)) << c.name;
        EXPECT_TRUE(p.GetFormat() == nPictureFormat::BGRA8);
        EXPECT_EQ(PictureBytes(p), c.pixels) << c.name;
    }
}

TEST(TgaReader, RefusesBadFilesAndKeepsThePicture)
{
    std::vector<std::pair<const char*, TgaLayout>> cases;
    {
        TgaLayout s;
        // The map starts at entry 2 with 2 entries, so the valid indices are 2 and 3. Index 1
        // falls below the map and 4 past its end.
        s.type = 1, s.depth = 8, s.mapType = 1, s.mapFirst = 2, s.mapLength = 2, s.mapBits = 24;
        s.map = {1, 1, 1, 2, 2, 2};
        s.data = {1};
        cases.push_back({"index below the first entry", s});
        s.data = {4};
        cases.push_back({"index past the map", s});
    }
    {
        TgaLayout s;
        s.type = 1, s.depth = 8, s.data = {0};
        cases.push_back({"colour-mapped without a map", s});
    }
    {
        TgaLayout s;
        s.type = 1, s.depth = 8, s.mapType = 1, s.mapLength = 1, s.mapBits = 8, s.map = {1}, s.data = {0};
        // Map entries of 8 bits are refused, unlike the 16-, 24- and 32-bit entries decoded above.
        cases.push_back({"8-bit map entries", s});
    }
    {
        TgaLayout s;
        s.type = 11, s.depth = 8, s.data = {0};
        cases.push_back({"unknown type", s});
    }
    {
        TgaLayout s;
        s.width = 0, s.data = {};
        cases.push_back({"no pixels", s});
    }
    {
        TgaLayout s;
        // 65535 x 65535 pixels at 4 bytes each cannot be backed by the 4 data bytes given.
        s.width = 65535, s.height = 65535, s.data = {1, 2, 3, 4};
        cases.push_back({"huge sides", s});
    }
    {
        TgaLayout s;
        s.depth = 24, s.data = {1, 2};
        // A 24-bit pixel needs 3 bytes, and only 2 are given.
        cases.push_back({"short pixel data", s});
    }
    {
        TgaLayout s;
        // 0x81 is a run of 2 pixels, half of the 4 the picture needs.
        s.type = 10, s.depth = 24, s.width = 4, s.data = {0x81, 1, 2, 3};
        cases.push_back({"run-length data ends early", s});
    }
    {
        // A few bytes declaring a 1.6 GB picture: refused before any buffer.
        TgaLayout s;
        s.type = 10, s.depth = 32, s.width = 20000, s.height = 20000, s.data = {0xff, 1, 2, 3, 4};
        cases.push_back({"run-length data far too short for its sides", s});
        // The same sides and data, read as uncompressed.
        s.type = 2;
        cases.push_back({"plain data far too short for its sides", s});
    }
    for (const auto& [name, layout] : cases)
    {
        nPicture p;
        // Each case targets an already filled RGBA8 picture. A refused read must leave both its
        // bytes and its format.
        FillPicture(p, 1, 1, nPictureFormat::RGBA8, {9, 9, 9, 9});
        EXPECT_FALSE(ReadTga(MakeTga(layout), p)) << name;
        EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{9, 9, 9, 9})) << name;
        EXPECT_TRUE(p.GetFormat() == nPictureFormat::RGBA8) << name;
    }
}

// Each refusal is one error line; the check alone gives the same reason as
// text, without the level, and logs nothing.
TEST(TgaReader, EachRefusalIsOneErrorLineWhoseTextTheCheckGives)
{
    struct Refusal
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged; // the decoder's line, after its level
        // The check's text where it differs from the logged one. Null means the check gives the
        // same text.
        const char* checked;
    };
    std::vector<Refusal> cases;
    // Only 5 bytes, fewer than the 18-byte header.
    cases.push_back({"short header", {0, 0, 2, 0, 0}, "TGA file is too short for its header.\n", nullptr});
    {
        TgaLayout s;
        s.type = 11, s.depth = 8, s.data = {0};
        // The decoder names the type in its line, while the check's reason leaves the number out.
        cases.push_back({"unknown type", MakeTga(s), "Unsupported TGA image type (11).\n",
                         "Unsupported TGA image type.\n"});
    }
    {
        TgaLayout s;
        s.height = 0, s.data = {};
        cases.push_back({"no pixels", MakeTga(s), "TGA file has no pixels.\n", nullptr});
    }
    {
        TgaLayout s;
        s.data = {1, 2, 3, 4};
        std::vector<uint8_t> bytes = MakeTga(s);
        // Byte 0 is the ID length, and 200 bytes cannot follow in this small file.
        bytes[0] = 200; // an identification field longer than the file
        cases.push_back({"identification past the end", bytes, "TGA file is truncated.\n", nullptr});
    }
    {
        TgaLayout s;
        s.mapType = 2, s.data = {1, 2, 3, 4};
        cases.push_back({"unknown map type", MakeTga(s), "TGA colour-map type is not supported.\n", nullptr});
        // 100 entries of 3 bytes are declared, but only 3 bytes of map follow.
        s.mapType = 1, s.mapLength = 100, s.mapBits = 24, s.map = {1, 2, 3};
        cases.push_back({"map past the end", MakeTga(s), "TGA colour map is truncated.\n", nullptr});
    }
    {
        TgaLayout s;
        s.type = 1, s.depth = 8, s.data = {0};
        cases.push_back({"colour-mapped without a map", MakeTga(s),
                         "TGA colour-mapped file without a usable colour map.\n", nullptr});
        s.type = 2;
        // Type 2 with 8-bit pixels, and then type 3 with 16-bit pixels, are each depths the reader
        // refuses.
        cases.push_back({"true colour at 8 bits", MakeTga(s), "TGA true-colour depth is not supported.\n", nullptr});
        s.type = 3, s.depth = 16, s.data = {0, 0};
        cases.push_back({"grey at 16 bits", MakeTga(s), "TGA grey depth is not supported.\n", nullptr});
    }
    {
        TgaLayout s;
        s.depth = 24, s.data = {1, 2};
        cases.push_back({"short pixel data", MakeTga(s), "TGA file is truncated or corrupt.\n", nullptr});
        s.type = 10, s.width = 4, s.data = {0x81, 1, 2, 3};
        cases.push_back({"run-length data ends early", MakeTga(s), "TGA file is truncated or corrupt.\n", nullptr});
    }
    // Decoding must log exactly one line, at error level, shown with the "[!] " prefix.
    // CheckPictureTGA must then return its reason as text and log nothing. Each runs under its own
    // CapturedLog.
    for (const Refusal& c : cases)
    {
        {
            CapturedLog log;
            nPicture p;
            EXPECT_FALSE(DecodePictureTGA(c.bytes.data(), c.bytes.size(), p)) << c.name;
            EXPECT_EQ(log.lines, std::vector<std::string>{std::string("[!] ") + c.logged}) << c.name;
            EXPECT_EQ(log.levels, std::vector<int8_t>{Bv::Log::LevelError}) << c.name;
        }
        CapturedLog log;
        const char* reason = CheckPictureTGA(c.bytes.data(), c.bytes.size());
        ASSERT_NE(reason, nullptr) << c.name;
        EXPECT_STREQ(reason, c.checked ? c.checked : c.logged) << c.name;
        EXPECT_TRUE(log.lines.empty()) << c.name;
    }
}

TEST(TgaReader, TruncatedAndCorruptedFilesNeverCrash)
{
    PictureMemoryFiles files;
    nPicture source;
    ASSERT_TRUE(source.Alloc(5, 3, nPictureFormat::RGBA8));
    for (uint64_t i = 0; i < source.GetByteSize(); ++i)
        source.GetBuffer()[i] = uint8_t(i * 7);
    ASSERT_TRUE(SavePictureTGA(files.fileSystem, source, "@mem/a.tga"));
    TgaLayout rle;
    // A 4x2 colour-mapped run-length file: 0x82 repeats index 1 three times and 0x04 gives five
    // raw indices, 8 pixels in all.
    rle.type = 9, rle.depth = 8, rle.width = 4, rle.height = 2, rle.mapType = 1, rle.mapLength = 2, rle.mapBits = 24;
    rle.map = {1, 1, 1, 2, 2, 2};
    rle.data = {0x82, 1, 0x04, 0, 1, 0, 1, 0};
    const std::vector<std::vector<uint8_t>> valid = {files.Get("a.tga"), MakeTga(rle)};
    // A fixed seed makes the corruptions the same on every run.
    std::mt19937 random(1234);
    for (const std::vector<uint8_t>& file : valid)
    {
        nPicture check;
        ASSERT_TRUE(DecodePictureTGA(file.data(), file.size(), check));
        // Every prefix shorter than the whole file, the empty one included, must fail and leave no
        // pixels.
        for (size_t cut = 0; cut < file.size(); ++cut)
        {
            nPicture p;
            EXPECT_FALSE(DecodePictureTGA(file.data(), cut, p)) << cut;
            EXPECT_FALSE(p.HasPixels());
        }
        for (int round = 0; round < 300; ++round)
        {
            std::vector<uint8_t> bad = file;
            // Three random bytes are replaced per round, and the result may or may not decode.
            for (int k = 0; k < 3; ++k)
                bad[random() % bad.size()] = uint8_t(random());
            nPicture p;
            if (DecodePictureTGA(bad.data(), bad.size(), p))
            {
                // Whatever does decode must hold exactly 4 bytes per pixel for the sides it
                // reports.
                EXPECT_EQ(p.GetByteSize(), uint64_t(p.GetWidth()) * p.GetHeight() * 4);
            }
        }
    }
}

} // namespace

namespace {

// Runs a shell command and returns everything it wrote to standard output. The string is empty
// when the pipe cannot be opened.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// An independent reader must see the colours we wrote.
TEST(TgaWriter, OpensInImageMagick)
{
    // The test is skipped when convert does not report ImageMagick in its version text.
    if (RunCommand("convert -version 2>/dev/null").find("ImageMagick") == std::string::npos)
        GTEST_SKIP() << "ImageMagick is not installed";
    nPicture p;
    // An opaque red pixel and a blue one with alpha 128, given in RGBA order.
    FillPicture(p, 2, 1, nPictureFormat::RGBA8, {255, 0, 0, 255, 0, 0, 255, 128});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodePictureTGA(p, bytes));
    char path[] = "/tmp/zz_tga_XXXXXX";
    // mkstemp replaces the XXXXXX with a unique name and opens that file.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    // The "tga:" prefix tells ImageMagick which format to read the file as.
    const std::string tga = std::string("tga:") + path;
    // convert writes 8-bit RGBA samples to standard output, and od prints every byte as an
    // unsigned decimal, with -v keeping repeated lines.
    const std::string text = RunCommand("convert '" + tga + "' -depth 8 rgba:- 2>/dev/null | od -An -tu1 -v");
    unlink(path);
    std::vector<int> values;
    // Numbers are pulled out with strtol. Where none starts at pos, one character is skipped, so
    // any text between od's numbers is passed over.
    for (size_t pos = 0; pos < text.size();)
    {
        char* end = nullptr;
        const long v = std::strtol(text.c_str() + pos, &end, 10);
        if (end == text.c_str() + pos)
        {
            ++pos;
            continue;
        }
        values.push_back(int(v));
        pos = size_t(end - text.c_str());
    }
    // ImageMagick must return the same RGBA values that were encoded, alpha 128 included.
    EXPECT_EQ(values, (std::vector<int>{255, 0, 0, 255, 0, 0, 255, 128}));
}

} // namespace
