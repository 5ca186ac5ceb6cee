// The viewer's raytraced frames, end to end: the real executable on a tiny
// scene, headless, writing "out_%05d.tga" files.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/ViewerProcess.h"
#include "resources/PictureTGA.h"
#include "resources/nPicture.h"

namespace {

namespace fs = std::filesystem;

// Core content folder that the viewer receives through "-CC", located relative to the test
// binaries' folder.
const std::string kCore = ZZ_BIN_DIR "/../core";
const std::string kFixtures = ZZ_TEST_DATA_DIR "/raytracer";

// Scratch folders sit under a per-process folder named by the pid, so concurrent test processes
// cannot share one. Each folder is emptied first, so frames left from an earlier run cannot
// satisfy the existence checks.
fs::path Scratch(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("zz_raytrace_" + std::to_string(getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

zztest::ViewerProcessRun RunTiny(const std::string& outFolder, const fs::path& console)
{
    // Offscreen SDL video and the null OpenAL driver let the viewer run with no display or sound
    // device. "-R" names the output folder, and "-Rw" and "-Rh" give the 64x48 frame size.
    return zztest::RunViewerProcess({"tiny.nms", "-time_live", "1", "-no_log_popup", "-f", kFixtures, "-r", "none",
                                     "-m", "none", "-CC", kCore, "-R", outFolder, "-Rw", "64", "-Rh", "48"},
                                    {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}}, console, 120);
}

bool ReadTGA(const fs::path& path, nPicture& picture)
{
    // The whole file is read into memory and decoded in one call; false means the decoder rejected
    // the bytes.
    const std::string bytes = zztest::ReadWholeFile(path);
    return DecodePictureTGA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture);
}

TEST(ViewerRaytrace, WritesNumberedFramesOfTheScene)
{
    const fs::path folder = Scratch("frames");
    const zztest::ViewerProcessRun run = RunTiny(folder.string(), folder.parent_path() / "frames.out");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // The size in this line shows that "-Rw" and "-Rh" reached the raytracer.
    EXPECT_NE(run.output.find("[H] Raytracing frame 0 (64x48)...\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Raytracing done. Took "), std::string::npos);
    ASSERT_TRUE(fs::exists(folder / "out_00000.tga"));
    // A second file shows that the number counts up from 00000 to 00001 rather than overwriting.
    EXPECT_TRUE(fs::exists(folder / "out_00001.tga")) << "numbers follow on";

    // The file's bytes: blue, green, red, alpha per pixel, rows from the top.
    const std::string raw = zztest::ReadWholeFile(folder / "out_00000.tga");
    // The 18-byte header plus 64*48 pixels of 4 bytes gives exactly 12306 bytes. That leaves no
    // room for an image ID, colour map or footer.
    ASSERT_EQ(raw.size(), 18u + 64u * 48u * 4u);
    const auto byte = [&](size_t i) { return int(uint8_t(raw[i])); };
    // Header bytes 12-13 and 14-15 hold the width and height, low byte first. Byte 16 holds the
    // bits per pixel.
    EXPECT_EQ(byte(12) | byte(13) << 8, 64);
    EXPECT_EQ(byte(14) | byte(15) << 8, 48);
    EXPECT_EQ(byte(16), 32);
    // Corner: the red background.
    EXPECT_EQ(byte(18), 0);
    EXPECT_EQ(byte(19), 0);
    EXPECT_EQ(byte(20), 255);
    EXPECT_EQ(byte(21), 255);
    // Centre: the cube's grey face, lit head-on.
    const size_t centre = 18 + (size_t(24) * 64 + 32) * 4;
    // Row 24, column 32 of the 64-wide frame: 18 + (24*64 + 32)*4 = 6290, the blue byte of that
    // pixel.
    EXPECT_NEAR(byte(centre), 204, 1);
    EXPECT_NEAR(byte(centre + 1), 204, 1);
    EXPECT_NEAR(byte(centre + 2), 204, 1);

    // Against the reference picture, made once and looked at.
    nPicture frame, reference;
    ASSERT_TRUE(ReadTGA(folder / "out_00000.tga", frame));
    ASSERT_TRUE(ReadTGA(kFixtures + "/tiny_64x48.tga", reference));
    ASSERT_EQ(frame.GetWidth(), reference.GetWidth());
    ASSERT_EQ(frame.GetHeight(), reference.GetHeight());
    const size_t size = size_t(frame.GetWidth()) * frame.GetHeight() * 4;
    int over = 0;
    for (size_t i = 0; i < size; ++i)
        over += std::abs(int(frame.GetBuffer()[i]) - int(reference.GetBuffer()[i])) > 2;
    // This counts bytes, not pixels, that differ by more than 2. At most 8 such bytes are allowed.
    EXPECT_LE(over, 8);
    // Removing the per-process folder also deletes the console capture written beside "frames".
    fs::remove_all(folder.parent_path());
}

TEST(ViewerRaytrace, MissingFolderIsReportedOnceAndSkipped)
{
    const fs::path scratch = Scratch("missing");
    const fs::path folder = scratch / "no_such_folder";
    const zztest::ViewerProcessRun run = RunTiny(folder.string(), scratch / "missing.out");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    const std::string line = "[!] Cannot raytrace to '" + folder.string() + "': missing or not writable.\n";
    const size_t first = run.output.find(line);
    ASSERT_NE(first, std::string::npos) << run.output;
    // Searching again from just past the first match proves the warning is not repeated.
    EXPECT_EQ(run.output.find(line, first + 1), std::string::npos) << "once a session";
    EXPECT_EQ(run.output.find("[H] Raytracing frame"), std::string::npos);
    // The viewer must not create the folder it was given.
    EXPECT_FALSE(fs::exists(folder));
    fs::remove_all(scratch.parent_path());
}

} // namespace
