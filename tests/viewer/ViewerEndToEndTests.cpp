/*
 * Runs the whole viewer through RunViewer, most often with a Headless argument list and a run
 * name, and checks the exit code, the console text and the log it leaves. The cases follow a run
 * from start to end: a bad command line, the memory report, config display settings, sessions that
 * cannot open, included scripts, the OpenAL mixer, the OpenGL renderer, the profiler overlay and a
 * scene session. Several checks need lines to appear in order, so each search starts at the
 * position of the last match. CoreWithShaders prepares a copied core folder that two renderer
 * tests share.
 */
#include <gtest/gtest.h>

#include "ViewerFakes.h"
#include "ViewerRun.h"
#include "core/nArray.h"
#include "core/nMatrix4.h"
#include "core/nSharedPtr.h"

using namespace zztest;

TEST(ViewerEndToEnd, UnknownOptionEndsWithCode1AfterTheReports)
{
    // The option error ends the run with code 1 before any session or display line is logged; only
    // the error line reaches the log.
    RunResult run = RunViewer(Headless({"scene.nms", "-r", "none", "-bogus"}, "unknown"), "unknown");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    // The reports went to the console before the log file was chosen.
    EXPECT_NE(run.stdoutText.find("Platform memory layout:\n"), std::string::npos);
    EXPECT_NE(run.stdoutText.find("Core memory layout:\n"), std::string::npos);
    EXPECT_EQ(run.log, "[!] Unknown command line parameter '-bogus'\n");
    EXPECT_EQ(run.stdoutText.find("Session"), std::string::npos);
    EXPECT_EQ(run.stdoutText.find("Display:"), std::string::npos);
}

TEST(ViewerEndToEnd, MemoryReportShowsThisBuildsSizes)
{
    // This run passes its options directly rather than through Headless.
    RunResult run = RunViewer({"scene.nms", "-r", "none", "-m", "none", "-no_log_popup", "-time_live", "1"}, "report");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // Expected sizes come from this test's own build, so the report must match the layout the
    // compiler produced here.
    const std::string lines[] = {
        "Platform memory layout:\n\n",
        "    sizeof(void *) = " + std::to_string(sizeof(void*)) + "\n",
        "    sizeof(nSharedPtr<int>) = " + std::to_string(sizeof(nSharedPtr<int>)) + "\n",
        "    sizeof(nArray<int>) = " + std::to_string(sizeof(nArray<int>)) + "\n\n",
        "Core memory layout:\n\n",
        "    sizeof(nMatrix4) = " + std::to_string(sizeof(nMatrix4)) + "\n",
        "Compiled with 6 logical texture stage(s), 3 UV set(s).\n\n",
    };
    // Each search starts at the last match, so the lines must appear in this order; a missing line
    // leaves the position unchanged, so later lines are still checked.
    size_t at = 0;
    for (const std::string& line : lines)
    {
        size_t found = run.stdoutText.find(line, at);
        EXPECT_NE(found, std::string::npos) << line;
        if (found != std::string::npos)
            at = found;
    }
}

TEST(ViewerEndToEnd, MissingConfigFileKeepsTheBuiltInDisplay)
{
    // A missing config file is not an error: the run ends with 0 and keeps 1280x720 windowed.
    RunResult run = RunViewer(Headless({"scene.nms", "-r", "none", "-m", "none", "-C", "no_such_engine.cfg"}, "config"),
                        "config");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.log.find("Display: 1280x720, windowed.\n"), std::string::npos) << run.log;
}

TEST(ViewerEndToEnd, ConfigFileSetsTheDisplay)
{
    std::filesystem::path cfg = TestFolder() / "e2e.cfg";
    // Width 640 is taken and Height 0 is rejected, so the display reads 640x720.
    WriteFile(cfg, "<Version=1.0>\n<Width=640>\n<Height=0>\n");
    RunResult run = RunViewer(
        Headless({"scene.nms", "-r", "none", "-m", "none", "-fallback_disk_fs", "-C", cfg.string()}, "config2"),
        "config2");
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.log.find("[*] Height: invalid value '0', keeping 720.\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Display: 640x720, windowed.\n"), std::string::npos) << run.log;
}

// Until projects exist no session can open: the run ends cleanly.
TEST(ViewerEndToEnd, SessionThatCannotOpenEndsCleanly)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* lastLine;
    };
    std::filesystem::path core = TestFolder() / "core";
    // Without -CC the core is not mounted and the run stops there; with it, the run gets as far as
    // opening the scene file.
    const std::vector<Case> cases = {
        {{"scene.nms", "-r", "none", "-m", "none"}, "[!] @core is not properly mounted.\n"},
        // The project opens; the scene file is not there.
        {{"scene.nms", "-r", "none", "-m", "none", "-CC", core.string()}, "[*] Failed to open 'scene.nms'.\n"},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Each run gets its own name so the runs' outputs do not mix.
        std::string name = "session" + std::to_string(i++);
        RunResult run = RunViewer(Headless(c.args, name), name);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(LastLine(run.log), c.lastLine) << run.log;
        EXPECT_EQ(run.log.find("[H] Session running."), std::string::npos);
    }
}

// The session's script VM runs the core script, the definitions and the
// includes; what the scripts print or fail with reaches the log, and the
// headless run still ends with code 0.
TEST(ViewerEndToEnd, IncludedScriptsPrintAndFailIntoTheLog)
{
    const std::filesystem::path core = TestFolder() / "core";
    const std::filesystem::path badCore = TestFolder() / "badcore";
    // This core has a nad.nut that throws, so the core script fails before any include runs.
    WriteFile(badCore / "noise.tga", "not really a picture");
    WriteFile(badCore / "script" / "nad.nut", "throw \"core broke\";\n");
    const std::filesystem::path prints = TestFolder() / "prints.nut";
    const std::filesystem::path broken = TestFolder() / "broken.nut";
    const std::filesystem::path throws = TestFolder() / "throws.nut";
    // greeting and count come from -Ds and -Di; with count 41 the script prints "hello world 42".
    WriteFile(prints, "print(\"hello \" + greeting + \" \" + (count + 1));\n");
    WriteFile(broken, "// fine\nlocal x = ;\n");
    WriteFile(throws, "function f() { throw \"include threw\"; }\nf();\n");
    struct Case
    {
        std::filesystem::path core;
        std::vector<std::string> extra;
        std::vector<std::string> expected;
        const char* lastLine;
        // A failed include ends the set-up: nothing after it runs.
        std::vector<std::string> absent = {};
    };
    const std::vector<Case> cases = {
        {core,
         {"-Ds", "greeting", "world", "-Di", "count", "41", "-I", prints.string()},
         {"[S] hello world 42\n"},
         "[*] Failed to open 'scene.nms'.\n"},
        {core,
         {"-I", prints.string(), "-Ds", "greeting", "x", "-Di", "count", "0", "-I", broken.string(), "-I", throws.string()},
         {"[S] hello x 1\n", "[!] Script compiler error in '" + broken.string() + "' line 2: expression expected\n"},
         nullptr,
         {"include threw", "Session type:"}},
        {core,
         {"-I", throws.string()},
         {"[!] Squirrel Compiler Error: 'Script runtime exception:\n", "include threw"},
         nullptr},
        {badCore, {}, {}, "[!] Core script '@core/script/nad.nut' could not be run.\n"},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.extra));
        // Shared base arguments; each case appends its own, and c.core picks the good or the
        // failing core.
        std::vector<std::string> args = {"scene.nms", "-r", "none", "-m", "none", "-fallback_disk_fs", "-CC", c.core.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const std::string name = "scripts" + std::to_string(i++);
        RunResult run = RunViewer(Headless(args, name), name);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        for (const std::string& line : c.expected)
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
        for (const std::string& line : c.absent)
            EXPECT_EQ(run.log.find(line), std::string::npos) << line << "\n" << run.log;
        if (c.lastLine)
        {
            EXPECT_EQ(LastLine(run.log), c.lastLine) << run.log;
        }
        EXPECT_EQ(run.log.find("[H] Session running."), std::string::npos);
    }
}

// "-m al" opens the OpenAL worker and closes it at the end; without any
// backend the session goes on with the null mixer.
TEST(ViewerEndToEnd, OpenALMixerOpensAndClosesOrGivesWayToTheNullMixer)
{
    struct Case
    {
        const char* drivers;
        std::vector<std::string> lines;
    };
    std::filesystem::path core = TestFolder() / "core";
    const std::vector<Case> cases = {
        {"null", {"[H] OpenAL ready on device 'OpenAL Soft'.\n", "AlThread::Close()\n"}},
        {"no-such-backend", {"[!] OpenAL intialization failed.\n", "[*] No audio device, using mixer 'none'.\n"}},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.drivers);
        std::string name = "mixer" + std::to_string(i++);
        // ALSOFT_DRIVERS picks the backend for OpenAL Soft: "null" yields a device, an unknown
        // name makes set-up fail; it is unset right after the run so the next case starts clean.
        setenv("ALSOFT_DRIVERS", c.drivers, 1);
        RunResult run = RunViewer(Headless({"scene.nms", "-r", "none", "-m", "al", "-CC", core.string()}, name), name);
        unsetenv("ALSOFT_DRIVERS");
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        size_t at = 0;
        for (const std::string& line : c.lines)
        {
            const size_t found = run.log.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << run.log;
            if (found != std::string::npos)
                at = found;
        }
    }
}

// The engine's own core content with the two files the session start
// looks for, so the OpenGL renderer can set itself up.
std::filesystem::path CoreWithShaders()
{
    std::filesystem::path core = TestFolder() / "core_gl";
    // Removing the folder first lets the recursive copy start from an empty target on every call.
    std::filesystem::remove_all(core);
    std::filesystem::copy(ZZ_SOURCE_DIR "/content/core", core, std::filesystem::copy_options::recursive);
    // A placeholder noise picture and an empty core script complete the core so the run can reach
    // the scene.
    WriteFile(core / "noise.tga", "not really a picture");
    WriteFile(core / "script" / "nad.nut", "");
    return core;
}

TEST(ViewerEndToEnd, TheDefaultRendererOpensAndClosesItsOutput)
{
    const std::string core = CoreWithShaders().string();
    // No -r is given, so the default renderer is used; the log must show an EGL window and a 4.5
    // context.
    RunResult run = RunViewer(Headless({"scene.nms", "-m", "none", "-CC", core}, "egl"), "egl");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.log.find("[V] EGL new output window to handle: "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[V] OpenGL context version 4.5.\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[H] GPU-based (EGL) on adapter "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[*] Failed to open 'scene.nms'.\n"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("is not available in this build"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("[H] Session running."), std::string::npos);
}

// The profiler overlay over the demo project on the OpenGL renderer: the
// three fonts the build rasterised load, and nothing is reported.
TEST(ViewerEndToEnd, TheProfilerOverlayDrawsInTheGeneratedFonts)
{
    // The build's own core folder and demo: the source content with what the
    // build generates (fonts, noise, sounds).
    RunResult run = RunViewer(Headless({"demo.ngp", "-P", "-f", ZZ_BIN_DIR "/../demo", "-CC", ZZ_BIN_DIR "/../core",
                                        "-C", "engine.cfg", "-r", "egl", "-m", "none", "-enable_profiler"},
                                       "profiler"),
                              "profiler");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    for (const char* font : {"profiler_base", "profiler_bold", "fps"})
        EXPECT_NE(run.log.find(std::string("[H] Create render texture '@core/fonts/") + font + "_00.tga'.\n"),
                  std::string::npos)
            << font << "\n" << run.log;
    EXPECT_NE(run.log.find("[H] Session running.\n"), std::string::npos) << run.log;
    // No log line may be an error, and no warning line may mention a font.
    for (const std::string& line : Lines(run.log))
        EXPECT_TRUE(line.rfind("[!]", 0) != 0 && (line.rfind("[*]", 0) != 0 || line.find("font") == std::string::npos))
            << line;
}

TEST(ViewerEndToEnd, AVideoDriverWithoutOpenGLFailsTheOpen)
{
    const std::string core = CoreWithShaders().string();
    // The third argument "dummy" is passed to RunViewer for this run; the log must show that the
    // window was not created and that no OpenGL context came up.
    RunResult run = RunViewer(Headless({"scene.nms", "-m", "none", "-CC", core}, "nogl"), "nogl", "dummy");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.log.find("[!] Could not create output window: "), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("[V] OpenGL context version"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("[H] Session running."), std::string::npos);
}


// A scene session loads the file, prepares the scene in the editor's order,
// runs its frames and closes.
TEST(ViewerEndToEnd, SceneSessionsLoadSetUpAndRun)
{
    const std::string core = (TestFolder() / "core").string();
    const std::string data = ZZ_TEST_DATA_DIR "/scene";
    RunResult run = RunViewer(Headless({"all_kinds.nms", "-f", data, "-r", "none", "-m", "none", "-CC", core}, "kinds"),
                              "kinds");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // The session type, loading, render setup, setup, reset, running and closing must appear in
    // this order.
    ExpectInOrder(run.log, {"Session type: 1\n", "Done loading scene in ", "Scene 'all_kinds.nms' render setup...\n",
                            "[H] Setup scene 'all_kinds.nms'.\n", "[H] Reset scene 'all_kinds.nms'.\n",
                            "[H] Session running.\n", "[H] Closing session.\n"});
    // A scene session reads no project file.
    EXPECT_EQ(run.log.find("Could not parse environment"), std::string::npos) << run.log;
}
