// DDS and PVR files written by the tests, read into upload plans: formats,
// surface ranges, cube faces, and hostile or cut files refused with a line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "video/nTextureFilePlan.h"
#include "../support/CapturedLog.h"
#include "TextureFileBytes.h"

namespace {

using namespace nTextureEnum;
using namespace texfile;

// A file of the given payload size.
Bytes Dds(uint32_t w, uint32_t h, uint32_t pixelFlags, uint32_t fourCC, uint32_t bits, uint64_t payload,
          uint32_t mips = 0, uint32_t caps2 = 0)
{
    // Takes a byte count instead of bytes; the payload is the Sequence pattern of that length.
    return texfile::Dds(w, h, pixelFlags, fourCC, bits, Sequence(size_t(payload)), mips, caps2);
}

Bytes Pvr(uint32_t w, uint32_t h, uint32_t type, uint32_t dataSize, uint64_t payload, uint32_t mips = 1)
{
    // PVR payloads are zero bytes; only their length matters in these tests.
    return texfile::Pvr(w, h, type, dataSize, Bytes(size_t(payload), 0), mips);
}

// The header values to write, the formats expected back, and bytes4x4, which is both the payload
// length and the expected size of the single surface.
struct FormatCase
{
    const char* name;
    uint32_t pixelFlags, fourCC, bits;
    uint32_t pixel, internal, type;
    uint64_t bytes4x4; // of a 4 x 4 surface
};

class DdsFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(DdsFormats, Table)
{
    const FormatCase& c = GetParam();
    CapturedLog log;
    const Bytes file = Dds(4, 4, c.pixelFlags, c.fourCC, c.bits, c.bytes4x4);
    nTexturePlan plan;
    // 4096 is the largest side allowed, which is why the 8192-wide file below is refused.
    ASSERT_EQ(ReadDDSPlan(file.data(), file.size(), "f.dds", 4096, plan), nTextureFileResult::Accepted);
    EXPECT_EQ(plan.pixelFormat, c.pixel);
    EXPECT_EQ(plan.internalFormat, c.internal);
    EXPECT_EQ(plan.type, c.type);
    ASSERT_EQ(plan.surfaces.size(), 1u);
    // The surface begins right after the 4-byte magic and the 124-byte header.
    EXPECT_EQ(plan.surfaces[0].offset, 128u);
    EXPECT_EQ(plan.surfaces[0].size, c.bytes4x4);
    // One byte less is a cut file.
    nTexturePlan cut;
    EXPECT_EQ(ReadDDSPlan(file.data(), file.size() - 1, "f.dds", 4096, cut), nTextureFileResult::Refused);
    EXPECT_EQ(log.Count("[!] DDS 'f.dds': the surface data is cut short."), 1);
}

// bytes4x4 follows each format's size per pixel or block. F20 is 16 * 3 = 48 bytes, F116 is 16 *
// 16 = 256, DXT1 is one 8-byte block for the whole 4 x 4 square, and the other DXT codes are one
// 16-byte block.
INSTANTIATE_TEST_SUITE_P(
    Formats, DdsFormats,
    ::testing::Values(FormatCase{"F20", 4, 20, 0, BGR, RGB8, UnsignedByte, 48},
                      FormatCase{"F21", 4, 21, 0, BGRA, RGBA8, UnsignedByte, 64},
                      FormatCase{"F22", 4, 22, 0, BGRA, RGB8, UnsignedByte, 64},
                      FormatCase{"F23", 4, 23, 0, RGB, RGB5, UnsignedShort565, 32},
                      FormatCase{"F28", 4, 28, 0, Alpha, Alpha8, UnsignedByte, 16},
                      FormatCase{"F31", 4, 31, 0, RGBA, RGB10A2, UnsignedInt2101010Rev, 64},
                      FormatCase{"F32", 4, 32, 0, RGBA, RGBA8, UnsignedByte, 64},
                      FormatCase{"F33", 4, 33, 0, RGBA, RGB8, UnsignedByte, 64},
                      FormatCase{"F35", 4, 35, 0, BGRA, RGB10A2, UnsignedInt2101010Rev, 64},
                      FormatCase{"F36", 4, 36, 0, RGBA, RGBA16, UnsignedShort, 128},
                      FormatCase{"F50", 4, 50, 0, Luminance, Luminance8, UnsignedByte, 16},
                      FormatCase{"F51", 4, 51, 0, LuminanceAlpha, Luminance8Alpha8, UnsignedByte, 32},
                      FormatCase{"F81", 4, 81, 0, Luminance, Luminance16, UnsignedShort, 32},
                      FormatCase{"F111", 4, 111, 0, Luminance, Luminance16F, HalfFloat, 32},
                      FormatCase{"F113", 4, 113, 0, RGBA, RGBA16F, HalfFloat, 128},
                      FormatCase{"F114", 4, 114, 0, Luminance, Luminance32F, Float, 64},
                      FormatCase{"F116", 4, 116, 0, RGBA, RGBA32F, Float, 256},
                      FormatCase{"DXT1", 4, Code("DXT1"), 0, 0, DXT1, 0, 8},
                      FormatCase{"DXT2", 4, Code("DXT2"), 0, 0, DXT3, 0, 16},
                      FormatCase{"DXT3", 4, Code("DXT3"), 0, 0, DXT3, 0, 16},
                      FormatCase{"DXT4", 4, Code("DXT4"), 0, 0, DXT5, 0, 16},
                      FormatCase{"DXT5", 4, Code("DXT5"), 0, 0, DXT5, 0, 16},
                      FormatCase{"RGBA32", 0x41, 0, 32, BGRA, RGBA8, UnsignedByte, 64},
                      FormatCase{"RGBX32", 0x40, 0, 32, BGRA, RGB8, UnsignedByte, 64},
                      FormatCase{"RGB24", 0x40, 0, 24, BGR, RGB8, UnsignedByte, 48},
                      FormatCase{"L8", 0x2, 0, 8, Luminance, Luminance8, UnsignedByte, 16}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(DdsPlan, Dxt5MipChainAndClampedCounts)
{
    CapturedLog log;
    // A full DXT5 chain from 256 down to 1, where each level holds ceil(side / 4)^2 blocks of 16
    // bytes. The 256 side is 64 * 64 * 16 = 65536 bytes, and sides 4, 2 and 1 are one block each.
    uint64_t chain = 0;
    for (uint32_t side = 256; side; side /= 2)
        chain += uint64_t((side + 3) / 4) * ((side + 3) / 4) * 16;
    struct
    {
        uint32_t mips;
        uint32_t levels;
    } cases[] = {{9, 9}, {0, 1}, {1, 1}, {1000, 9}, {0xFFFFFFFFu, 9}};
    for (const auto& c : cases)
    {
        Bytes file = Dds(256, 256, 4, Code("DXT5"), 0, chain, c.mips);
        if (c.mips == 0)
            Put32(file, 4 + 4, 0x20000); // flag set, count 0
        nTexturePlan plan;
        log.lines.clear();
        ASSERT_EQ(ReadDDSPlan(file.data(), file.size(), "m.dds", 4096, plan), nTextureFileResult::Accepted) << c.mips;
        // An accepted file logs exactly one line, stating the level count actually used.
        EXPECT_EQ(log.lines, std::vector<std::string>{"DDS 'm.dds' has " + std::to_string(c.levels) + " mip-level(s).\n"});
        ASSERT_EQ(plan.surfaces.size(), c.levels) << c.mips;
        EXPECT_EQ(plan.levels, c.levels);
        // Each level starts where the previous one ended, with no gap.
        uint64_t offset = 128;
        for (uint32_t i = 0; i < c.levels; ++i)
        {
            EXPECT_EQ(plan.surfaces[i].level, i);
            EXPECT_EQ(plan.surfaces[i].width, std::max(256u >> i, 1u));
            EXPECT_EQ(plan.surfaces[i].offset, offset);
            offset += plan.surfaces[i].size;
        }
    }
    EXPECT_EQ(log.Count("[!] "), 0);
}

TEST(DdsPlan, CubeFacesInOrderAtTheirTrueOffsets)
{
    CapturedLog log;
    // 8 x 8 RGBA with four levels is 256 + 64 + 16 + 4 = 340 bytes per face.
    const uint64_t face = 8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 4; // 8 x 8 with its chain
    struct
    {
        uint32_t caps2;
        std::vector<uint32_t> faces;
    } cases[] = {{0x200 | 0xFC00, {1, 2, 3, 4, 5, 6}}, {0x200 | 0x400 | 0x8000, {1, 6}}, {0x200 | 0x1000, {3}}};
    for (const auto& c : cases)
    {
        const Bytes file = Dds(8, 8, 4, 21, 0, face * c.faces.size(), 4, c.caps2);
        nTexturePlan plan;
        log.lines.clear();
        ASSERT_EQ(ReadDDSPlan(file.data(), file.size(), "c.dds", 4096, plan), nTextureFileResult::Accepted);
        EXPECT_EQ(log.lines, std::vector<std::string>{"DDS 'c.dds' is a cube map.\n"});
        EXPECT_TRUE(plan.cube);
        // Only level 0 of each face is planned, although the header asks for four levels; the
        // offsets still step over each full 340-byte face.
        EXPECT_EQ(plan.levels, 1u);
        ASSERT_EQ(plan.surfaces.size(), c.faces.size());
        for (size_t i = 0; i < c.faces.size(); ++i)
        {
            EXPECT_EQ(plan.surfaces[i].face, c.faces[i]);
            EXPECT_EQ(plan.surfaces[i].level, 0u);
            // The second face present sits at 128 + 340 = 468, whichever face number it carries.
            EXPECT_EQ(plan.surfaces[i].offset, 128 + face * i);
            EXPECT_EQ(plan.surfaces[i].size, 256u);
        }
    }
    EXPECT_EQ(log.Count("[!] "), 0);
}

TEST(DdsPlan, HostileHeadersAreRefusedWithALine)
{
    struct Case
    {
        const char* name;
        Bytes file;
        const char* line;
    };
    // caps2 0x200 with no face bits set.
    Bytes noFaces = Dds(4, 4, 4, 21, 0, 64, 0, 0x200);
    // HugeSizeSmallFile passes the side check at 4096, but 4096 * 4096 * 16 bytes of F116 data far
    // exceed its 64-byte payload. Huge is reported by its side.
    const Case cases[] = {
        {"ZeroWidth", Dds(0, 4, 4, 21, 0, 64), "side outside the device's range"},
        {"TooWide", Dds(8192, 4, 4, 21, 0, 64), "side outside the device's range"},
        {"Huge", Dds(0xFFFFFFFFu, 0xFFFFFFFFu, 4, 116, 0, 64), "side outside the device's range"},
        {"HugeSizeSmallFile", Dds(4096, 4096, 4, 116, 0, 64), "the surface data is cut short"},
        {"NonSquareCube", Dds(8, 4, 4, 21, 0, 128, 0, 0xFE00), "cube faces are not square"},
        {"CubeWithoutFaces", noFaces, "a cube map without faces"},
        {"UnknownFourCC", Dds(4, 4, 4, Code("ATI2"), 0, 64), "unsupported pixel format"},
        {"SixteenBitFlags", Dds(4, 4, 0x40, 0, 16, 64), "unsupported pixel format"},
    };
    for (const Case& c : cases)
    {
        CapturedLog log;
        nTexturePlan plan;
        EXPECT_EQ(ReadDDSPlan(c.file.data(), c.file.size(), "h.dds", 4096, plan), nTextureFileResult::Refused)
            << c.name;
        EXPECT_EQ(log.Count(std::string("[!] DDS 'h.dds': ") + c.line + "."), 1) << c.name;
        // A refusal leaves the plan with no surfaces.
        EXPECT_TRUE(plan.surfaces.empty()) << c.name;
    }
}

// Every prefix of a valid file: not DDS below 4 bytes, refused after.
TEST(DdsPlan, EveryTruncationIsRefused)
{
    // 8 x 8 DXT1 with four levels: four blocks (32 bytes), then one 8-byte block each for sides 4,
    // 2 and 1.
    const Bytes file = Dds(8, 8, 4, Code("DXT1"), 0, 32 + 8 + 8 + 8, 4);
    for (size_t size = 0; size < file.size(); ++size)
    {
        CapturedLog log;
        Bytes cut(file.begin(), file.begin() + long(size));
        nTexturePlan plan;
        const nTextureFileResult result = ReadDDSPlan(cut.data(), cut.size(), "t.dds", 4096, plan);
        // Below 4 bytes the magic cannot be matched, so the result is another kind of file and
        // nothing is logged. From 4 bytes on, every prefix is refused with one line, including
        // prefixes that end inside the header.
        EXPECT_EQ(result, size < 4 ? nTextureFileResult::NotThisKind : nTextureFileResult::Refused) << size;
        EXPECT_EQ(log.Count("[!] DDS 't.dds'"), size < 4 ? 0 : 1) << size;
    }
    nTexturePlan plan;
    EXPECT_EQ(ReadDDSPlan(file.data(), file.size(), "t.dds", 4096, plan), nTextureFileResult::Accepted);
    EXPECT_EQ(plan.surfaces.size(), 4u);
}

// type is the header's code and type_ the expected upload type; unit is the bytes per pixel.
struct PvrCase
{
    const char* name;
    uint32_t type;
    const char* line;
    uint32_t pixel, type_;
    uint32_t unit;
};

class PvrTypes : public ::testing::TestWithParam<PvrCase>
{
};

TEST_P(PvrTypes, ChainStopsAtTheDataOrTheFullChain)
{
    const PvrCase& c = GetParam();
    CapturedLog log;
    // Three levels of a 4 x 4 image are 16 + 4 + 1 pixels, so OGL8888 at 4 bytes needs 84 bytes.
    const uint64_t chain = uint64_t(c.unit) * (16 + 4 + 1);
    const Bytes file = Pvr(4, 4, c.type, uint32_t(chain), chain, 3);
    nTexturePlan plan;
    ASSERT_EQ(ReadPVRPlan(file.data(), file.size(), "p.pvr", 4096, plan), nTextureFileResult::Accepted);
    EXPECT_EQ(log.Count(c.line), 1);
    EXPECT_EQ(plan.pixelFormat, c.pixel);
    EXPECT_EQ(plan.type, c.type_);
    ASSERT_EQ(plan.levels, 3u);
    EXPECT_EQ(plan.surfaces[2].width, 1u);
    // Level 2, the 1 x 1 level, follows the 20 pixels of levels 0 and 1: 52 + 4 * 20 = 132 for
    // OGL8888.
    EXPECT_EQ(plan.surfaces[2].offset, 52 + uint64_t(c.unit) * 20);

    // A data size far past the file: the levels the file holds, no more.
    const Bytes large = Pvr(4, 4, c.type, 0x7FFFFFFF, uint64_t(c.unit) * 16, 1);
    ASSERT_EQ(ReadPVRPlan(large.data(), large.size(), "p.pvr", 4096, plan), nTextureFileResult::Accepted);
    EXPECT_EQ(plan.levels, 1u);
    // More data than the chain: still three levels.
    const Bytes extra = Pvr(4, 4, c.type, uint32_t(chain * 4), chain * 4, 3);
    // Data past the chain is ignored; the header's count of 3 bounds the levels.
    ASSERT_EQ(ReadPVRPlan(extra.data(), extra.size(), "p.pvr", 4096, plan), nTextureFileResult::Accepted);
    EXPECT_EQ(plan.levels, 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Types, PvrTypes,
    ::testing::Values(PvrCase{"OGL4444", 0x10, "[V] Format: OGL4444.", RGBA, UnsignedShort4444, 2},
                      PvrCase{"OGL8888", 0x12, "[V] Format: OGL8888.", RGBA, UnsignedByte, 4},
                      PvrCase{"OGL565", 0x13, "[V] Format: OGL565.", RGB, UnsignedShort565, 2},
                      PvrCase{"OGL888", 0x15, "[V] Format: OGL888.", RGB, UnsignedByte, 3}),
    [](const ::testing::TestParamInfo<PvrCase>& info) { return std::string(info.param.name); });

// Files that hold no drawable image are refused, never planned as a
// texture without storage; cut files never plan bytes past their end.
TEST(PvrPlan, RefusedFiles)
{
    CapturedLog log;
    nTexturePlan plan;
    // Type 13 is not one of the handled types and is reported with the [*] mark.
    const Bytes unsupported = Pvr(4, 4, 0x0D, 64, 64);
    EXPECT_EQ(ReadPVRPlan(unsupported.data(), unsupported.size(), "u.pvr", 4096, plan), nTextureFileResult::Refused);
    EXPECT_EQ(log.Count("[*] Unsupported PVR format mask (13)."), 1);
    // A data size of 0 leaves nothing to plan, even though 64 bytes follow the header.
    const Bytes empty = Pvr(4, 4, 0x12, 0, 64);
    EXPECT_EQ(ReadPVRPlan(empty.data(), empty.size(), "e.pvr", 4096, plan), nTextureFileResult::Refused);
    EXPECT_EQ(log.Count("[!] PVR 'e.pvr': no surface data."), 1);
    // The header promises 64 bytes of data, but the file holds only 63.
    const Bytes cut = Pvr(4, 4, 0x12, 64, 63);
    EXPECT_EQ(ReadPVRPlan(cut.data(), cut.size(), "c.pvr", 4096, plan), nTextureFileResult::Refused);
    EXPECT_EQ(log.Count("[!] PVR 'c.pvr': the surface data is cut short."), 1);
    // A width of 0xFFFFFFFF is refused; only the result is checked here.
    const Bytes huge = Pvr(0xFFFFFFFFu, 2, 0x12, 64, 64);
    EXPECT_EQ(ReadPVRPlan(huge.data(), huge.size(), "h.pvr", 4096, plan), nTextureFileResult::Refused);
    Bytes notPvr = Pvr(4, 4, 0x12, 64, 64);
    // Overwriting the tag at offset 44 makes the file another kind.
    notPvr[44] = 'Q';
    EXPECT_EQ(ReadPVRPlan(notPvr.data(), notPvr.size(), "n.pvr", 4096, plan), nTextureFileResult::NotThisKind);
    // 20 bytes reach neither the end of the 52-byte header nor the tag at 44.
    EXPECT_EQ(ReadPVRPlan(notPvr.data(), 20, "n.pvr", 4096, plan), nTextureFileResult::NotThisKind);
    // The tag is there but the header is cut after it.
    const Bytes shortHeader = Pvr(4, 4, 0x12, 64, 64);
    EXPECT_EQ(ReadPVRPlan(shortHeader.data(), 51, "s.pvr", 4096, plan), nTextureFileResult::NotThisKind);
    EXPECT_EQ(log.Count("[V] Invalid PVR header."), 3);
}

} // namespace
