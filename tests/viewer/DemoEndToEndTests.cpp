// The demo and the project fixtures played by the real viewer, headless.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>

#include <stb_image.h>

#include "ViewerFakes.h"
#include "ViewerRun.h"

using namespace zztest;

namespace {

// The values printed by "[S] <label> <number>" lines, in order.
std::vector<double> Printed(const std::string& log, const std::string& label)
{
    std::vector<double> values;
    const std::regex line("\\[S\\] " + label + " (-?[0-9.]+)\\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        values.push_back(std::atof((*it)[1].str().c_str()));
    return values;
}

// The largest sample of a 16-bit PCM WAV file's "data" chunk, 0 when there
// is none.
int PeakOfWav(const std::string& bytes)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return 0;
    size_t at = 12;
    while (at + 8 <= bytes.size())
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const size_t body = at + 8;
        if (bytes.compare(at, 4, "data") == 0)
        {
            int peak = 0;
            const size_t end = std::min(bytes.size(), body + size_t(size));
            for (size_t i = body; i + 1 < end; i += 2)
            {
                int16_t sample = 0;
                std::memcpy(&sample, bytes.data() + i, 2);
                peak = std::max(peak, std::abs(int(sample)));
            }
            return peak;
        }
        at = body + size + (size & 1);
    }
    return 0;
}

// A decoded picture: RGBA bytes, top row first.
struct Decoded
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* At(int x, int y) const { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// Read by stb_image, not by the engine's own reader.
Decoded DecodeWithStb(const std::string& bytes)
{
    Decoded out;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
                                            &out.width, &out.height, &channels, 4);
    if (!pixels)
        return Decoded{};
    out.rgba.assign(pixels, pixels + size_t(out.width) * size_t(out.height) * 4);
    stbi_image_free(pixels);
    return out;
}

const std::string kCore = ZZ_BIN_DIR "/../core";
const std::string kFixtures = ZZ_TEST_DATA_DIR "/project/e2e";

RunResult PlayFixture(const char* project, const std::string& name)
{
    return RunViewer(Headless({project, "-f", kFixtures, "-P", "-r", "none", "-m", "none", "-CC", kCore}, name, "10"),
                     name);
}

} // namespace

// The demo as run-demo.sh plays it without a display: OpenGL off screen,
// the OpenAL mixer recording into a WAV file, 20 seconds, its 60th frame
// saved where the script is told.
TEST(DemoEndToEnd, PlaysItsWorldItsInterfaceAndItsMusic)
{
    const std::filesystem::path wav = TestFolder() / "demo.wav";
    const std::filesystem::path conf = TestFolder() / "demo-alsoft.conf";
    const std::filesystem::path frames = TestFolder() / "demo-frame";
    std::filesystem::remove(wav);
    std::filesystem::remove_all(frames);
    std::filesystem::create_directories(frames);
    WriteFile(conf, "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\n\n[wave]\nfile = " +
                        wav.string() + "\n");
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    RunResult run = RunViewer(Headless({"demo.ngp", "-P", "-f", ZZ_BIN_DIR "/../demo", "-CC", kCore, "-C",
                                        "engine.cfg", "-r", "egl", "-m", "al", "-MD", frames.string(),
                                        "@demo_output/", "-Ds", "g_demo_frame", "@demo_output/frame.tga"},
                                       "demo", "20"),
                              "demo");
    unsetenv("ALSOFT_CONF");
    unsetenv("ALSOFT_DRIVERS");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    ExpectInOrder(run.log, {"Session type: 2\n", "[S] Demo project set up on Linux.\n",
                            "[S] Demo settings say hello on Linux (PC).\n",
                            "[H] Project instantiating scene 'scenes/world.nms'.\n", "[V]   Scene is 3D.\n",
                            "[H] Project instantiating scene 'ui/overlay.nms'.\n", "[V]   Scene is 2D.\n",
                            "[V] AL stream on channel ", "[H] Session running.\n", "[H] Closing session.\n",
                            "[S] Demo project closing.\n"});
    EXPECT_EQ(run.log.find("[!]"), std::string::npos) << run.log;
    // The project's script set the world's fog and clock; a ray from a cube
    // meets the floor half a unit below it.
    ExpectInOrder(run.log, {"[S] Demo project set up on Linux.\n", "[S] Fog from 30.0 to 80.0, clock scale 1.000\n",
                            "[S] Ray down from the cube meets Floor at 0.500\n"});
    // The box comes into the landing trigger once, on its way down.
    const std::vector<double> landings = Printed(run.log, "Landing entered at height");
    ASSERT_EQ(landings.size(), 1u) << run.log;
    EXPECT_GT(landings.front(), 0.25);
    EXPECT_LT(landings.front(), 1.0);

    // The interface layer's script builds its window, and its cursor presses
    // the window's button every two seconds.
    ExpectInOrder(run.log, {"[S] Panel window ready: Scripted panel.\n", "[S] Button hit 1.\n", "[S] Button hit 2.\n",
                            "[S] Button hit 3.\n", "[S] Demo project closing.\n"});

    // The box falls from 4 m and comes to rest on the floor (top at 0), its
    // half side (0.3) above it.
    const std::vector<double> heights = Printed(run.log, "Box height");
    ASSERT_GE(heights.size(), 4u) << run.log;
    EXPECT_GT(heights.front(), 3.5);
    EXPECT_NEAR(heights.back(), 0.3, 0.02);
    EXPECT_NEAR(heights[heights.size() - 2], heights.back(), 0.005) << "still moving";
    // Twice the box is lifted by an impulse and rises before it falls back.
    EXPECT_EQ(Printed(run.log, "Box impulse"), (std::vector<double>{1, 2})) << run.log;
    const std::vector<double> rises = Printed(run.log, "Box rose");
    ASSERT_EQ(rises.size(), 2u) << run.log;
    for (double rise : rises)
    {
        EXPECT_GT(rise, 0.3);
        EXPECT_LT(rise, 1.2);
    }
    // The rider bobs between 0.8 and 1.4 above its cube.
    ExpectInOrder(run.log, {"[S] Rider motion started\n"});
    const std::vector<double> rides = Printed(run.log, "Rider height");
    ASSERT_EQ(rides.size(), 4u) << run.log;
    for (double ride : rides)
    {
        EXPECT_GE(ride, 0.79);
        EXPECT_LE(ride, 1.41);
    }
    EXPECT_GT(*std::max_element(rides.begin(), rides.end()) - *std::min_element(rides.begin(), rides.end()), 0.1)
        << "the motion did not move the rider";
    // The reporting cube keeps turning one way.
    const std::vector<double> angles = Printed(run.log, "Cube angle");
    ASSERT_GE(angles.size(), 4u);
    for (size_t i = 1; i < angles.size(); ++i)
        EXPECT_GT(angles[i], angles[i - 1]) << i;

    EXPECT_GT(PeakOfWav(ReadFile(wav)), 1000) << "the music was not heard";

    // The frame the script grabbed and saved: the output's size, the sky's
    // colour in the top-left corner, the orange logo (ffb347) at the top
    // right in its own colours, and more than the background in the rest.
    EXPECT_NE(run.log.find("[S] Frame saved to '@demo_output/frame.tga'.\n"), std::string::npos) << run.log;
    const Decoded frame = DecodeWithStb(ReadFile(frames / "frame.tga"));
    ASSERT_EQ(frame.width, 1280);
    ASSERT_EQ(frame.height, 720);
    const uint8_t* corner = frame.At(2, 2);
    EXPECT_NEAR(corner[0], 41, 3);
    EXPECT_NEAR(corner[1], 51, 3);
    EXPECT_NEAR(corner[2], 76, 3);
    int orange = 0;
    int swapped = 0;
    for (int y = 0; y < 110; ++y)
        for (int x = 780; x < 1280; ++x)
        {
            const uint8_t* p = frame.At(x, y);
            orange += p[0] > 230 && p[1] > 150 && p[1] < 210 && p[2] < 110;
            swapped += p[2] > 230 && p[1] > 150 && p[1] < 210 && p[0] < 110;
        }
    EXPECT_GT(orange, 500);
    EXPECT_EQ(swapped, 0);
    int other = 0;
    for (int y = 0; y < frame.height; y += 4)
        for (int x = 0; x < frame.width; x += 4)
        {
            const uint8_t* p = frame.At(x, y);
            other += std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 30;
        }
    EXPECT_GT(other, 1000) << "only the background was drawn";
}

// A project asking for what it must be refused: each refusal has its line
// and its null, and the session plays on to the project's own end.
TEST(DemoEndToEnd, RefusalsLeaveTheSessionRunning)
{
    RunResult run = PlayFixture("refusals.ngp", "refusals");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    ExpectInOrder(run.log,
                  {"[!] Could not instantiate scene '../outside.nms', file not found.\n",
                   "[S] outside is null: true\n", "[!] Cannot instantiate scene 'busy.nms' from its own set-up.\n",
                   "[S] own file from set-up is null: true\n", "[S] busy scene loaded: true\n",
                   "[H] Session running.\n",
                   "[!] Cannot call 'nProject::Instantiate' while rendering or evaluating the project scene stack.\n",
                   "[S] instantiate in update is null: true\n",
                   "[!] Cannot call 'nProject::Unload' while rendering or evaluating the project scene stack.\n",
                   "[S] own layer still active: true\n", "[H] Closing session.\n", "[S] refusals closing after 3\n"});
}

// The frame that asks for the end finishes, then the session closes.
TEST(DemoEndToEnd, ProjectEndLetsItsFrameFinish)
{
    RunResult run = PlayFixture("ends.ngp", "ends");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    ExpectInOrder(run.log, {"[S] update 3\n", "[S] render 3\n", "[H] Closing session.\n", "[S] closing after 3\n"});
    EXPECT_EQ(run.log.find("[S] update 4\n"), std::string::npos) << run.log;
}

// A script using an item its scene deleted gets the deleted-reference error
// and the session closes on the exception.
TEST(DemoEndToEnd, ADeletedItemEndsTheSessionOnItsError)
{
    RunResult run = PlayFixture("deleted.ngp", "deleted");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    ExpectInOrder(run.log, {"[S] content deleted\n", "[S] kept item type 1\n",
                            "Native reference to 'Item' expected, got 'Deleted'",
                            "[!] Closing session due to script exception.\n", "[H] Closing session.\n"});
    EXPECT_EQ(run.log.find("[S] read a deleted item"), std::string::npos) << run.log;
}

// The scene natives from a project's script, headless: a new scene filled,
// thinned and set, then rays in an instantiated scene with physics.
TEST(DemoEndToEnd, SceneNativesFromAProjectScript)
{
    RunResult run = PlayFixture("scenes.ngp", "scenes");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    ExpectInOrder(run.log, {"[S] current camera set: true\n", "[S] items 3\n", "[S] items after delete 2\n",
                            "[S] fog 0 0\n", "[S] clock scale 0.005\n", "[S] physics frequency 0\n",
                            "[S] ray: No collision system in scene.\n", "[H] Session running.\n",
                            "[S] world ray meets Ground at 10\n", "[S] trigger at the origin: true\n",
                            "[S] physics frequency 60\n", "[H] Closing session.\n", "[S] scenes closing\n"});
    EXPECT_EQ(run.log.find("[!]"), std::string::npos) << run.log;
}

// Every item kind's natives from a project's script, headless: cameras and
// lights made by script, an object, its collision shape, an emitter, a
// motion and its source, a point constraint, and a motion kept past its item.
TEST(DemoEndToEnd, KindNativesFromAProjectScript)
{
    RunResult run = PlayFixture("kinds.ngp", "kinds");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    ExpectInOrder(run.log, {"[S] camera fov 0.90\n", "[S] light range 12.5\n", "[S] object of ground: true\n",
                            "[S] ground shape mass 1.0\n", "[S] emitter found: true\n", "[S] motion rise\n",
                            "[S] source relative: false\n", "[S] constraint found: true\n",
                            "[H] Session running.\n", "[S] motion after its item: rise\n",
                            "[H] Closing session.\n"});
    EXPECT_EQ(run.log.find("[!]"), std::string::npos) << run.log;
}
