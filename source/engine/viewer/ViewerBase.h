#pragma once

#include <cassert>
#include <cstdint>
#include <memory>

#include "core/nAutoPtr.h"
#include "core/nMetaFile.h"
#include "core/nSharedPtr.h"
#include "core/nStack.h"
#include "core/nString.h"
#include "script/base/nScriptVM.h"
#include "video/nQuadBatch.h"
#include "video/nResourceFactories.h"
#include "viewer/DataSourceMount.h"
#include "viewer/FpsCounter.h"
#include "viewer/LogPopupSink.h"
#include "viewer/MonitorLink.h"
#include "viewer/ProfilerOverlay.h"
#include "viewer/RaytracedFrameWriter.h"
#include "viewer/ViewerSession.h"
#include "viewer/ViewerSettings.h"

class nInputSystem;
class nMixer;
class nRenderResourceFactory;
class nRenderer;

namespace Bv {

namespace IO {
class Base;
class Cache;
} // namespace IO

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

    // Command line, bootstrap and configuration, into settings.
    bool ParseCommandLine(nStack<nString>& arguments);
    bool LoadBootstrapFile(nStack<nString>& arguments);
    void LoadVersionBootstrapScript(const char* name) { settings.LoadVersionBootstrapScript(name); }
    void PrintCommandLineUsage();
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

    ViewerSettings settings;
    State state = StateStart;
    FpsCounter fpsCounter;
    // Made when the output opens, kept until the next open replaces it.
    std::unique_ptr<nQuadBatch> quadBatch;
    // Platform ticks when the running session started.
    int64_t sessionStartTicks = 0;
    // 64 bits: frame numbers name the raytraced files and must not wrap.
    int64_t frameCount = 0;
    // Made at the first step in remote mode.
    std::unique_ptr<MonitorLink> monitorServer;
    // The editor's files while mounted.
    nSharedPtr<IO::Cache> remoteFileSystem;
    nMetaFile environmentInput;
    nMetaFile sceneInput;
    // From the output's open to its close; one reference held.
    nSharedPtr<nResourceFactories> factories;
    // Replaced through ReplaceRenderer and ReplaceMixer only, which close
    // each (and unbind it from the input window) before it is deleted.
    nAutoPtr<nRenderer> renderer;
    nAutoPtr<nMixer> mixer;
    // The script VM, project and scene, from the session's start to its close.
    ViewerSession session;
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
    // Unmounts and releases the editor's file system, when one is mounted.
    void ReleaseRemoteFileSystem();
    void UpdateInput();
    void BindInputWindow();
    void InstallEmbeddedResourceHandler();
    void RendererDebugPhysicsPrologue();
    void RendererOverlayAndShow();
    // Whether this frame's content asks the session to close.
    bool FrameContent();
    void LogClosing();

    ViewerSubsystems* m_subsystems; // borrowed: the embedder's makers, which outlive the viewer
    // The data-source driver mounted by the running session.
    DataSourceMount m_dataSource;
    ProfilerOverlay m_profiler;
    RaytracedFrameWriter m_raytraceWriter;
    // Given by the platform layer, deleted when replaced.
    nAutoPtr<nInputSystem> m_inputSystem;
    // A new session was asked for while one was closing.
    bool m_sessionRequested = false;
    // "[H] Closing session." is said once per session, however many
    // reasons to close arrive during its last step.
    bool m_closingLogged = false;
};

// Pushes the words of a bootstrap text, separated by single blanks; returns
// the stack's new count.
int32_t SplitArguments(const nString& text, nStack<nString>& arguments);

} // namespace Bv
