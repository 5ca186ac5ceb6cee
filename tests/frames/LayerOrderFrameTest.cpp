// The project's layer stack in the real viewer: layers are drawn from the
// largest z order to the smallest, layers of equal z in the order they were
// added. The project script adds its layers in a fixed order (the red,
// green and blue 3D scenes, then the interface layers a, b and c) at the z
// orders given on the command line.
//
// A 3D scene clears the frame to its own background, so with 3D layers
// alone the frame takes the colour of the layer drawn last. Interface
// layers draw over what is there: their squares (a red, b yellow, c white,
// in a stair where a overlaps b and b overlaps c) show who was drawn later
// where they overlap.

#include "ViewerFrames.h"

#include <cstdlib>
#include <utility>

using namespace frametest;

namespace {

struct Colour
{
    uint8_t r, g, b;
};

constexpr Colour kRed3D{204, 26, 26};
constexpr Colour kGreen3D{26, 179, 51};
constexpr Colour kBlue3D{26, 51, 230};
constexpr Colour kSquareA{255, 0, 0};
constexpr Colour kSquareB{255, 255, 0};
constexpr Colour kSquareC{255, 255, 255};

// A point of the interface's virtual space (1280 x 960, scaled to the
// frame's height and centred) and the colour expected there.
struct Probe
{
    float x, y;
    Colour colour;
};

std::vector<Probe> Everywhere(Colour colour)
{
    return {{20, 20, colour}, {1260, 20, colour}, {640, 480, colour}, {20, 940, colour}, {1260, 940, colour}};
}

// Inside a alone, a over b, b alone, b over c, c alone: the squares are
// a (100, 100)-(580, 540), b (400, 250)-(880, 690), c (700, 400)-(1180, 840).
std::vector<Probe> Squares(Colour aOverB, Colour bOverC)
{
    return {{200, 150, kSquareA}, {500, 400, aOverB}, {450, 650, kSquareB},
            {800, 500, bOverC},   {1000, 800, kSquareC}, {1220, 60, kBlue3D}};
}

struct LayerCase
{
    const char* name;
    // "-Df" name and value of each layer put on the stack.
    std::vector<std::pair<const char*, const char*>> z;
    std::vector<Probe> probes;
};

const LayerCase kCases[] = {
    {"smaller_z_shows", {{"z_red", "1"}, {"z_green", "2"}}, Everywhere(kRed3D)},
    {"swapped_z_swaps", {{"z_red", "2"}, {"z_green", "1"}}, Everywhere(kGreen3D)},
    // z 0, 5, 5 draws green, blue, then red.
    {"zero_five_five", {{"z_red", "0"}, {"z_green", "5"}, {"z_blue", "5"}}, Everywhere(kRed3D)},
    // Equal z keep the order they were added in: blue after green.
    {"equal_z_in_added_order", {{"z_red", "9"}, {"z_green", "5"}, {"z_blue", "5"}}, Everywhere(kBlue3D)},
    {"equal_z_after_larger", {{"z_red", "5"}, {"z_green", "5"}, {"z_blue", "9"}}, Everywhere(kGreen3D)},
    // Over a blue 3D backdrop: a 0, b 5, c 5 draws b, c, a.
    {"interface_zero_five_five",
     {{"z_blue", "10"}, {"z_ui_a", "0"}, {"z_ui_b", "5"}, {"z_ui_c", "5"}},
     Squares(kSquareA, kSquareC)},
    // a 5, b 5, c 0 draws a, b, c.
    {"interface_five_five_zero",
     {{"z_blue", "10"}, {"z_ui_a", "5"}, {"z_ui_b", "5"}, {"z_ui_c", "0"}},
     Squares(kSquareB, kSquareC)},
    // a 5, b 0, c 5 draws a, c, b.
    {"interface_five_zero_five",
     {{"z_blue", "10"}, {"z_ui_a", "5"}, {"z_ui_b", "0"}, {"z_ui_c", "5"}},
     Squares(kSquareB, kSquareB)},
};

class LayerOrder : public ::testing::TestWithParam<LayerCase>
{
};

std::string Describe(const uint8_t* pixel)
{
    return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
}

TEST_P(LayerOrder, ShowsTheLayerDrawnLastOnTop)
{
    const LayerCase& c = GetParam();
    std::vector<std::string> options = {"-P"};
    for (const auto& [name, z] : c.z)
        options.insert(options.end(), {"-Df", name, z});
    FrameRun run = RunForFrames(std::string("layers_") + c.name, "layers.ngp", FramesData() / "layers", "3", options);
    ZZ_EXPECT_PLAYED(run);
    nPicture frame;
    ASSERT_TRUE(LoadFrame(run, 3, frame)) << run.log;
    const float width = float(frame.GetWidth()), height = float(frame.GetHeight());
    ASSERT_GT(width * height, 0.0f);
    const float scale = height / 960.0f;
    const float left = 0.5f * (width - 1280.0f * scale);
    for (const Probe& probe : c.probes)
    {
        const uint32_t x = uint32_t(left + probe.x * scale);
        const uint32_t y = uint32_t(probe.y * scale);
        ASSERT_LT(x, frame.GetWidth());
        ASSERT_LT(y, frame.GetHeight());
        const uint8_t* pixel = frame.GetBuffer() + (size_t(y) * frame.GetWidth() + x) * 4;
        const uint8_t expected[3] = {probe.colour.r, probe.colour.g, probe.colour.b};
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(std::abs(int(pixel[k]) - int(expected[k])), 2)
                << "at (" << probe.x << ", " << probe.y << "): " << Describe(pixel) << ", expected "
                << Describe(expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Project, LayerOrder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

} // namespace
