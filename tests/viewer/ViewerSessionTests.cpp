/*
 * Drives DesktopViewer's state machine one Step at a time on FakeSubsystems, checking the returned
 * state, log lines and Counters after each step. Session writes a scene or project file to the
 * test folder and configures the viewer for it. Local runs go from opening to running and then,
 * after the close, to quitting. Remote runs wait for a controller, run sessions the controller
 * requests, and fall back to waiting. The tests cover start failures, the per-frame close checks,
 * repeated remote sessions, editor-link failures, data-source mounting, embedded files, raytraced
 * frame files, the frame-rate counter and the order of the profiler overlay. Stop requests are
 * static on DesktopViewer, so each test that sets one clears it again.
 */
#include <gtest/gtest.h>

#include "ViewerFakes.h"
#include "platform/Platform.h"
#include "platform/io/FileSystem.h"

using namespace zztest;

namespace {

using State = Bv::ViewerBase::State;

// A viewer set up for a local or remote session on the fakes, with a scene
// file on disk.
struct Session
{
    explicit Session(bool remote = false, bool project = false)
    {
        // A project session gets a ".ngp" file with an Environment root; a scene session gets a
        // ".nms" file with a Scene root.
        scenePath = (TestFolder() / (project ? "game.ngp" : "level.nms")).string();
        WriteFile(scenePath, project ? "<Version=1.0>\n<Environment=\n\t<Name=\"demo\">\n>\n"
                                     : "<Version=1.0>\n<Scene=\n\t<Items>\n>\n");
        // "egl" makes the viewer call NewEGLRenderer, which yields a TrackedRenderer; mixer "none"
        // keeps OpenAL out of the run.
        viewer.settings.rendererId = "egl";
        viewer.settings.mixerId = "none";
        // inputPath points into scenePath's buffer, so scenePath must not be reassigned while the
        // viewer runs.
        viewer.settings.inputPath = scenePath.c_str();
        viewer.settings.sessionType = project ? Bv::ViewerSettings::SessionProject : Bv::ViewerSettings::SessionScene;
        viewer.settings.remoteMode = remote;
        viewer.showLogPopups = false;
    }
    State Step() { return viewer.Step(); }
    // A remote viewer with a controller that has started a scene session;
    // true once it runs.
    bool RunRemoteScene()
    {
        // First step: the editor link starts and the viewer waits. Second step, with a controller:
        // it is connected. Third step, after a request with a Scene root in the scene input: the
        // session runs.
        Step();
        parts.monitor->controller = true;
        Step();
        viewer.sceneInput.AddRoot("Scene");
        viewer.RequestSession();
        return Step() == State::StateRunning;
    }
    // Steps until the state is reached or the limit runs out.
    bool StepUntil(int32_t state, int limit = 20)
    {
        // Returns true on the first Step that yields state; after limit steps without it, returns
        // false.
        for (int i = 0; i < limit; ++i)
            if (Step() == state)
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so viewer goes before the parts it points to, and
    // log is set up before anything else.
    CapturedLog log;
    FakeSubsystems parts;
    TestViewer viewer{parts};
    std::string scenePath;
};

} // namespace

TEST(ViewerStateMachine, LocalSessionRunsAndClosesOnQuitFlag)
{
    Session s;
    EXPECT_EQ(s.Step(), State::StateOpenSession);
    EXPECT_EQ(s.Step(), State::StateRunning);
    EXPECT_TRUE(s.log.HasLine("[H] Session running.\n"));
    EXPECT_TRUE(s.log.HasLine("Session type: 1\n"));
    ASSERT_NE(s.viewer.session.scene, nullptr);
    // The Step that enters Running runs no frame; only this third Step does, so frames is 1.
    EXPECT_EQ(s.Step(), State::StateRunning);
    EXPECT_EQ(s.parts.counters.frames, 1);
    s.viewer.session.scene->SetFlags(nScene::FlagEndRequested);
    EXPECT_EQ(s.Step(), State::StateCloseSession);
    EXPECT_EQ(s.log.CountLines("[H] Closing session.\n"), 1);
    EXPECT_EQ(s.Step(), State::StateQuit);
    // Quit is final: further Steps stay there.
    EXPECT_EQ(s.Step(), State::StateQuit);
    EXPECT_EQ(s.viewer.GetExitCode(), 0);
    // Everything of the session and the output is gone.
    EXPECT_EQ(s.parts.counters.scenesLive, 0);
    EXPECT_EQ(s.parts.counters.projectsLive, 0);
    EXPECT_EQ(s.parts.counters.vmsLive, 0);
    EXPECT_EQ(s.parts.counters.renderersLive, 0);
    // The VM was closed exactly once, even though the session close and the quit both follow it.
    EXPECT_EQ(s.parts.counters.vmClosed, 1);
}

TEST(ViewerStateMachine, FailedOpenOrStartEndsALocalRun)
{
    struct Case
    {
        const char* name;
        void (*setup)(Session&);
        const char* line;
    };
    // Each case breaks one input. "include fails" relies on FakeVM failing any path containing
    // "bad". "project input is a scene" relies on FakeProject accepting only an Environment root.
    // A null line means only the states and the clean-up are checked.
    const Case cases[] = {
        {"no script runtime", [](Session& s) { s.parts.haveVM = false; },
         "[!] Failed to create script VM: no script runtime in this build.\n"},
        {"vm open fails", [](Session& s) { s.parts.vmOpenOk = false; }, nullptr},
        {"core script fails", [](Session& s) { s.parts.coreScriptOk = false; }, nullptr},
        {"include fails", [](Session& s) { s.viewer.settings.includes.InsertAfter("bad.nut", nullptr); }, nullptr},
        {"project open fails", [](Session& s) { s.parts.projectOpenOk = false; }, nullptr},
        {"no scene", [](Session& s) { s.parts.haveScene = false; }, "[!] Failed to create scene object.\n"},
        {"unknown renderer", [](Session& s) { s.viewer.settings.rendererId = "gl2"; },
         "[!] Unknown renderer id 'gl2' ('list' shows the available ones).\n"},
        {"renderer list", [](Session& s) { s.viewer.settings.rendererId = "list"; }, "'none'\t\t\t\t: No video output.\n"},
        {"unknown mixer", [](Session& s) { s.viewer.settings.mixerId = "soft"; },
         "[!] Unknown mixer id 'soft' ('list' shows the available ones).\n"},
        {"no OpenAL mixer", [](Session& s) { s.viewer.settings.mixerId = "al"; },
         "[!] Mixer 'al' is not available in this build.\n"},
        {"missing scene file", [](Session& s) { s.viewer.settings.inputPath = (TestFolder() / "none.nms").c_str(); }, nullptr},
        {"project input is a scene", [](Session& s) { s.viewer.settings.sessionType = Bv::ViewerSettings::SessionProject; }, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Session s;
        c.setup(s);
        EXPECT_EQ(s.Step(), State::StateOpenSession);
        EXPECT_EQ(s.Step(), State::StateCloseSession);
        EXPECT_FALSE(s.log.HasLine("[H] Session running.\n"));
        if (c.line)
        {
            EXPECT_TRUE(s.log.HasLine(c.line)) << s.log.All();
        }
        EXPECT_EQ(s.Step(), State::StateQuit);
        // A failed local start still quits with code 0.
        EXPECT_EQ(s.viewer.GetExitCode(), 0);
        EXPECT_EQ(s.viewer.renderer, nullptr);
        EXPECT_EQ(s.parts.counters.renderersLive, 0);
        EXPECT_EQ(s.parts.counters.vmsLive, 0);
    }
}

TEST(ViewerStateMachine, ProjectSessionReadsTheEnvironment)
{
    Session s(false, true);
    EXPECT_TRUE(s.StepUntil(State::StateRunning));
    EXPECT_TRUE(s.log.HasLine("Session type: 2\n"));
    ASSERT_NE(s.parts.lastProject, nullptr);
    EXPECT_TRUE(s.parts.lastProject->openedAsProject);
    // A project session runs without a scene object of its own.
    EXPECT_EQ(s.viewer.session.scene, nullptr);
    // The project's quit flag ends the session just as the scene's end flag does.
    s.viewer.session.project->quitFlags |= nProject::QuitRequested;
    EXPECT_EQ(s.Step(), State::StateCloseSession);
}

TEST(ViewerStateMachine, ScriptSetupOrder)
{
    Session s;
    s.viewer.settings.includes.InsertAfter("one.nut", nullptr);
    auto* define = new nVariant();
    define->SetNamedInt("lives", 3);
    s.viewer.settings.defines.InsertAfter(define, nullptr);
    s.viewer.settings.bootstrapScript = "boot();";
    ASSERT_TRUE(s.StepUntil(State::StateRunning));
    // Order matters: the core script first, then each include, then the bootstrap text, which is
    // run as a buffer named "Bootstrap".
    std::vector<std::string> expected = {"@core/script/nad.nut", "one.nut", "Bootstrap:boot();"};
    EXPECT_EQ(s.parts.counters.executed, expected);
    // The define becomes a slot set on the VM rather than a file or buffer run.
    EXPECT_EQ(s.parts.counters.slots, std::vector<std::string>{"lives=3"});
    // A local session reports through the viewer's hook table.
    EXPECT_NE(s.parts.lastVM->GetEventHooks(), nullptr);
}

TEST(ViewerStateMachine, CloseChecksOfTheFrame)
{
    struct Case
    {
        const char* name;
        void (*act)(Session&);
        bool closes;
        const char* line;
    };
    // Each case changes one condition after the session runs, and a single Step decides.
    // ignoreMissing keeps missing resources from closing the session. A negative time to live
    // closes at once. The output-closed case goes through the platform handler, as a window close
    // would.
    const Case cases[] = {
        {"nothing", [](Session&) {}, false, nullptr},
        {"script exception", [](Session& s) { s.viewer.session.scriptVM->SetState(nScriptVM::StateException); }, true,
         "[!] Closing session due to script exception.\n"},
        {"vm killed", [](Session& s) { s.viewer.session.scriptVM->Kill("stop"); }, true, nullptr},
        {"missing resources", [](Session& s) { s.viewer.missingResources = true; }, true,
         "[!] Closing session due to missing resources.\n"},
        {"missing resources ignored",
         [](Session& s) {
             s.viewer.missingResources = true;
             s.viewer.settings.ignoreMissing = true;
         },
         false, nullptr},
        {"negative time to live", [](Session& s) { s.viewer.settings.timeToLive = -1; }, true, nullptr},
        // 300000 s x 10000 ticks overflows 32 bits; the session must go on.
        {"long time to live", [](Session& s) { s.viewer.settings.timeToLive = 300000; }, false, nullptr},
        {"output closed",
         [](Session&) { Bv::Platform::Get()->GetHandler()->OnOutputClosed(); }, true,
         "Renderer output closed, ending scene & project.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_TRUE(s.StepUntil(State::StateRunning));
        c.act(s);
        int32_t next = s.Step();
        EXPECT_EQ(next, c.closes ? State::StateCloseSession : State::StateRunning);
        EXPECT_EQ(s.log.HasLine("[H] Closing session.\n"), c.closes);
        if (c.line)
        {
            EXPECT_TRUE(s.log.HasLine(c.line)) << s.log.All();
        }
        // Closes with no expected reason line must not log any "[!] Closing session" reason
        // either.
        if (!c.line && c.closes)
        {
            EXPECT_FALSE(s.log.HasPrefix("[!] Closing session"));
        }
    }
}

TEST(ViewerStateMachine, StopRequestEndsTheRunningSession)
{
    Session s;
    ASSERT_TRUE(s.StepUntil(State::StateRunning));
    // The stop request is static, so it is cleared before the next Step. Otherwise it would also
    // act on the quit step and on later tests.
    Bv::DesktopViewer::RequestStop();
    EXPECT_EQ(s.Step(), State::StateCloseSession);
    Bv::DesktopViewer::ClearStopRequest();
    EXPECT_EQ(s.Step(), State::StateQuit);
}

TEST(ViewerStateMachine, RemoteSessionsComeAndGo)
{
    Session s(true);
    EXPECT_EQ(s.Step(), State::StateWaiting);
    EXPECT_TRUE(s.log.HasLine("[H] Waiting for controller connection...\n"));
    ASSERT_NE(s.parts.monitor, nullptr);
    // With no port set in the settings, the viewer asks for 999.
    EXPECT_EQ(s.parts.monitor->requestedPort, 999);
    EXPECT_EQ(s.Step(), State::StateWaiting);
    s.parts.monitor->controller = true;
    EXPECT_EQ(s.Step(), State::StateControllerConnected);
    EXPECT_TRUE(s.log.HasLine("[H] Controller connected.\n"));
    // A controller connected without a session: a stop request is ignored.
    Bv::DesktopViewer::RequestStop();
    // While only a controller is connected and no session runs, a stop request does not end the
    // run.
    EXPECT_EQ(s.Step(), State::StateControllerConnected);
    Bv::DesktopViewer::ClearStopRequest();

    s.viewer.sceneInput.AddRoot("Scene");
    s.viewer.RequestSession();
    EXPECT_EQ(s.Step(), State::StateRunning);
    // In remote mode the VM is handed to the editor link and the viewer's event hooks are not
    // installed, unlike a local session.
    EXPECT_EQ(s.parts.monitor->vm, s.viewer.session.scriptVM);
    EXPECT_EQ(s.parts.lastVM->GetEventHooks(), nullptr);

    // A second "StartSession" while running closes the first session before
    // opening the next one, telling the controller.
    FakeScene* first = s.parts.lastScene;
    s.viewer.RequestSession();
    // A request while running switches the state at once, before any Step, so the close runs on
    // the next Step.
    EXPECT_EQ(s.viewer.state, State::StateCloseSession);
    EXPECT_EQ(s.Step(), State::StateOpenSession);
    EXPECT_EQ(s.parts.monitor->endSessions, 1);
    EXPECT_EQ(s.parts.counters.scenesLive, 0);
    EXPECT_EQ(s.Step(), State::StateRunning);
    EXPECT_NE(s.parts.lastScene, nullptr);
    (void)first;
    // The first renderer was deleted with its session and one new renderer was made, so exactly
    // one is alive.
    EXPECT_EQ(s.parts.counters.renderersLive, 1);

    // Losing the controller closes without "<EndSession>", then waits.
    s.parts.monitor->controller = false;
    // Losing the controller closes the session, passes through ControllerConnected and only then
    // returns to waiting. No end message is sent, so endSessions stays 1.
    EXPECT_EQ(s.Step(), State::StateCloseSession);
    EXPECT_EQ(s.Step(), State::StateControllerConnected);
    EXPECT_EQ(s.parts.monitor->endSessions, 1);
    EXPECT_EQ(s.Step(), State::StateWaiting);
    EXPECT_TRUE(s.log.HasLine("[H] Controller lost, waiting for controller connection...\n"));
    Bv::DesktopViewer::RequestStop();
    // A stop request while waiting quits the run, with code 0.
    EXPECT_EQ(s.Step(), State::StateQuit);
    Bv::DesktopViewer::ClearStopRequest();
    EXPECT_EQ(s.viewer.GetExitCode(), 0);
}

// Editor commands handled inside a frame (a script held in the debugger)
// may ask for the close while the frame's own checks ask too: the session
// still closes once, with one line, and the next session says it again.
TEST(ViewerStateMachine, OneClosingLinePerSession)
{
    struct Case
    {
        const char* name;
        void (*inFrame)(Session&);
    };
    const Case cases[] = {
        {"new session requested", [](Session& s) { s.viewer.RequestSession(); }},
        {"new session requested twice", [](Session& s) {
             s.viewer.RequestSession();
             s.viewer.RequestSession();
         }},
        {"request and quit flag", [](Session& s) {
             s.viewer.RequestSession();
             s.viewer.session.scene->SetFlags(nScene::FlagEndRequested);
         }},
        {"request and controller lost", [](Session& s) {
             s.viewer.RequestSession();
             s.parts.monitor->controller = false;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Session s(true);
        ASSERT_TRUE(s.RunRemoteScene());
        bool done = false;
        // The done flag makes the in-frame action happen only in the first frame, so later frames
        // of the next session run untouched.
        s.parts.lastScene->onUpdate = [&s, &c, &done] {
            if (!done)
                c.inFrame(s);
            done = true;
        };
        EXPECT_EQ(s.Step(), State::StateCloseSession);
        EXPECT_EQ(s.log.CountLines("[H] Closing session.\n"), 1) << s.log.All();
        // Moves past CloseSession: to OpenSession if the controller stayed, otherwise towards
        // waiting.
        s.Step();
        // Only cases that keep the controller open the requested session; losing the controller
        // ends the case here.
        if (s.parts.monitor->controller)
        {
            // The requested session opens and closes with its own line.
            EXPECT_EQ(s.Step(), State::StateRunning);
            s.viewer.session.scene->SetFlags(nScene::FlagEndRequested);
            EXPECT_EQ(s.Step(), State::StateCloseSession);
            EXPECT_EQ(s.log.CountLines("[H] Closing session.\n"), 2) << s.log.All();
        }
    }
}

// A failed start in remote mode must not leave the window and context open
// until the next session.
TEST(ViewerStateMachine, FailedRemoteStartClosesTheOutput)
{
    Session s(true);
    // Set before the first Step so that every VM the factory makes fails to open.
    s.parts.vmOpenOk = false;
    s.Step();
    s.parts.monitor->controller = true;
    EXPECT_EQ(s.Step(), State::StateControllerConnected);
    s.viewer.RequestSession();
    // The failed start returns to ControllerConnected instead of closing to Quit. Renderer, mixer
    // and VM are all gone.
    EXPECT_EQ(s.Step(), State::StateControllerConnected);
    EXPECT_EQ(s.viewer.renderer, nullptr);
    EXPECT_EQ(s.viewer.mixer, nullptr);
    EXPECT_EQ(s.parts.counters.renderersLive, 0);
    EXPECT_EQ(s.parts.counters.vmsLive, 0);
    // The editor was told "Session Running": it hears the session is over.
    EXPECT_EQ(s.parts.monitor->endSessions, 1);
    // Without a controller there is nobody to tell.
    s.parts.monitor->controller = false;
    s.viewer.RequestSession();
    EXPECT_EQ(s.Step(), State::StateControllerConnected);
    // The second failed start sends no end message, so the count stays 1 and no renderer is left
    // alive.
    EXPECT_EQ(s.parts.monitor->endSessions, 1);
    EXPECT_EQ(s.parts.counters.renderersLive, 0);
}

TEST(ViewerStateMachine, MonitorThatCannotListenQuitsWithCode1)
{
    struct Case
    {
        bool haveMonitor;
        int32_t portOverride;
        const char* line;
    };
    const Case cases[] = {
        {true, 0, "[!] Monitor server failed to listen on port 999.\n"},
        // The line names the port the link really tried.
        {true, 40123, "[!] Monitor server failed to listen on port 40123.\n"},
        {false, 0, "[!] Remote mode is not available: no editor link in this build.\n"},
    };
    for (const Case& c : cases)
    {
        Session s(true);
        s.parts.haveMonitor = c.haveMonitor;
        s.parts.monitorPortOverride = c.portOverride;
        // Listening fails in every case; the first case shows the message using the requested port
        // 999 when there is no override.
        s.parts.listenOk = false;
        // The run quits on the very first Step, with exit code 1.
        EXPECT_EQ(s.Step(), State::StateQuit);
        EXPECT_TRUE(s.log.HasLine(c.line)) << s.log.All();
        EXPECT_EQ(s.viewer.GetExitCode(), 1);
    }
}

// Each session's data source is unmounted when it closes, so a second
// session does not leave a second driver behind.
TEST(ViewerStateMachine, DataSourceIsUnmountedWithTheSession)
{
    Bv::IO::FileSystem* files = Bv::Platform::Get()->GetFileSystem();
    // Roots are counted before the run, since other tests may have left roots mounted.
    uint32_t roots = files->GetRootCount();
    Session s(true);
    s.viewer.settings.dataSourceKind = Bv::ViewerSettings::DataSourceFolder;
    s.viewer.settings.basePath = TestFolder().c_str();
    s.Step();
    s.parts.monitor->controller = true;
    s.Step();
    s.viewer.sceneInput.AddRoot("Scene");
    // Two rounds show that each session mounts exactly one root and removes it at its close, so
    // nothing builds up.
    for (int session = 0; session < 2; ++session)
    {
        s.viewer.RequestSession();
        ASSERT_EQ(s.Step(), State::StateRunning);
        EXPECT_EQ(files->GetRootCount(), roots + 1);
        s.viewer.session.scene->SetFlags(nScene::FlagEndRequested);
        // This Step passes through CloseSession; the next one returns to ControllerConnected.
        s.Step();
        EXPECT_EQ(s.Step(), State::StateControllerConnected);
        EXPECT_EQ(files->GetRootCount(), roots);
    }
}

// A data source that is not there still lets the session start (the
// content may not need it) but is named, since every file read will miss.
TEST(ViewerStateMachine, MissingDataSourceIsNamed)
{
    struct Case
    {
        Bv::ViewerSettings::DataSource kind;
        std::string path;
        std::string line;
    };
    const std::string folder = (TestFolder() / "no-such-folder").string();
    const std::string pack = (TestFolder() / "no-such-pack.bva").string();
    // An existing folder logs nothing, a missing folder gets a "[*]" notice and a missing archive
    // gets a "[!]" line. All three still reach Running.
    const Case cases[] = {
        {Bv::ViewerSettings::DataSourceFolder, TestFolder().string(), ""},
        {Bv::ViewerSettings::DataSourceFolder, folder, "[*] Data source '" + folder + "' was not found.\n"},
        {Bv::ViewerSettings::DataSourceArchive, pack, "[!] Failed to connect filesystem to archive '" + pack + "'.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        Session s;
        s.viewer.settings.dataSourceKind = c.kind;
        s.viewer.settings.basePath = c.path.c_str();
        ASSERT_TRUE(s.StepUntil(State::StateRunning));
        if (c.line.empty())
        {
            EXPECT_FALSE(s.log.HasPrefix("[*] Data source")) << s.log.All();
        }
        else
        {
            EXPECT_TRUE(s.log.HasLine(c.line)) << s.log.All();
        }
    }
}

TEST(ViewerStateMachine, EmbeddedFilesGoWithTheSessionOutput)
{
    Bv::IO::FileSystem* files = Bv::Platform::Get()->GetFileSystem();
    Session s(true);
    ASSERT_TRUE(s.RunRemoteScene());
    // "@embedded/" is writable only while a session's output is open.
    Bv::IO::Handle* probe = files->Open("@embedded/probe.nml", Bv::IO::OpenWrite);
    ASSERT_NE(probe, nullptr) << "the running session has its embedded files";
    const char text[] = "<Version=1.0>\n";
    EXPECT_EQ(probe->Write(text, int32_t(sizeof(text) - 1)), int32_t(sizeof(text) - 1));
    delete probe;
    s.viewer.session.scene->SetFlags(nScene::FlagEndRequested);
    s.Step();
    EXPECT_EQ(s.Step(), State::StateControllerConnected);
    Bv::IO::Handle* left = files->Open("@embedded/probe.nml", Bv::IO::OpenRead);
    // After the close, the file written during the session can no longer be opened.
    EXPECT_EQ(left, nullptr) << "a closed output leaves no extracted file behind";
    delete left;
}

TEST(ViewerFrame, RaytracedFramesAreNumberedFiles)
{
    struct NameCase
    {
        const char* folder;
        int frame;
        const char* name;
    };
    // Frame numbers are padded to five digits but never cut short: 42 gives "00042" and 123456
    // stays "123456".
    const NameCase names[] = {
        {"out", 0, "out/out_00000.tga"},
        {"a/b", 42, "a/b/out_00042.tga"},
        {"x", 123456, "x/out_123456.tga"},
    };
    for (const NameCase& c : names)
        EXPECT_STREQ(Bv::RaytracedFrameWriter::GetFileName(c.folder, c.frame).GetText(), c.name);

    std::filesystem::path folder = TestFolder() / "frames";
    std::filesystem::create_directories(folder);
    Session s;
    s.viewer.settings.raytraceFolder = folder.c_str();
    s.viewer.settings.raytraceWidth = 32;
    ASSERT_TRUE(s.StepUntil(State::StateRunning));
    // StepUntil stops on the Step that enters Running, which renders nothing. These two Steps
    // render frames 0 and 1 at width 32 and height 720, so no third file exists.
    s.Step();
    s.Step();
    EXPECT_TRUE(s.log.HasLine("[H] Raytracing frame 0 (32x720)...\n"));
    EXPECT_TRUE(s.log.HasLine("[H] Raytracing frame 1 (32x720)...\n"));
    EXPECT_TRUE(std::filesystem::exists(folder / "out_00000.tga"));
    EXPECT_TRUE(std::filesystem::exists(folder / "out_00001.tga"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out_00002.tga"));
}

TEST(ViewerFrame, ProjectSessionsAndFailedRendersWriteNoFrames)
{
    struct Case
    {
        bool project;
        bool renderOk;
    };
    // A project session never starts a raytrace, so it logs no line. A failing raytrace still logs
    // its line but writes no file.
    const Case cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases)
    {
        std::filesystem::path folder = TestFolder() / "noframes";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Session s(false, c.project);
        s.parts.raytraceOk = c.renderOk;
        s.viewer.settings.raytraceFolder = folder.c_str();
        ASSERT_TRUE(s.StepUntil(State::StateRunning));
        s.Step();
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        EXPECT_EQ(s.log.HasPrefix("[H] Raytracing frame"), !c.project);
    }
}

TEST(ViewerFrame, FpsCounterAveragesOverASecond)
{
    struct Case
    {
        std::vector<int> stepsMs;
        float fps;
    };
    // A rate is produced once a second or more has passed: frames counted divided by elapsed time.
    // 300 ms never gets there, so the result is 0. Four 250 ms steps reach exactly 1 s, giving 4.
    // Steps of 10 and 1000 ms make 2 frames in 1.01 s, which is 1000/505, about 1.98.
    const std::vector<Case> cases = {
        {{100, 100, 100}, 0.0f},
        {{250, 250, 250, 250, 250}, 4.0f},
        {{10, 1000}, 1000.0f / 505.0f},
    };
    for (const Case& c : cases)
    {
        Bv::FpsCounter counter;
        // The clock starts at the counter's own start, so the first step is measured from there.
        Bv::Time now = counter.last;
        for (int ms : c.stepsMs)
        {
            now += Bv::Time(0, ms * 1000000);
            counter.Update(now);
        }
        EXPECT_NEAR(counter.GetFramesPerSecond(), c.fps, 0.01f);
    }
}

// With the profiler on, a scene session writes the scene's statistics at the
// overlay pen after the scene's own drawing; a project session draws its
// scene list there instead.
TEST(ViewerFrame, ProfilerStatisticsStartAtTheOverlayPen)
{
    for (bool project : {false, true})
    {
        SCOPED_TRACE(project ? "project session" : "scene session");
        Session s(false, project);
        s.viewer.settings.showProfiler = true;
        ASSERT_TRUE(s.StepUntil(State::StateRunning));
        ASSERT_NE(s.parts.lastRenderer, nullptr);
        s.parts.lastRenderer->notePen = true;
        // Clears the calls recorded so far, so only the calls of the next frame are inspected.
        s.parts.lastRenderer->ClearCalls();
        s.Step();
        const std::vector<std::string>& calls = s.parts.lastRenderer->GetCalls();
        // Finds the first call that starts with the prefix; rfind at position 0 checks only the
        // start of the string. Returns end when there is none.
        auto find = [&](const std::string& prefix) {
            return std::find_if(calls.begin(), calls.end(),
                                [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
        };
        const auto heading = find("Write Scene\n\n");
        const auto list = find("DrawSceneList at ");
        const auto show = find("ShowFrame");
        ASSERT_NE(show, calls.end());
        if (project)
        {
            EXPECT_EQ(heading, calls.end());
            ASSERT_NE(list, calls.end());
            // The pen stands at 32,32 when a project session draws its scene list.
            EXPECT_EQ(*list, "DrawSceneList at 32,32");
            EXPECT_LT(list, show);
            continue;
        }
        EXPECT_EQ(list, calls.end());
        ASSERT_NE(heading, calls.end());
        // Makes sure heading - 1 is a valid position before it is read.
        ASSERT_NE(heading, calls.begin());
        // The heading's Write comes straight after the pen note that TrackedRenderer records for
        // it, so its pen was at 32,32.
        EXPECT_EQ(*(heading - 1), "pen 32,32");
        // The statistics follow the scene's draw list and come before the
        // renderer's own statistics and the frame.
        EXPECT_LT(find("RenderList"), heading);
        const auto content = find("Write Content: ");
        ASSERT_NE(content, calls.end());
        EXPECT_LT(content, show);
        EXPECT_LT(heading, content);
    }
}
