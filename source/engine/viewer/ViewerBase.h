#pragma once

#include <cassert>
#include <cstdint>

#include "core/nList.h"
#include "core/nMetaFile.h"
#include "core/nSharedPtr.h"
#include "core/nStack.h"
#include "core/nString.h"
#include "core/nVariant.h"
#include "viewer/FpsCounter.h"
#include "viewer/LogPopupSink.h"
#include "script/base/nScriptVM.h"

class nInputSystem;
class nMixer;
class nRenderResourceFactory;
class nProject;
class nQuadBatch;
class nRasterFont;
class nRenderer;
class nResourceFactories;
class nScene;
class nScriptVM;

namespace Bv {

namespace IO {
class Base;
class Cache;
} // namespace IO

class MonitorLink;
class ViewerSubsystems;

// The application object: every setting of the run, the output (renderer,
// mixer, resource factories, profiler fonts), the session content (script VM,
// project, scene) and, in remote mode, the editor link, all driven by one
// state machine that main steps until it reaches the quit state.
class ViewerBase
{
public:
    enum State : int32_t
    {
        StateStart = 0,
        StateQuit = 1,
        StateControllerConnected = 2,
        StateWaiting = 3,
        StateOpenSession = 4,
        StateRunning = 5,
        StateCloseSession = 6,
    };
    enum SessionType : int32_t
    {
        SessionNone = 0,
        SessionScene = 1,
        SessionProject = 2,
    };
    enum DataSource : int32_t
    {
        DataSourceNone = 0,
        DataSourceFolder = 1,
        DataSourceArchive = 2,
    };

    ViewerBase();
    virtual ~ViewerBase();
    ViewerBase(const ViewerBase&) = delete;
    ViewerBase& operator=(const ViewerBase&) = delete;

    // Output and platform hooks.
    virtual bool OpenDisplay() = 0;
    virtual bool OpenMixer() = 0;
    // False asks the session to stop.
    virtual bool PumpMessages() = 0;
    virtual bool ParseOption(nStack<nString>& arguments, uint32_t& index);
    virtual void PrintUsage() {}
    virtual bool SetupScriptVM();
    virtual void Frame();
    virtual void OnMonitorCreated() {}
    // A session is about to open: its scripts are about to run.
    virtual void OnSessionOpening() {}
    virtual void ShowLogPopup(LogPopupSink::Type type, const char* text) = 0;
    virtual bool CreateRenderer() = 0;
    virtual bool CreateMixer() = 0;
    virtual bool Open();
    // One main-loop step; returns the new state.
    virtual State Step();
    virtual void Close();

    // Command line, bootstrap and configuration.
    bool ParseCommandLine(nStack<nString>& arguments);
    bool LoadBootstrapFile(nStack<nString>& arguments);
    void LoadVersionBootstrapScript(const char* name);
    void PrintCommandLineUsage();
    static void GetUsageText(nString& out);
    bool LoadEngineConfig(const char* path);

    // Session.
    bool StartSession();
    bool CreateSessionContent();
    bool OpenProjectInput();
    bool OpenScene();
    bool MountDataSource();
    void CloseSession();
    bool CheckCloseRequests();
    // Asks for a new session ("StartSession" from the controller). A running
    // session is closed first, so nothing is replaced under it.
    void RequestSession();
    // Suspend and resume of the application, for platforms that have them.
    void Suspend();
    void Resume();

    // The raytraced frame's file name for this folder and frame number.
    static nString GetRaytraceFileName(const char* folder, int64_t frame);

    // The makers of the parts above this library; the process-wide set
    // unless replaced (tests). Not owned.
    void SetSubsystems(ViewerSubsystems* subsystems)
    {
        // Every step calls the makers without a check.
        assert(subsystems && "a viewer needs its makers");
        m_subsystems = subsystems;
    }
    ViewerSubsystems* GetSubsystems() const { return m_subsystems; }
    // The process exit code main returns once the quit state is reached.
    int32_t GetExitCode() const { return exitCode; }
    // The input devices polled every step and bound to the output window;
    // owned. None by default (tests, remote waiting without devices).
    void SetInputSystem(nInputSystem* input);
    nInputSystem* GetInputSystem() const { return m_inputSystem; }

    State state = StateStart;
    FpsCounter fpsCounter;
    nQuadBatch* quadBatch = nullptr;
    nList<nVariant*> defines;
    nList<nString> includes;
    nMetaFile configTags;
    DataSource dataSourceKind = DataSourceNone;
    SessionType sessionType = SessionNone;
    nString rendererId;
    nString mixerId;
    nString basePath = "./";
    nString inputPath = "scene.nms";
    nString configPath;
    nString raytraceFolder;
    nString bootstrapScript;
    int32_t raytraceWidth = -1;
    int32_t raytraceHeight = -1;
    int32_t raytraceGridSize = 4;
    // Platform ticks when the running session started.
    int64_t sessionStartTicks = 0;
    int32_t timeToLive = 0;
    // 64 bits: frame numbers name the raytraced files and must not wrap.
    int64_t frameCount = 0;
    bool ignoreEscape = false;
    bool ignoreBootstrap = false;
    bool ignoreMissing = false;
    bool showProfiler = false;
    bool showMemoryProfiler = false;
    bool debugPhysics = false;
    bool remoteMode = false;
    int32_t remotePort = 999;
    MonitorLink* monitorServer = nullptr;
    IO::Cache* remoteFileSystem = nullptr;
    nMetaFile environmentInput;
    nMetaFile sceneInput;
    bool toolMode = false;
    bool safeMode = false;
    bool fullscreen = false;
    int32_t width = 800;
    int32_t height = 600;
    float aspectRatio = 1.0f;
    nScriptVM* scriptVM = nullptr;
    nResourceFactories* factories = nullptr;
    nRenderer* renderer = nullptr;
    nMixer* mixer = nullptr;
    nProject* project = nullptr;
    nScene* scene = nullptr;
    nRasterFont* profilerFont = nullptr;
    nRasterFont* profilerBoldFont = nullptr;
    nRasterFont* fpsFont = nullptr;
    // Set by whoever finds a resource missing; cleared at every session start.
    bool missingResources = false;
    int32_t exitCode = 0;

protected:
    // Replaces the renderer and the mixer, closing and deleting the previous
    // ones when they differ.
    void ReplaceRenderer(nRenderer* next);
    void ReplaceMixer(nMixer* next);
    // A fresh, empty set of resource factories; the previous one released.
    void ReplaceFactories();
    void ReleaseFactories();
    // After a renderer or mixer was chosen: fresh cached factories on it.
    void SetRendererFactories();
    void SetMixerFactory();
    void DeleteFonts();
    void RaytraceFrame();
    // Whether raytraced frames can be written to raytraceFolder; logs the
    // refusal once a session.
    bool CheckRaytraceFolder();
    bool m_raytraceFolderRefused = false;
    // The hook table a local session's VM reports through; the desktop
    // viewer supplies one.
    virtual nScriptVM::EventHookTable* NewEventHookTable();
    nRenderResourceFactory* GetRendererFactory();
    // Loads the configuration into the renderer's registry (replacing its
    // content), applies safe mode and tells the renderer the batch is done.
    void LoadRendererConfig();
    // Hands aspectRatio to the renderer when one exists.
    void ApplyAspectRatio();

private:
    bool StartMonitor();
    void UnmountDataSource();
    // Unmounts and releases the editor's file system, when one is mounted.
    void ReleaseRemoteFileSystem();
    void UpdateInput();
    void BindInputWindow();
    void InstallEmbeddedResourceHandler();
    void RendererResetStatistics();
    void RendererDebugPhysicsPrologue();
    void RendererOverlayAndShow(nRasterFont** fonts);
    void MixerSuspend(bool suspend);

    ViewerSubsystems* m_subsystems;
    // The data-source driver mounted by the running session; one reference
    // held while mounted.
    nSharedPtr<IO::Base> m_dataSource;
    nInputSystem* m_inputSystem = nullptr;
    // A new session was asked for while one was closing.
    bool m_sessionRequested = false;
    // "[H] Closing session." is said once per session, however many
    // reasons to close arrive during its last step.
    bool m_closingLogged = false;
    void LogClosing();
};

// Pushes the words of a bootstrap text, separated by single blanks; returns
// the stack's new count.
int32_t SplitArguments(const nString& text, nStack<nString>& arguments);

// Parses a positive size or count; logs a warning naming the option and
// returns false for anything else (0, negatives, text), leaving out as it
// was. -1 passes when allowDisplaySize is set (raytrace sizes).
bool ParsePositiveSetting(const char* option, const nString& value, int32_t& out, bool allowDisplaySize);
bool AcceptPositiveSetting(const char* option, int32_t value, const char* text, int32_t& out, bool allowDisplaySize);

} // namespace Bv
