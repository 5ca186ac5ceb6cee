#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "ViewerRun.h"

using namespace zztest;

namespace {

const std::string kCoreFolder = ZZ_BIN_DIR "/../core";
const std::string kHostile = ZZ_TEST_DATA_DIR "/hostile";

struct HostileCase
{
    const char* input;  // in tests/data/hostile; ".ngp" plays as a project
    const char* seconds; // -time_live
    std::vector<TimedSignal> signals;
    int exitCode;       // -1 when a signal must end it
    int signal;
    std::vector<std::string> lines; // in this order in the log
};

// A loop ends 1 s after its quit came due: at most this long after a
// signal, and after the start of a run with "-time_live 2" (the start-up of
// an instrumented build takes the rest).
constexpr double kAfterSignal = 2.5;
constexpr double kLoopRun = 8.0;

} // namespace

// Hostile content, each a small fixture, played by the real viewer without
// a display: every case ends on its own with a line naming the cause.
TEST(HostileContentEndToEnd, EachInputEndsWithItsLineAndExitCode)
{
    const std::string stopAsked = "(a stop was asked): ending the viewer.\n";
    const std::vector<HostileCase> cases = {
        {"array_negative.ngp", "10", {}, 0, 0, {"array: size -1 is negative", "[!] Closing session due to script exception.\n"}},
        {"array_min.ngp", "10", {}, 0, 0,
         {"array: size -2147483648 is negative", "[!] Closing session due to script exception.\n"}},
        {"array_max.ngp", "10", {}, 0, 0,
         {"array: size 2147483647 passes the script memory ceiling", "[!] Closing session due to script exception.\n"}},
        {"resize_negative.ngp", "10", {}, 0, 0,
         {"resize: size -1 is negative", "[!] Closing session due to script exception.\n"}},
        {"string_runaway.ngp", "60", {}, 1, 0,
         {"[!] Script memory ceiling of 536870912 bytes reached", "in 'string_runaway.nut' line 7: the script cannot be "
                                                                  "stopped, ending the viewer.\n"}},
        {"loop_setup.ngp", "2", {}, 1, 0,
         {"[!] Script 'OnSetup' still running 1 s after the quit came due (-time_live reached): ending the viewer.\n"}},
        {"loop_update.ngp", "2", {}, 1, 0,
         {"[S] looping\n",
          "[!] Script 'OnUpdate' still running 1 s after the quit came due (-time_live reached): ending the viewer.\n"}},
        // Time inside natives is not a stuck script: a long one the quit comes
        // due in lets the session close; natives called for ever end it later.
        {"slow_native.ngp", "1", {}, 0, 0, {"[S] slept\n"}},
        {"sleep_loop.ngp", "2", {}, 1, 0,
         {"[!] Script 'OnSetup' still running 5 s after the quit came due (-time_live reached): ending the viewer.\n"}},
        // A stop asked while the loop runs; asked twice, the process ends at once.
        {"loop_update.ngp", "60", {{0.0, SIGTERM, "[S] looping"}}, 1, 0,
         {"[S] looping\n", "[!] Script 'OnUpdate' still running 1 s after the quit came due " + stopAsked}},
        {"loop_update.ngp", "60", {{0.0, SIGINT, "[S] looping"}}, 1, 0,
         {"[!] Script 'OnUpdate' still running 1 s after the quit came due " + stopAsked}},
        {"loop_update.ngp", "60", {{0.0, SIGTERM, "[S] looping"}, {0.2, SIGTERM, "[S] looping"}}, -1, SIGTERM,
         {"[S] looping\n"}},
        {"malformed.nms", "10", {}, 0, 0,
         {"Session type: 1\n", "[!] Scene file 'malformed.nms' could not be read: its text is not well-formed NML.\n"}},
        {"root_include.nms", "10", {}, 0, 0,
         {"Session type: 1\n",
          "[!] Scene file 'root_include.nms' could not be read: its text is not well-formed NML.\n"}},
        {"streams.ngp", "10", {}, 0, 0,
         {"[!] Failed to initialize decoder for OGG stream 'absent.ogg'.\n", "[S] fast false\n",
          "[!] Failed to initialize decoder for OGG stream 'folder.ogg'.\n", "[S] start -1\n",
          "[!] Failed to initialize decoder for OGG stream ''.\n", "[S] channel false\n"}},
        {"missing_geometry.nms", "1", {}, 0, 0, {"[*] Failed to open 'missing/ghost.nmo'.\n", "[H] Closing session.\n"}},
        // The reference constructor called on a value that is not a new
        // reference is a script error, not a crash or a lost record.
        {"cobject_vector.ngp", "2", {}, 0, 0,
         {"CObject constructor called on a value that is not a CObject", "[!] Closing session due to script exception.\n"}},
        {"cobject_picture.ngp", "2", {}, 0, 0,
         {"CObject constructor called on a reference already made", "[!] Closing session due to script exception.\n"}},
        // A scene's own "OnDelete" asking to draw it or push a cursor to it
        // is refused; the handler and the session go on.
        {"dying_scene.ngp", "2", {}, 0, 0,
         {"[!] Cannot call 'SceneRenderUI' while the scene is being deleted.\n", "[S] scene deleted\n",
          "[S] scene unloaded\n", "[H] Closing session.\n"}},
        {"dying_interface.ngp", "2", {}, 0, 0,
         {"[!] Cannot call 'UISetCursorState' while the scene is being deleted.\n", "[S] interface deleted\n",
          "[S] interface unloaded\n", "[H] Closing session.\n"}},
    };
    int index = 0;
    for (const HostileCase& c : cases)
    {
        const std::string name = "hostile" + std::to_string(index++);
        const std::string input = c.input;
        std::vector<std::string> args = {input, "-f", kHostile, "-CC", kCoreFolder, "-r", "none", "-m", "none"};
        if (input.size() > 4 && input.compare(input.size() - 4, 4, ".ngp") == 0)
            args.push_back("-P");
        args = Headless(args, name, c.seconds);
        const std::filesystem::path logPath = TestFolder() / (name + ".log");
        std::filesystem::remove(logPath);
        ViewerProcessRun run =
            RunViewerProcess(args, {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}},
                             TestFolder() / (name + ".out"), 120, c.signals, logPath);
        const std::string log = ReadFile(logPath);
        ASSERT_TRUE(run.finished) << input << "\n" << log;
        EXPECT_EQ(run.exitCode, c.exitCode) << input << "\n" << log;
        EXPECT_EQ(run.signal, c.signal) << input;
        ExpectInOrder(log, c.lines);
        if (!c.signals.empty())
        {
            EXPECT_LT(run.seconds - run.lastSignalAt, kAfterSignal) << input;
        }
        else if (input.rfind("loop", 0) == 0)
        {
            EXPECT_LT(run.seconds, kLoopRun) << input;
        }
        // No sanitizer report, under the asan preset.
        EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << input << "\n" << run.output;
        EXPECT_EQ(run.output.find("runtime error:"), std::string::npos) << input << "\n" << run.output;
        EXPECT_EQ(run.output.find("ERROR: LeakSanitizer"), std::string::npos) << input << "\n" << run.output;
    }
}
