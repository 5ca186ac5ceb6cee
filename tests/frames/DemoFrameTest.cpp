// The demo as it plays, drawn by the real viewer with its own settings: a
// frame shows its world and its interface, not the bare background the
// scene clears to. The demo plays until its time runs out.

#include "ViewerFrames.h"

#include <cstdlib>
#include <set>

using namespace frametest;

TEST(DemoFrame, ShowsMoreThanTheBackground)
{
    const std::filesystem::path demo = ZZ_BIN_DIR "/../demo";
    FrameRun run = RunForFrames("demo", "demo.ngp", demo, "5",
                                {"-P", "-MD", demo.string(), "@demo/", "-C", "@demo/engine.cfg", "-time_live", "8"});
    ZZ_EXPECT_PLAYED(run);
    nPicture frame;
    ASSERT_TRUE(LoadFrame(run, 5, frame)) << run.log;
    // The world's background colour (0.16, 0.2, 0.3).
    const int background[3] = {41, 51, 77};
    const size_t pixels = size_t(frame.GetWidth()) * frame.GetHeight();
    ASSERT_GT(pixels, 0u);
    size_t drawn = 0;
    std::set<uint32_t> colours;
    const uint8_t* pixel = frame.GetBuffer();
    for (size_t i = 0; i < pixels; ++i, pixel += 4)
    {
        colours.insert(uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2]);
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(pixel[k]) - background[k]) > 8)
            {
                ++drawn;
                break;
            }
    }
    // The floor alone covers about half the frame; shading and text give
    // thousands of colours.
    EXPECT_GT(double(drawn), 0.25 * double(pixels)) << drawn << " of " << pixels;
    EXPECT_GT(colours.size(), 256u);
}
