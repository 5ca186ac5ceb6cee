// The demo's scripted window as the real viewer draws it: its heading, in
// the frame the grabbing plug-in saves, matches a reference crop, and its
// button row shows text. The run is counted in frames: the viewer is asked
// to stop once the frame is saved, however slowly the machine draws; its
// "-time_live" only bounds a run gone wrong.

#include "ViewerFrames.h"

#include <signal.h>

#include <cstring>

#include "../render/FrameCompare.h"

using namespace frametest;

namespace {

// The panel script places its window at (180, 140), 300 x 200, in the
// layer's virtual 1280 x 960; the 1280 x 720 frame shows that space scaled
// by 0.75 and centred: the window covers x 295-520, y 105-255. Its column
// gives the heading the upper half and the button row the lower.
constexpr uint32_t kLeft = 295;
constexpr uint32_t kTop = 105;
constexpr uint32_t kWidth = 225;
constexpr uint32_t kRowHeight = 75;

// A rectangle of an RGBA8 frame; false when it leaves the frame.
bool Crop(const nPicture& frame, uint32_t left, uint32_t top, uint32_t width, uint32_t height, nPicture& crop)
{
    if (left + width > frame.GetWidth() || top + height > frame.GetHeight() ||
        !crop.Alloc(width, height, nPictureFormat::RGBA8))
        return false;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(crop.GetBuffer() + size_t(y) * width * 4,
                    frame.GetBuffer() + (size_t(top + y) * frame.GetWidth() + left) * 4, size_t(width) * 4);
    return true;
}

} // namespace

TEST(DemoWindowFrame, ShowsTheScriptedWindowsText)
{
    const std::filesystem::path demo = ZZ_BIN_DIR "/../demo";
    FrameRun run = RunForFrames("demo_window", "demo.ngp", demo, "5",
                                {"-P", "-MD", demo.string(), "@demo/", "-C", "@demo/engine.cfg"},
                                {{0.0, SIGTERM, "[V] Frame 5 saved to "}});
    ZZ_EXPECT_PLAYED(run);
    EXPECT_NE(run.log.find("[S] Panel window ready: Scripted panel.\n"), std::string::npos) << run.log;
    nPicture frame;
    ASSERT_TRUE(LoadFrame(run, 5, frame)) << run.log;
    ASSERT_EQ(frame.GetWidth(), 1280u);
    ASSERT_EQ(frame.GetHeight(), 720u);

    // "A scripted window" over the window's translucent ground and the
    // still hills behind it.
    nPicture heading;
    ASSERT_TRUE(Crop(frame, kLeft, kTop, kWidth, kRowHeight, heading));
    EXPECT_EQ(egltest::CompareWithReference(heading, "demo_window_heading", 8, 0.005, "frames"), "") << run.log;

    // The button's text changes with the cursor's time (lit or not, "Press
    // me" or a count of hits), but it is always there: light strokes on the
    // dark ground.
    nPicture button;
    ASSERT_TRUE(Crop(frame, kLeft, kTop + kRowHeight, kWidth, kRowHeight, button));
    int light = 0;
    const uint8_t* pixel = button.GetBuffer();
    for (uint32_t i = 0; i < kWidth * kRowHeight; ++i, pixel += 4)
        light += pixel[0] > 160 && pixel[1] > 160;
    EXPECT_GT(light, 40) << "no text in the button row";
}
