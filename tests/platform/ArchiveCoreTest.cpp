#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "../../source/tools/TgaFile.h"
#include "FileSystemTestSupport.h"
#include "core/nArray.h"
#include "platform/io/Archive.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "../support/LoadedText.h"

namespace {

uint8_t At(const std::string& bytes, size_t i)
{
    return uint8_t(bytes[i]);
}

} // namespace

// The build packs content/core into bin/native/000.bva; the viewer mounts it
// as "@core/" from bin/.
TEST(ArchiveCore, BuiltCoreArchiveMountsAsCore)
{
    Bv::IO::FileSystem fs;
    fs.Mount(new Bv::IO::CFile(ZZ_BIN_DIR), "@root/");
    auto* core = new Bv::IO::Archive("@root/native/000.bva", &fs);
    ASSERT_TRUE(fs.Mount(core, "@core/"));
    ASSERT_TRUE(core->IsConnected()) << "build the zz_core_archive target first";

    EXPECT_TRUE(fs.Exists("@core/script/nad.nut"));
    const std::string script = Load(fs, "@core/script/nad.nut");
    EXPECT_NE(script.find("class MinMax"), std::string::npos);
    EXPECT_NE(script.find("class Rect"), std::string::npos);

    // The noise picture: a 256x256, 32-bit, top-left TGA of the full size.
    const std::string noise = Load(fs, "@core/noise.tga");
    ASSERT_EQ(noise.size(), 18u + 256u * 256u * 4u);
    EXPECT_EQ(At(noise, 2), 2);
    EXPECT_EQ(At(noise, 12) | (At(noise, 13) << 8), 256);
    EXPECT_EQ(At(noise, 14) | (At(noise, 15) << 8), 256);
    EXPECT_EQ(At(noise, 16), 32);
    EXPECT_EQ(At(noise, 17), 0x28);
    // It tiles both ways: wrapping from the last column to the first, or
    // the last row to the first, is no bigger a step than the largest step
    // between neighbours inside the picture.
    for (const bool across : {true, false})
    {
        int inside = 0;
        int wrap = 0;
        for (int line = 0; line < 256; ++line)
        {
            for (int c = 0; c < 4; ++c)
            {
                auto px = [&](int i) {
                    const size_t x = size_t(across ? i : line), y = size_t(across ? line : i);
                    return int(At(noise, 18 + (y * 256 + x) * 4 + size_t(c)));
                };
                for (int i = 0; i + 1 < 256; ++i)
                    inside = std::max(inside, std::abs(px(i + 1) - px(i)));
                wrap = std::max(wrap, std::abs(px(0) - px(255)));
            }
        }
        EXPECT_LE(wrap, inside) << (across ? "columns" : "rows");
        EXPECT_GT(inside, 0) << "a flat picture";
    }

    // The configuration is installed beside the viewer for "@config/".
    Bv::IO::FileSystem config;
    config.Mount(new Bv::IO::CFile(ZZ_BIN_DIR), "@config/");
    const std::string cfg = Load(config, "@config/engine.cfg");
    EXPECT_NE(cfg.find("<Width=1280>"), std::string::npos);
    EXPECT_NE(cfg.find("<Technique=\"Forward\">"), std::string::npos);
}

TEST(ArchiveCore, TgaPixelsAreStoredBlueGreenRedAlpha)
{
    const uint8_t rgba[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    const std::vector<uint8_t> file = zztools::EncodeTga32(rgba, 2, 1);
    ASSERT_EQ(file.size(), 18u + 8u);
    EXPECT_EQ(file[12] | (file[13] << 8), 2);
    EXPECT_EQ(file[14] | (file[15] << 8), 1);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 18, file.end()),
              (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));
}
