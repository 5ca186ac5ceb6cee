/*
 * Tests the desktop viewer's window-facing behaviour: the quit watchdog, Escape and Pause handling
 * in PumpMessages, log and script pop-ups, choosing a renderer and a mixer by id, and safe mode
 * over a config file. Most tests build a Desktop fixture, which wires a TestViewer to fake
 * subsystems and a fake key state. They then set the key state or the settings, call one viewer
 * method, and check its result, the pop-up fake's record or the captured log. Key focus and
 * pressed scancodes must be set before PumpMessages runs, because that call reads them.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ViewerFakes.h"
#include "audio/nNullMixer.h"
#include "core/QuitDue.h"
#include "platform/Platform.h"
#include "viewer/QuitWatchdog.h"
#include "video/nResourceFactories.h"
#include "viewer/ViewerEventHookTable.h"

using namespace zztest;

namespace {

// One viewer per test case on fake parts; members are built in declaration order, so parts exists
// before the constructor body hands it to TestViewer.
struct Desktop
{
    Desktop()
    {
        keys = new FakeKeys();
        viewer = new TestViewer(parts, keys);
        // Pop-ups start on, so a pop-up test sees output until it switches them off itself.
        viewer->showLogPopups = true;
    }
    // The viewer is deleted in the destructor body, which runs before any member is destroyed, so
    // the log and the fake parts still exist while the viewer tears down.
    ~Desktop() { delete viewer; }
    // A running session's project, on a renderer with a window.
    void StartProject()
    {
        viewer->renderer = parts.NewEGLRenderer();
        viewer->session.project.reset(parts.NewProject(nullptr, nullptr));
    }

    CapturedLog log;
    FakeSubsystems parts;
    FakeKeys* keys;
    TestViewer* viewer;
};

} // namespace

// Escape ends the session only while the viewer's own window has the focus.
// The watchdog publishes a due quit (a stop asked, the time limit passed)
// for long native work to read, and withdraws it when the quit is off or
// the watchdog ends. Its thread looks ten times a second: the waits below
// are generous bounds, not speed goals.
TEST(ViewerDesktop, TheWatchdogPublishesADueQuit)
{
    // Static so that the captureless predicate handed to the watchdog can read it; it is reset at
    // the end so that later tests start with no stop asked.
    static std::atomic<bool> stopAsked{false};
    // Polls the shared flag every 10 ms until it reaches the wanted state or 30 seconds pass, and
    // reports whether it got there, so a hang becomes a failed expectation.
    const auto waitFor = [](bool due) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Bv::QuitDue::IsSet() != due && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Bv::QuitDue::IsSet() == due;
    };
    struct Case
    {
        const char* name;
        bool stop;
        // A value of -1 puts the deadline one tick in the past, so it is already due when set.
        int64_t deadline; // ticks from now; 0 for none
    };
    // The two cases reach the same flag by different causes: the stop predicate, or a passed
    // deadline.
    const Case cases[] = {{"stop asked", true, 0}, {"time limit passed", false, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        stopAsked = false;
        {
            // The watchdog lives only in this block, so the check after the block shows that
            // ending it withdraws the flag while its cause is still active.
            Bv::QuitWatchdog watchdog([] { return stopAsked.load(); });
            EXPECT_FALSE(Bv::QuitDue::IsSet());
            stopAsked = c.stop;
            if (c.deadline != 0)
                watchdog.SetDeadline(Bv::Platform::Get()->GetTicks() + c.deadline);
            EXPECT_TRUE(waitFor(true));
            stopAsked = false;
            // A deadline of 0 clears the time limit; with the stop also cleared the flag must
            // drop.
            watchdog.SetDeadline(0);
            EXPECT_TRUE(waitFor(false));
            // Arming the same cause again shows that a withdrawn quit can be published a second
            // time by the same watchdog.
            stopAsked = c.stop;
            if (c.deadline != 0)
                watchdog.SetDeadline(Bv::Platform::Get()->GetTicks() + c.deadline);
            EXPECT_TRUE(waitFor(true));
        }
        EXPECT_FALSE(Bv::QuitDue::IsSet());
    }
    stopAsked = false;
}

TEST(ViewerDesktop, EscapeNeedsOurFocus)
{
    struct Case
    {
        // window means a renderer exists, ignore maps to settings.ignoreEscape, and keepRunning is
        // the expected result of PumpMessages.
        bool window, focus, escape, ignore, keepRunning;
    };
    // Only the first row quits: window, focus and Escape together, not ignored; dropping any one
    // of these, or setting ignore, keeps the viewer running.
    const Case cases[] = {
        {true, true, true, false, false},  {true, false, true, false, true}, {false, true, true, false, true},
        {true, true, true, true, true},    {true, true, false, false, true},
    };
    for (const Case& c : cases)
    {
        // The four flags print as digits, for example "1101" for the ignored-Escape row.
        SCOPED_TRACE(::testing::Message() << c.window << c.focus << c.escape << c.ignore);
        Desktop d;
        if (c.window)
            d.viewer->renderer = d.parts.NewEGLRenderer();
        d.keys->focus = c.focus;
        if (c.escape)
            d.keys->down.push_back(SDL_SCANCODE_ESCAPE);
        d.viewer->settings.ignoreEscape = c.ignore;
        EXPECT_EQ(d.viewer->PumpMessages(), c.keepRunning);
    }
}

// Pause toggles once per press and gives back the scale the clock had.
TEST(ViewerDesktop, PauseTogglesOnThePressEdge)
{
    Desktop d;
    d.StartProject();
    d.keys->focus = true;
    Bv::Clock& clock = d.viewer->session.project->GetClock();
    // A scale other than 1 shows that unpausing restores the earlier value rather than a default.
    clock.SetScale(0.5f);
    struct Step
    {
        bool down;
        float scale;
    };
    // Holding the key for several pumps pauses once (scale 0) and releasing changes nothing; the
    // next press restores 0.5, and a press after another release pauses again.
    const Step steps[] = {{true, 0.0f}, {true, 0.0f}, {true, 0.0f}, {false, 0.0f},
                          {true, 0.5f}, {true, 0.5f}, {false, 0.5f}, {true, 0.0f}};
    for (const Step& step : steps)
    {
        // The pressed list is rebuilt on each step, so every step states the whole key state.
        d.keys->down.clear();
        if (step.down)
            d.keys->down.push_back(SDL_SCANCODE_PAUSE);
        d.viewer->PumpMessages();
        EXPECT_FLOAT_EQ(clock.GetScale(), step.scale);
    }
}

TEST(ViewerDesktop, PauseWithoutProjectChangesNothing)
{
    Desktop d;
    d.viewer->renderer = d.parts.NewEGLRenderer();
    d.keys->focus = true;
    d.keys->down.push_back(SDL_SCANCODE_PAUSE);
    // With no project there is no clock to pause, and Pause alone does not end the run.
    EXPECT_TRUE(d.viewer->PumpMessages());
}

TEST(ViewerDesktop, PopupsFollowTheSwitchAndType)
{
    FakePopups popups;
    Desktop d;
    d.viewer->ShowLogPopup(Bv::LogPopupSink::TypeWarning, "careful");
    d.viewer->ShowLogPopup(Bv::LogPopupSink::TypeError, "broken");
    d.viewer->ShowLogPopup(Bv::LogPopupSink::Type(7), "note");
    d.viewer->showLogPopups = false;
    d.viewer->ShowLogPopup(Bv::LogPopupSink::TypeError, "hidden");
    // Each entry is type number, label and text; the unknown type 7 keeps its number but is
    // labelled Info, and the message sent after pop-ups were switched off is not recorded.
    std::vector<std::string> expected = {"1|Warning|careful", "2|Error|broken", "7|Info|note"};
    EXPECT_EQ(popups.shown, expected);
}

TEST(ViewerDesktop, ScriptHooksBecomePopups)
{
    FakePopups popups;
    Desktop d;
    FakeVM* vm = new FakeVM(d.parts.counters, true, true);
    d.viewer->session.scriptVM = vm;
    // Frames are listed innermost first, and the runtime message below shows them in that order.
    vm->stack = {{"main.nut", "inner", 12}, {"main.nut", "outer", 30}};
    // The hook table turns script VM events into pop-ups and log lines for this viewer.
    Bv::ViewerEventHookTable hooks(d.viewer);
    hooks.OnRuntimeException("index out of range");
    hooks.OnCompilerError("missing ;", "a.nut", 3);
    hooks.OnVMKilled("killed by script");
    const std::string runtime = "Script runtime exception:\n\nindex out of range\n\nCallstack:\n\n"
                                "    - inner() (line 12) in \"main.nut\"\n"
                                "    - outer() (line 30) in \"main.nut\"\n";
    ASSERT_EQ(popups.shown.size(), 3u);
    // Runtime and compiler errors show as type 0, Info; a killed VM shows as type 1, Warning.
    EXPECT_EQ(popups.shown[0], "0|Info|" + runtime);
    EXPECT_EQ(popups.shown[1], "0|Info|Script compiler error.\n\nSource: a.nut\nLine: 3\n\nmissing ;");
    EXPECT_EQ(popups.shown[2], "1|Warning|The script VM was killed:\n\nkilled by script");
    // The runtime exception text is also written to the log inside this error line.
    EXPECT_NE(d.log.All().find("[!] Squirrel Compiler Error: '" + runtime + "'\n"), std::string::npos);

    // With pop-ups off the exception still reaches the log.
    popups.shown.clear();
    d.viewer->showLogPopups = false;
    hooks.OnRuntimeException("again");
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_NE(d.log.All().find("[!] Squirrel Compiler Error: 'Script runtime exception:\n\nagain"), std::string::npos);
}

TEST(ViewerDesktop, RendererAndMixerIds)
{
    struct Case
    {
        const char* renderer;
        const char* mixer;
        bool rendererOk;
        bool mixerOk;
        const char* line;
    };
    // "list" logs the available ids and reports failure; an id starting with "@" names a plug-in
    // to load; unknown ids and unavailable mixers log why and fail.
    const Case cases[] = {
        {"none", "none", true, true, nullptr},
        {"egl", "none", true, true, nullptr},
        {"list", "none", false, true, "'egl'\t\t\t\t: OpenGL based hardware renderer.\n"},
        {"none", "list", true, false, "'al'\t\t\t\t: OpenAL based hardware mixer.\n"},
        {"gl2", "none", false, true, "[!] Unknown renderer id 'gl2' ('list' shows the available ones).\n"},
        {"@no_such_plugin.so", "none", false, true, "[!]     Renderer plugin failed.\n"},
        {"none", "al", true, false, "[!] Mixer 'al' is not available in this build.\n"},
        {"none", "file", true, false, "[!] Unknown mixer id 'file' ('list' shows the available ones).\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.renderer) + " " + c.mixer);
        Desktop d;
        d.viewer->settings.rendererId = c.renderer;
        d.viewer->settings.mixerId = c.mixer;
        // Factories are provided so a successful renderer can register its factory, checked below.
        d.viewer->factories = new nResourceFactories();
        EXPECT_EQ(d.viewer->CreateRenderer(), c.rendererOk);
        EXPECT_EQ(d.viewer->CreateMixer(), c.mixerOk);
        EXPECT_EQ(d.viewer->renderer != nullptr, c.rendererOk);
        if (c.rendererOk)
        {
            EXPECT_NE(d.viewer->factories->GetRendererFactory(), nullptr);
        }
        if (c.line)
        {
            EXPECT_TRUE(d.log.HasLine(c.line)) << d.log.All();
        }
        if (std::string(c.mixer) == "none")
        {
            // Mixer "none" is expected to leave an nNullMixer in place.
            EXPECT_NE(dynamic_cast<nNullMixer*>(d.viewer->mixer.Get()), nullptr);
        }
    }
    {
        // The plug-in path is logged as given.
        Desktop d;
        d.viewer->settings.rendererId = "@plugins/r.so";
        EXPECT_FALSE(d.viewer->CreateRenderer());
        EXPECT_TRUE(d.log.HasLine("Loading renderer plugin '@plugins/r.so'...\n"));
    }
}

TEST(ViewerDesktop, SafeModeSwitchesShadersOffAfterTheConfig)
{
    std::filesystem::path cfg = TestFolder() / "safe.cfg";
    // The config turns shaders on and names a technique; safe mode must win over the file while
    // the rest of the file still loads.
    WriteFile(cfg, "<Version=1.0>\n<Shader=\n\t<Enable=True>\n>\n<Technique=\"Forward\">\n");
    struct Case
    {
        bool safe;
        bool shaders;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}})
    {
        Desktop d;
        d.viewer->settings.rendererId = "egl";
        d.viewer->settings.mixerId = "none";
        d.viewer->settings.configPath = cfg.c_str();
        d.viewer->settings.safeMode = c.safe;
        ASSERT_TRUE(d.viewer->Open()) << d.log.All();
        nRegistry& registry = d.viewer->renderer->GetRegistry();
        // The default passed is true, so a false read proves the key was set to false, not merely
        // missing.
        EXPECT_EQ(registry.GetBool("Shader:Enable", true), c.shaders);
        EXPECT_NE(registry.GetTag("Technique"), nullptr);
        auto* recorder = static_cast<nRecordingRenderer*>(d.viewer->renderer.Get());
        std::vector<std::string> calls = recorder->GetCalls();
        ASSERT_GE(calls.size(), 2u);
        // rfind at position 0 checks for a prefix: the first renderer call opens at 1280x720 with
        // 32 bpp, and the second is the full setup.
        EXPECT_EQ(calls[0].rfind("Open 1280x720 bpp=32", 0), 0u) << calls[0];
        EXPECT_EQ(calls[1], "Setup full");
    }
}
