// DDS and PVR files written by the test, loaded into OpenGL textures on
// llvmpipe and read back: formats, a DXT5 chain, cube faces, refusals.
#include "../support/InstalledFileAccess.h"
#include "EGLTestSupport.h"

#include <gtest/gtest.h>

#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../video/TextureFileBytes.h"

using namespace egltest;

namespace {

using namespace texfile;

// Declares the payload's own size as the data size; the PVR refusal cases call texfile::Pvr
// directly to declare some other size.
Bytes Pvr(uint32_t w, uint32_t h, uint32_t type, const Bytes& payload)
{
    return texfile::Pvr(w, h, type, uint32_t(payload.size()), payload);
}

// Each test writes its files to the temporary folder, loads them into a texture from the renderer
// and reads the GL texture back; TearDown removes every file written.
class TextureFileLoad : public RendererTest
{
protected:
    zztest::InstalledFileAccess hostFiles{nullptr}; // files by host path, past any mounts
    void SetUp() override
    {
        RendererTest::SetUp();
        Bv::Log::SetCurrent(&log); // the opening's own capture has gone
    }
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        // Names get a fixed prefix in the system temporary folder, and writing the same name twice
        // replaces the file.
        const std::filesystem::path path = std::filesystem::temp_directory_path() / ("zz_texfile_" + name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        // Remembered so that TearDown removes the file even after a failed assertion.
        written.push_back(path);
        return path.string();
    }
    void TearDown() override
    {
        for (const auto& path : written)
            std::filesystem::remove(path);
        RendererTest::TearDown();
    }
    // Level 0 of the bound 2D texture (or face) in the given layout.
    Bytes ReadBack(GLenum target, GLenum format, GLenum type, size_t bytes)
    {
        Bytes out(bytes, 0);
        // Alignment 1 keeps rows unpadded: a 2 x 2 BGR read is 6 bytes a row, 12 in all, while the
        // default alignment of 4 would pad each row to 8 and write 16 bytes into a 12-byte buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Reads level 0 only, converted by GL to the format and type the caller gives.
        glGetTexImage(target, 0, format, type, out.data());
        return out;
    }
    std::vector<std::filesystem::path> written;
    CapturedLog log;
};

struct UploadCase
{
    const char* name;
    Bytes file;
    GLenum readFormat, readType;
    Bytes expected; // 2 x 2 texels read back
};

// Each case is a 2 x 2 file read back in its stored layout; an empty expected value selects the
// R5G6B5 check instead.
TEST_F(TextureFileLoad, EachFormatReadsBackAsStored)
{
    // For 2 x 2 texels: 16 bytes at 4 a texel, 12 at 3 and 8 at 2.
    const Bytes bgra = Sequence(16);
    const Bytes bgr = Sequence(12);
    const Bytes s565 = Sequence(8);
    const UploadCase cases[] = {
        {"BGRA", Dds(2, 2, 4, 21, 0, bgra), GL_BGRA, GL_UNSIGNED_BYTE, bgra},
        {"RGBA", Dds(2, 2, 4, 32, 0, bgra), GL_RGBA, GL_UNSIGNED_BYTE, bgra},
        {"BGR", Dds(2, 2, 4, 20, 0, bgr), GL_BGR, GL_UNSIGNED_BYTE, bgr},
        {"RGB24", Dds(2, 2, 0x40, 0, 24, bgr), GL_BGR, GL_UNSIGNED_BYTE, bgr},
        {"R5G6B5", Dds(2, 2, 4, 23, 0, s565), GL_RGB, GL_UNSIGNED_SHORT_5_6_5, Bytes()},
        {"L8", Dds(2, 2, 4, 50, 0, Sequence(4)), GL_LUMINANCE, GL_UNSIGNED_BYTE, Sequence(4)},
        {"PVR8888", Pvr(2, 2, 0x12, bgra), GL_RGBA, GL_UNSIGNED_BYTE, bgra},
        {"PVR888", Pvr(2, 2, 0x15, bgr), GL_RGB, GL_UNSIGNED_BYTE, bgr},
    };
    for (const UploadCase& c : cases)
    {
        // Tags every failure below with the case name.
        SCOPED_TRACE(c.name);
        auto texture = NewTexture();
        ASSERT_TRUE(texture->LoadFromFile(Write(c.name, c.file).c_str())) << log.All();
        EXPECT_EQ(texture->GetWidth(), 2u);
        EXPECT_EQ(texture->GetTarget(), GLenum(GL_TEXTURE_2D));
        glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
        if (!c.expected.empty())
            EXPECT_EQ(ReadBack(GL_TEXTURE_2D, c.readFormat, c.readType, c.expected.size()), c.expected);
        else
        {
            // Stored as RGB5: green keeps five of its six bits (bit 5 of each word).
            Bytes back = ReadBack(GL_TEXTURE_2D, c.readFormat, c.readType, 8);
            Bytes stored = s565;
            for (size_t i = 0; i < 8; i += 2)
            {
                // Clearing 0x20 in each even byte on both sides leaves only the other bits to be
                // compared.
                back[i] &= 0xDF;
                stored[i] &= 0xDF;
            }
            EXPECT_EQ(back, stored);
        }
    }
    EXPECT_EQ(log.Count("[!] "), 0) << log.All();
}

TEST_F(TextureFileLoad, Dxt5ChainOfNineLevels)
{
    Bytes chain;
    for (uint32_t side = 256; side; side /= 2)
    {
        // Each level is ceil(side / 4) squared blocks of 16 bytes: 64 x 64 x 16 = 65536 at side
        // 256, and a single 16-byte block at sides 2 and 1, nine levels in all.
        const Bytes level = Sequence(size_t((side + 3) / 4) * ((side + 3) / 4) * 16, uint8_t(side));
        chain.insert(chain.end(), level.begin(), level.end());
    }
    auto texture = NewTexture();
    // The last argument declares the nine levels in the header.
    const std::string path = Write("dxt5.dds", Dds(256, 256, 4, Code("DXT5"), 0, chain, 9));
    ASSERT_TRUE(texture->LoadFromFile(path.c_str())) << log.All();
    EXPECT_TRUE(texture->IsMipmapped());
    glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
    // Nine levels mean a highest level index of 8.
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 8);
    GLint side = 0;
    GLint compressedSize = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH, &side);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &compressedSize);
    EXPECT_EQ(side, 1);
    // Level 0 keeps its full compressed size, 64 x 64 blocks of 16 bytes.
    EXPECT_EQ(compressedSize, 64 * 64 * 16);
}

TEST_F(TextureFileLoad, CubeFacesLandOnTheirTargets)
{
    // +X and -Z only, each with a second level that must be stepped over.
    Bytes payload;
    // Each face is 16 bytes for its 2 x 2 level 0 followed by 4 bytes for its 1 x 1 level 1, so a
    // new face starts every 20 bytes.
    for (uint8_t face : {10, 60})
    {
        const Bytes level0 = Sequence(16, face);
        const Bytes level1 = Sequence(4, 200);
        payload.insert(payload.end(), level0.begin(), level0.end());
        payload.insert(payload.end(), level1.begin(), level1.end());
    }
    auto texture = NewTexture();
    // Two levels are declared for each face.
    const std::string path = Write("cube.dds", Dds(2, 2, 4, 32, 0, payload, 2, 0x200 | 0x400 | 0x8000));
    ASSERT_TRUE(texture->LoadFromFile(path.c_str())) << log.All();
    EXPECT_EQ(texture->GetTarget(), GLenum(GL_TEXTURE_CUBE_MAP));
    // Only level 0 of each face is kept, so the texture is not mipmapped even though the file has
    // two levels.
    EXPECT_FALSE(texture->IsMipmapped());
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture->GetGLName());
    // Each face holds its own 16 bytes, which shows that the 4-byte second level of +X was stepped
    // over before -Z was read.
    EXPECT_EQ(ReadBack(GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_RGBA, GL_UNSIGNED_BYTE, 16), Sequence(16, 10));
    EXPECT_EQ(ReadBack(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_RGBA, GL_UNSIGNED_BYTE, 16), Sequence(16, 60));
}

TEST_F(TextureFileLoad, RefusedFilesLeaveTheFallbackToRun)
{
    auto texture = NewTexture();
    // 4 x 4 texels at 4 bytes take 64 bytes; dropping the last byte leaves the surface one byte
    // short.
    Bytes cut = Dds(4, 4, 4, 21, 0, Sequence(64));
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(texture->LoadFromFile(Write("cut.dds", cut).c_str()));
    EXPECT_EQ(log.Count("the surface data is cut short."), 1);
    // A side of 1 << 20, which is 1048576 texels, falls outside the device's range.
    EXPECT_FALSE(texture->LoadFromFile(Write("wide.dds", Dds(1u << 20, 1, 4, 21, 0, Sequence(64))).c_str()));
    EXPECT_EQ(log.Count("side outside the device's range."), 1);
    // Not a texture container at all: quietly left to the picture path.
    EXPECT_FALSE(texture->LoadFromFile(Write("plain.png", Sequence(100)).c_str()));
    // A missing file is refused as well.
    EXPECT_FALSE(texture->LoadFromFile("/nonexistent/zz.dds"));
    // Only the cut and wide files logged a "[!] " line; the plain file and the missing one added
    // none.
    EXPECT_EQ(log.Count("[!] "), 2) << log.All();
}

// A PVR file nothing can be drawn from does not count as a loaded texture:
// its pixel type is not one the reader knows, or it carries no data.
TEST_F(TextureFileLoad, PvrWithoutAnImageIsNotLoaded)
{
    // One texture tries all three files, and after each refusal its width is still 0.
    auto texture = NewTexture();
    // type11 is reported in the log as 17, the decimal of 0x11; empty.pvr declares no data
    // although 16 bytes follow; flat.pvr has a width of 0.
    const struct
    {
        const char* name;
        Bytes file;
        const char* line;
    } cases[] = {
        {"type11.pvr", texfile::Pvr(2, 2, 0x11, 16, Sequence(16)), "[*] Unsupported PVR format mask (17)."},
        {"empty.pvr", texfile::Pvr(2, 2, 0x12, 0, Sequence(16)), "no surface data."},
        {"flat.pvr", texfile::Pvr(0, 2, 0x12, 16, Sequence(16)), "side outside the device's range."},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(texture->LoadFromFile(Write(c.name, c.file).c_str())) << c.name;
        // Each case logs its reason exactly once.
        EXPECT_EQ(log.Count(c.line), 1) << c.name << "\n" << log.All();
        EXPECT_EQ(texture->GetWidth(), 0u) << c.name;
    }
}

TEST_F(TextureFileLoad, PictureIsDeclinedByBothReadersInTurn)
{
    // A 1 x 1 RGBA PNG: signature, IHDR, IDAT, IEND.
    const Bytes png = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,    13,   'I',  'H',
                       'D',  'R',  0,    0,    0,    1,    0,    0,    0,    1,    8,    6,    0,    0,
                       0,    0x1F, 0x15, 0xC4, 0x89, 0,    0,    0,    13,   'I',  'D',  'A',  'T',  0x78,
                       0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
                       0x3D, 0x1D, 0,    0,    0,    0,    'I',  'E',  'N',  'D',  0xAE, 0x42, 0x60, 0x82};
    const std::string path = Write("picture.png", png);
    auto texture = NewTexture();
    // Emptied so the comparison below sees only the lines this load writes.
    log.lines.clear();
    EXPECT_FALSE(texture->LoadFromFile(path.c_str()));
    // The DDS reader tries first and the PVR reader second; each logs its entry line and declines
    // the header, with nothing else logged.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"[V] Entering DDS texture loader for '" + path + "'...\n",
                                                   "[V] Invalid DDS header.\n",
                                                   "[V] Entering PVR texture loader for '" + path + "'...\n",
                                                   "[V] Invalid PVR header.\n"}));
    // A file that cannot be opened: each reader's entry line and nothing else.
    log.lines.clear();
    // For a file that cannot be opened, each reader logs its entry line and stops before any
    // header line.
    EXPECT_FALSE(texture->LoadFromFile("/nonexistent/zz.png"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"[V] Entering DDS texture loader for '/nonexistent/zz.png'...\n",
                                                   "[V] Entering PVR texture loader for '/nonexistent/zz.png'...\n"}));
}

} // namespace
