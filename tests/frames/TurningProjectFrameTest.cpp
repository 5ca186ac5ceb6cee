// A project played by the real viewer through the OpenGL renderer: a scene
// where a cube its item script turns a fixed angle per update carries a
// linked sphere over a floor, under a shadow-casting spot light, and over
// it an interface layer with a sprite. Frame 10 shows the state after
// ten updates whatever the clock did, so it is compared with a reference
// picture: at most 0.5% of the pixels may differ by more than 8 in a
// channel. Frames 9 and 11 each differ from frame 10 in over 4% of the
// pixels, so a frame too early or too late fails; the margin absorbs
// rounding between llvmpipe versions.

#include "ViewerFrames.h"

#include "../render/FrameCompare.h"

using namespace frametest;

TEST(TurningProject, FrameTenMatchesItsReference)
{
    FrameRun run = RunForFrames("turning", "turning.ngp", FramesData(), "10", {"-P"});
    ZZ_EXPECT_PLAYED(run);
    EXPECT_NE(run.log.find("[H] Setup scene 'turning.nms'.\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[V] Frame 10 saved to "), std::string::npos) << run.log;
    nPicture frame;
    ASSERT_TRUE(LoadFrame(run, 10, frame)) << run.log;
    EXPECT_EQ(egltest::CompareWithReference(frame, "turning_10", 8, 0.005, "frames"), "") << run.log;
}
