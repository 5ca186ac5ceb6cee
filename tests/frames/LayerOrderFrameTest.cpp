// The project's layer stack in the real viewer: 3D scenes on layers are
// drawn from the largest z order to the smallest, layers of equal z in the
// order they were added, and each 3D scene clears the frame to its own
// background, so the frame takes the colour of the layer drawn last. The
// project script puts the red, green and blue scenes on layers in that
// order, at the z orders given on the command line.

#include "ViewerFrames.h"

#include <cstdlib>

using namespace frametest;

namespace {

struct LayerCase
{
    const char* name;
    // "-Df" values; null leaves that colour off the stack.
    const char* red;
    const char* green;
    const char* blue;
    uint8_t expected[3]; // the colour of the scene that must show
};

constexpr uint8_t kRed[3] = {204, 26, 26};
constexpr uint8_t kGreen[3] = {26, 179, 51};
constexpr uint8_t kBlue[3] = {26, 51, 230};

const LayerCase kCases[] = {
    {"smaller_z_shows", "1", "2", nullptr, {kRed[0], kRed[1], kRed[2]}},
    {"swapped_z_swaps", "2", "1", nullptr, {kGreen[0], kGreen[1], kGreen[2]}},
    // z 0, 5, 5 draws green, blue, then red.
    {"zero_five_five", "0", "5", "5", {kRed[0], kRed[1], kRed[2]}},
    // Equal z keep the order they were added in: blue after green.
    {"equal_z_in_added_order", "9", "5", "5", {kBlue[0], kBlue[1], kBlue[2]}},
    {"equal_z_after_larger", "5", "5", "9", {kGreen[0], kGreen[1], kGreen[2]}},
};

class LayerOrder : public ::testing::TestWithParam<LayerCase>
{
};

TEST_P(LayerOrder, TheLayerDrawnLastColoursTheFrame)
{
    const LayerCase& c = GetParam();
    std::vector<std::string> defines = {"-P"};
    for (const auto& [colour, z] : {std::pair{"z_red", c.red}, {"z_green", c.green}, {"z_blue", c.blue}})
        if (z)
            defines.insert(defines.end(), {"-Df", colour, z});
    FrameRun run = RunForFrames(std::string("layers_") + c.name, "layers.ngp", "layers", "3", defines);
    ZZ_EXPECT_PLAYED(run);
    nPicture frame;
    ASSERT_TRUE(LoadFrame(run, 3, frame)) << run.log;
    ASSERT_GT(frame.GetWidth() * frame.GetHeight(), 0u);
    const uint8_t* pixel = frame.GetBuffer();
    size_t off = 0;
    std::string first;
    for (size_t i = 0; i < size_t(frame.GetWidth()) * frame.GetHeight(); ++i, pixel += 4)
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(pixel[k]) - int(c.expected[k])) > 2)
            {
                if (off++ == 0)
                    first = "pixel " + std::to_string(i) + " is " + std::to_string(pixel[0]) + "," +
                            std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
                break;
            }
    EXPECT_EQ(off, 0u) << first << "\n" << run.log;
}

INSTANTIATE_TEST_SUITE_P(ThreeDScenes, LayerOrder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

} // namespace
