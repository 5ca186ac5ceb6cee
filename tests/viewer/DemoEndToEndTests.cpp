// The demo and the project fixtures played by the real viewer, headless.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>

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

const std::string kCore = ZZ_BIN_DIR "/../core";
const std::string kFixtures = ZZ_TEST_DATA_DIR "/project/e2e";

RunResult PlayFixture(const char* project, const std::string& name)
{
    return RunViewer(Headless({project, "-f", kFixtures, "-P", "-r", "none", "-m", "none", "-CC", kCore}, name, "10"),
                     name);
}

} // namespace

// The demo as run-demo.sh plays it without a display: OpenGL off screen,
// the OpenAL mixer recording into a WAV file.
TEST(DemoEndToEnd, PlaysItsWorldItsInterfaceAndItsMusic)
{
    const std::filesystem::path wav = TestFolder() / "demo.wav";
    const std::filesystem::path conf = TestFolder() / "demo-alsoft.conf";
    std::filesystem::remove(wav);
    WriteFile(conf, "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\n\n[wave]\nfile = " +
                        wav.string() + "\n");
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    RunResult run = RunViewer(Headless({"demo.ngp", "-P", "-f", ZZ_BIN_DIR "/../demo", "-CC", kCore, "-C",
                                        "engine.cfg", "-r", "egl", "-m", "al"},
                                       "demo", "12"),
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

    // The box falls from 4 m and comes to rest on the floor (top at 0), its
    // half side (0.3) above it.
    const std::vector<double> heights = Printed(run.log, "Box height");
    ASSERT_GE(heights.size(), 4u) << run.log;
    EXPECT_GT(heights.front(), 3.5);
    EXPECT_NEAR(heights.back(), 0.3, 0.02);
    EXPECT_NEAR(heights[heights.size() - 2], heights.back(), 0.005) << "still moving";
    // The reporting cube keeps turning one way.
    const std::vector<double> angles = Printed(run.log, "Cube angle");
    ASSERT_GE(angles.size(), 4u);
    for (size_t i = 1; i < angles.size(); ++i)
        EXPECT_GT(angles[i], angles[i - 1]) << i;

    EXPECT_GT(PeakOfWav(ReadFile(wav)), 1000) << "the music was not heard";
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
