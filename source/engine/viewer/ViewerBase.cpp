/*
 * Drives the viewer through a state machine that Step advances once per loop. The path runs from
 * start, through an optional wait for an editor controller on the monitor link, to opening the
 * output, starting a session, running frames and closing. Open builds the factories, renderer,
 * mixer, profiler fonts and quad batch. StartSession creates the script VM and the project, plus
 * the scene for scene sessions. Frame updates and renders the content, shows the overlay and
 * closes the session on an end flag, a script failure, missing resources or the time limit.
 */
#include "viewer/ViewerBase.h"

#include "audio/nCachedMixerResourceFactory.h"
#include "audio/nMixer.h"
#include "core/Log.h"
#include "core/nMakeShared.h"
#include "core/nMetaTag.h"
#include "physics/nPhysicWorld.h"
#include "platform/Platform.h"
#include "platform/input/nInputSystem.h"
#include "platform/io/Archive.h"
#include "platform/io/Cache.h"
#include "platform/io/FileSystem.h"
#include "platform/io/nEmbeddedResourceExtractor.h"
#include "scene/nProject.h"
#include "scene/nScene.h"
#include "scene/nSceneGraphicResourceFactory.h"
#include "script/base/nScriptVM.h"
#include "video/nCachedRendererResourceFactory.h"
#include "video/nRenderer.h"
#include "viewer/BulletProjectFactory.h"
#include "viewer/ViewerSubsystems.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Bv {

namespace {

IO::FileSystem* Files()
{
    return Platform::Get()->GetFileSystem();
}

// The OpenGL driver takes and gives back blocks of up to a few megabytes
// every frame (a software rasteriser's bins and constant uploads). Left to
// glibc's sliding thresholds, each was mapped or the heap's top trimmed and
// regrown, faulting in fresh zeroed pages every frame, and how often hung on
// what happened to be freed at set-up. Fixed thresholds keep those blocks in
// the heap for reuse; larger ones are still mapped and given back.
void KeepFrameBlocksInHeap()
{
#if defined(__GLIBC__)
    // Blocks up to 4 MiB stay in the heap, and the heap top is only trimmed once more than 16 MiB
    // are free. Setting a threshold also stops glibc from adjusting it by itself.
    constexpr int kMapAbove = 4 << 20;
    constexpr int kTrimAbove = 16 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    mallopt(M_TRIM_THRESHOLD, kTrimAbove);
#endif
}

// Reads a session's input file; a file that is there but does not read
// gets the line that says so (a missing one was reported by the reader).
bool LoadSessionInput(const char* kind, const char* path, nMetaFile& document)
{
    if (nMetaFile::Load(path, document, true))
        return true;
    // The open only tests whether the file exists, so the handle is deleted at once and the
    // failure is blamed on the file's text; a null path skips the test.
    if (IO::Handle* file = path ? Files()->Open(path, IO::OpenRead) : nullptr)
    {
        delete file;
        Log::Error() << kind << " file '" << path << "' could not be read: its text is not well-formed NML.\n";
    }
    return false;
}

} // namespace

int32_t SplitArguments(const nString& text, nStack<nString>& arguments)
{
    // Appends to arguments and returns the new total. Only single spaces separate, so "a  b" gives
    // a, an empty argument, and b. A single trailing space adds nothing, and a null text adds
    // nothing.
    const char* p = text.GetText();
    if (!p)
        return int32_t(arguments.GetCount());
    while (*p)
    {
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        arguments.Push(nString(p, int(end - p)));
        p = *end ? end + 1 : end;
    }
    return int32_t(arguments.GetCount());
}

ViewerBase::ViewerBase() : m_subsystems(ViewerSubsystems::Get())
{
}

// The base viewer knows no extra options, so every option that ApplyOption leaves is reported as
// unknown.
bool ViewerBase::ParseOption(nStack<nString>&, uint32_t&)
{
    return false;
}

bool ViewerBase::ParseCommandLine(nStack<nString>& arguments)
{
    // With no arguments the bootstrap file supplies them. If that file exists but is empty, the
    // viewer starts with its default settings and the session type is left unchanged.
    if (arguments.IsEmpty())
    {
        if (!LoadBootstrapFile(arguments))
        {
            PrintCommandLineUsage();
            return false;
        }
        if (arguments.IsEmpty())
            return true;
    }
    settings.sessionType = ViewerSettings::SessionScene;
    uint32_t index = 0;
    // When the first argument is "-remote", there is no input path and option parsing starts at
    // index 0; otherwise the first argument is the input.
    if (arguments[0] != "-remote")
    {
        settings.inputPath = arguments[0];
        index = 1;
    }
    for (; index < arguments.GetCount(); ++index)
    {
        const OptionMatch match = settings.ApplyOption(arguments, index);
        if (match == OptionMatch::Failed)
            return false;
        if (match == OptionMatch::Applied)
            continue;
        // The name is kept before ParseOption can move index, so the error names the option that
        // failed.
        nString unknown = arguments[index];
        if (!ParseOption(arguments, index))
        {
            Log::Error() << "Unknown command line parameter '" << unknown << "'\n";
            return false;
        }
    }
    return true;
}

bool ViewerBase::LoadBootstrapFile(nStack<nString>& arguments)
{
    // A bootstrap.txt in the working file system wins and makes the data source a folder.
    // Otherwise the 000.bva archive is mounted as @core/ and its bootstrap.txt is read instead.
    IO::Handle* file = Files()->Open("bootstrap.txt", IO::OpenRead);
    if (file)
        settings.dataSourceKind = ViewerSettings::DataSourceFolder;
    else
    {
        DataSourceMount::MountNew(nMakeShared<IO::Archive>("@root/native/000.bva"), "@core/");
        file = Files()->Open("@core/bootstrap.txt", IO::OpenRead);
        if (!file)
            return false;
        settings.dataSourceKind = ViewerSettings::DataSourceArchive;
        settings.basePath = "@root/native/000.bva";
    }
    int32_t size = file->GetSize();
    nString text;
    if (size > 0)
    {
        nArray<char> bytes;
        // A size of 0 or a failed read leaves text empty, which gives no arguments and still
        // counts as loaded.
        if (bytes.Grow(uint32_t(size)))
        {
            int32_t read = file->Read(bytes.GetData(), size);
            if (read > 0)
                text = nString(bytes.GetData(), read);
        }
    }
    delete file;
    // A file saved by an editor usually ends in a line end, which would
    // otherwise stick to the last argument.
    if (char* buffer = text.GetBuffer())
    {
        int length = text.GetLength();
        // Example: "scene.nms -f\r\n" is trimmed to "scene.nms -f"; the buffer was changed in
        // place, so the string's caches are reset.
        while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' '))
            buffer[--length] = 0;
        text.ResetCaches();
    }
    SplitArguments(text, arguments);
    return true;
}

void ViewerBase::PrintCommandLineUsage()
{
    nString usage;
    ViewerSettings::GetUsageText(usage);
    Log::Out() << "Usage: zedeziv-viewer input(.nms|.ngp) <-P> <-f|-A> <-S>\n\n";
    Log::Out() << usage << "\n";
    PrintUsage();
}

bool ViewerBase::LoadEngineConfig(const char* path)
{
    // The aspect ratio reaches the renderer only if one already exists.
    if (!settings.ReadEngineConfig(path))
        return false;
    ApplyAspectRatio();
    return true;
}

ViewerBase::~ViewerBase()
{
    // The members go by themselves, the session content first of all; the
    // output needs closing in its order, and the renderer and mixer are
    // deleted by their replacements.
    ViewerBase::Close();
    ReplaceMixer(nullptr);
    ReplaceRenderer(nullptr);
    ReleaseRemoteFileSystem();
    monitorServer.reset();
    quadBatch.reset();
    // The viewer owns the input system it was given.
    SetInputSystem(nullptr);
}

ViewerBase::State ViewerBase::Step()
{
    // Input and platform messages are handled on every step, whatever the state. A false from
    // PumpMessages only affects the Waiting and Running states.
    fpsCounter.Update();
    UpdateInput();
    bool keepRunning = PumpMessages();
    switch (state)
    {
    case StateStart:
        if (settings.remoteMode)
        {
            // If the link cannot be made or cannot listen, the viewer quits with exit code 1.
            if (!StartMonitor())
            {
                exitCode = 1;
                state = StateQuit;
                break;
            }
            Log::Headline() << "Waiting for controller connection...\n";
            state = StateWaiting;
        }
        else
            state = StateOpenSession;
        break;
    case StateQuit:
        break;
    case StateControllerConnected:
        // When the controller is lost between sessions, the viewer goes back to waiting.
        if (!monitorServer || !monitorServer->HasController())
        {
            Log::Headline() << "Controller lost, waiting for controller connection...\n";
            state = StateWaiting;
        }
        break;
    case StateWaiting:
        if (monitorServer && monitorServer->HasController())
        {
            Log::Headline() << "Controller connected.\n";
            state = StateControllerConnected;
        }
        // A platform quit wins over a connection seen in the same step.
        if (!keepRunning)
            state = StateQuit;
        break;
    case StateOpenSession:
        // A failed local start goes to CloseSession, which runs CloseSession and Close on the next
        // step and then quits.
        if (Open() && StartSession())
        {
            Log::Headline() << "Session running.\n";
            m_closingLogged = false;
            state = StateRunning;
        }
        else if (settings.remoteMode)
        {
            // Nothing of a failed start may linger until the next one, and
            // the editor, told "Session Running", learns that it is over.
            CloseSession();
            Close();
            if (monitorServer && monitorServer->HasController())
                monitorServer->SendEndSession();
            state = StateControllerConnected;
        }
        else
            state = StateCloseSession;
        break;
    case StateRunning:
        Frame();
        // Frame may already have set CloseSession itself. Only if it did not can a lost controller
        // or a platform quit close the session here.
        if (state == StateRunning)
        {
            if (settings.remoteMode && (!monitorServer || !monitorServer->HasController()))
                state = StateCloseSession;
            if (!keepRunning)
                state = StateCloseSession;
        }
        // Whatever the cause, "Closing session." is logged only once per session.
        if (state != StateRunning)
            LogClosing();
        break;
    case StateCloseSession:
        CloseSession();
        Close();
        if (settings.remoteMode)
        {
            if (monitorServer && monitorServer->HasController())
                monitorServer->SendEndSession();
            ReleaseRemoteFileSystem();
            // A session requested while closing opens on the next step. Otherwise the viewer
            // returns to the connected state, whose next step falls back to waiting if the
            // controller has gone.
            state = m_sessionRequested ? StateOpenSession : StateControllerConnected;
            m_sessionRequested = false;
        }
        else
            state = StateQuit;
        break;
    default:
        break;
    }
    Platform::Get()->Sleep(1);
    // The link is serviced once per step, on this thread, after the state work.
    if (monitorServer)
        monitorServer->Service();
    return state;
}

void ViewerBase::RequestSession()
{
    // A running session closes first and reopens afterwards through m_sessionRequested. During
    // closing, the request is only marked. From any other state, Quit and Waiting included, the
    // viewer goes straight to opening.
    if (state == StateRunning)
    {
        LogClosing();
        state = StateCloseSession;
        m_sessionRequested = true;
    }
    else if (state == StateCloseSession)
        m_sessionRequested = true;
    else
        state = StateOpenSession;
}

void ViewerBase::LogClosing()
{
    if (m_closingLogged)
        return;
    m_closingLogged = true;
    Log::Headline() << "Closing session.\n";
}

bool ViewerBase::StartMonitor()
{
    // The previous link goes before the next one is made.
    monitorServer.reset();
    monitorServer.reset(m_subsystems->NewMonitorServer(*this));
    if (!monitorServer)
    {
        Log::Error() << "Remote mode is not available: no editor link in this build.\n";
        return false;
    }
    // The hook runs after the link exists and before it starts listening.
    OnMonitorCreated();
    if (!monitorServer->StartServer(nullptr, settings.remotePort))
    {
        // The link may listen elsewhere than remotePort: name the port it tried.
        Log::Error() << "Monitor server failed to listen on port " << monitorServer->GetListenPort() << ".\n";
        return false;
    }
    return true;
}

bool ViewerBase::Open()
{
    // Opening @core/noise.tga only probes whether @core is mounted; the handle is closed at once.
    IO::Handle* noise = Files()->Open("@core/noise.tga", IO::OpenRead);
    if (!noise)
    {
        Log::Error() << "@core is not properly mounted.\n";
        return false;
    }
    delete noise;
    KeepFrameBlocksInHeap();
    InstallEmbeddedResourceHandler();
    ReplaceFactories();
    // On any failure, what was already built stays; the caller's Close takes it down.
    if (!CreateRenderer() || !CreateMixer())
        return false;
    // The registry is filled after the renderer exists and before its display opens.
    LoadRendererConfig();
    if (!OpenDisplay() || !OpenMixer())
        return false;
    // The profiler fonts come from the renderer factory of the factories made above.
    m_profiler.Load(GetRendererFactory());
    quadBatch = std::make_unique<nQuadBatch>(renderer);
    // Binds the input system to the new output window; ReplaceRenderer unbinds it again before the
    // renderer closes.
    BindInputWindow();
    return true;
}

bool ViewerBase::StartSession()
{
    // Cleared, so that missing resources from an earlier session cannot close this one.
    missingResources = false;
    // The hook runs before any part of the session exists, even when a later step fails.
    OnSessionOpening();
    if (!SetupScriptVM())
        return false;
    // Each part of a session goes before its successor is made.
    session.project.reset();
    session.project.reset(m_subsystems->NewProject(session.scriptVM, factories));
    if (!session.project)
    {
        Log::Error() << "Failed to create project object.\n";
        return false;
    }
    session.project->SetFactory(new BulletProjectFactory(m_subsystems));
    if (!MountDataSource() || !CreateSessionContent())
        return false;
    // The time limit counts from here, once the content is up, not from Open.
    sessionStartTicks = Platform::Get()->GetTicks();
    m_raytraceWriter.Reset();
    return true;
}

bool ViewerBase::SetupScriptVM()
{
    // Cleared before the new VM is made, as the project is below.
    session.scriptVM = nullptr;
    session.scriptVM = m_subsystems->NewScriptVM();
    if (!session.scriptVM)
    {
        Log::Error() << "Failed to create script VM: no script runtime in this build.\n";
        return false;
    }
    if (!session.scriptVM->Open())
        return false;
    // With a monitor link, the link takes over the VM's hooks. Without one, the viewer's own hook
    // table is set, which is null in this base class.
    if (monitorServer)
        monitorServer->SetVM(session.scriptVM);
    else
        session.scriptVM->SetEventHooks(NewEventHookTable(), false);
    session.scriptVM->RegisterEngineBindings();
    // Order: engine bindings, the core script, defines as slots, includes in their order, then the
    // bootstrap text. The first failure stops the setup.
    if (!session.scriptVM->ExecuteFile("@core/script/nad.nut", nullptr))
    {
        Log::Error() << "Core script '@core/script/nad.nut' could not be run.\n";
        return false;
    }
    for (nVariant* define : settings.defines)
    {
        if (define)
            session.scriptVM->SetSlot(define->GetName().GetText(), *define, nullptr);
    }
    for (const nString& path : settings.includes)
    {
        if (!session.scriptVM->ExecuteFile(path.GetText(), nullptr))
        {
            Log::Error() << "Script include '" << path << "' could not be run.\n";
            return false;
        }
    }
    const nString& bootstrap = settings.bootstrapScript;
    // An empty bootstrap script counts as success.
    return bootstrap.IsTextEmpty() ||
           session.scriptVM->ExecuteBuffer(bootstrap.GetText(), bootstrap.GetLength(), nullptr, "Bootstrap");
}

nScriptVM::EventHookTable* ViewerBase::NewEventHookTable()
{
    return nullptr;
}

bool ViewerBase::MountDataSource()
{
    // The mount result is not checked, so this step always succeeds.
    m_dataSource.Mount(settings.dataSourceKind, settings.basePath);
    return true;
}

void ViewerBase::ReleaseRemoteFileSystem()
{
    if (!remoteFileSystem)
        return;
    Files()->Unmount(remoteFileSystem);
    remoteFileSystem = nullptr;
}

bool ViewerBase::CreateSessionContent()
{
    // The editor's input decides each remote session's kind; the frame
    // updates and renders by it.
    if (settings.remoteMode)
        settings.sessionType =
            sceneInput.GetRoots().IsEmpty() ? ViewerSettings::SessionProject : ViewerSettings::SessionScene;
    const ViewerSettings::SessionType type = settings.sessionType;
    Log::Out() << "Session type: " << type << "\n";
    // A scene session's input is the scene: there is no project file to read.
    bool projectRead = (type == ViewerSettings::SessionProject || settings.remoteMode) && OpenProjectInput();
    if (!projectRead && type == ViewerSettings::SessionProject)
    {
        // A local file's reader has already said why.
        if (settings.remoteMode)
            Log::Error() << "No project in the session input.\n";
        return false;
    }
    if (!session.project->Open(renderer, mixer, type == ViewerSettings::SessionProject))
        return false;
    if (type == ViewerSettings::SessionProject)
    {
        session.project->Setup();
        return true;
    }
    // The previous scene is dropped before AdoptScene takes the new one.
    session.scene = nullptr;
    if (!session.AdoptScene(m_subsystems->NewScene(session.scriptVM)) || !OpenScene())
        return false;
    const bool up = session.BringUpScene(sceneInput.GetTag("Scene"), settings.inputPath.GetText(), factories,
                                         settings.toolMode ? SceneLoadTool : SceneLoadRuntime);
    // The scene holds what it read: a local file's parsed tags (megabytes
    // for a large scene) would only wait for the next session, which reads
    // the file again. The editor's input stays, as nothing sends it twice.
    if (!settings.remoteMode)
        sceneInput.Clear();
    return up;
}

bool ViewerBase::OpenProjectInput()
{
    if (settings.remoteMode)
    {
        // Only the first root of the environment input is read; with no roots, the project is not
        // read.
        nMetaTag* root = environmentInput.GetRoots().IsEmpty() ? nullptr : environmentInput.GetRoots().GetHead()->value;
        return root && session.project->FromMetaTag(*root);
    }
    nMetaFile document;
    if (!LoadSessionInput("Project", settings.inputPath.GetText(), document))
        return false;
    if (document.GetRoots().IsEmpty())
    {
        Log::Error() << "Project file '" << settings.inputPath << "' holds no project.\n";
        return false;
    }
    nMetaTag* root = document.GetRoots().GetHead()->value;
    return root && session.project->FromMetaTag(*root);
}

bool ViewerBase::OpenScene()
{
    // Remote sessions use sceneInput as the editor left it, while local ones parse the file into
    // it first. Either way, a Scene tag must be present.
    if (!settings.remoteMode && !LoadSessionInput("Scene", settings.inputPath.GetText(), sceneInput))
        return false;
    nMetaTag* tag = sceneInput.GetTag("Scene");
    if (!tag)
    {
        Log::Error() << "No 'Scene' tag in '" << settings.inputPath << "'.\n";
        return false;
    }
    return true;
}

void ViewerBase::CloseSession()
{
    session.Close();
    m_dataSource.Unmount();
}

void ViewerBase::Close()
{
    // Step's CloseSession state calls CloseSession and then Close, so a session is closed twice;
    // session.Close and Unmount are called again on an already-closed session. The fonts go before
    // the factories, and the factories before the renderer.
    CloseSession();
    m_profiler.Unload();
    ReleaseFactories();
    ReplaceRenderer(nullptr);
    ReplaceMixer(nullptr);
    // A document changed before the next session must be extracted afresh.
    nEmbeddedResourceExtractor::ClearExtractedResources(*Files());
}

bool ViewerBase::CheckCloseRequests()
{
    // Checked after the frame has been shown. An exception is logged, while a killed VM closes
    // without a message.
    if (session.scriptVM && session.scriptVM->GetState() == nScriptVM::StateException)
    {
        Log::Error() << "Closing session due to script exception.\n";
        return true;
    }
    if (session.scriptVM && session.scriptVM->GetState() == nScriptVM::StateKilled)
        return true;
    if (missingResources && !settings.ignoreMissing)
    {
        Log::Error() << "Closing session due to missing resources.\n";
        return true;
    }
    return false;
}

void ViewerBase::Frame()
{
    if (session.scene)
        session.scene->ResetStatistics();
    if (session.project)
        session.project->ResetStatistics();
    if (renderer)
        renderer->ResetStatistics();
    if (session.project)
    {
        // The clock moves and its globals are set before the content updates, so scripts see this
        // frame's time.
        session.project->GetClock().Update();
        session.project->SetClockGlobals();
    }
    bool closeSession = FrameContent();
    // The overlay is drawn and the frame shown even when the content asks to end, so the last
    // frame still appears.
    RendererOverlayAndShow();
    ++frameCount;
    if (CheckCloseRequests())
        closeSession = true;
    if (settings.timeToLive != 0)
    {
        // 64 bits: timeToLive x 10000 overflows 32 bits after about 60 hours.
        Platform* platform = Platform::Get();
        int64_t elapsed = platform->GetTicks() - sessionStartTicks;
        // Example: with timeToLive 30 and 10000 ticks per second, the session closes once more
        // than 300000 ticks have passed.
        if (elapsed > int64_t(settings.timeToLive) * int64_t(platform->GetTickFrequency()))
            closeSession = true;
    }
    if (closeSession)
        state = StateCloseSession;
}

bool ViewerBase::FrameContent()
{
    // The overlay pen: the statistics drawers move it down as they write.
    float penX = 32.0f;
    float penY = 32.0f;
    nScene* scene = session.scene.Get();
    if (settings.sessionType == ViewerSettings::SessionScene && scene)
    {
        scene->Update();
        // The step the project takes for each of its 3D layers, with the
        // viewer's quad batch for the interface.
        scene->RenderFrame(renderer, quadBatch.get());
        if (settings.debugPhysics && scene->GetPhysicWorld())
        {
            RendererDebugPhysicsPrologue();
            // The camera the prologue applied places the debug texts.
            scene->GetPhysicWorld()->DebugDraw(renderer, renderer ? renderer->GetViewItem() : nullptr,
                                               m_profiler.GetRegularFont());
        }
        if (settings.showProfiler)
            scene->DrawStatistics(renderer, m_profiler.GetFonts(), &penX, &penY);
        // The end flag is read before raytracing. frameCount is only raised after this returns, so
        // the file number is the count of earlier frames.
        const bool endRequested = scene->GetFlags() & nScene::FlagEndRequested;
        if (!settings.raytraceFolder.IsTextEmpty())
            m_raytraceWriter.Write(settings, *m_subsystems, factories, scene, frameCount);
        return endRequested;
    }
    nProject* project = session.project.get();
    // With neither a scene to run nor a project session, nothing here asks to close.
    if (settings.sessionType != ViewerSettings::SessionProject || !project)
        return false;
    project->Update();
    project->Render(renderer);
    if (settings.showProfiler)
        project->DrawSceneList(m_profiler.GetFonts(), penX, penY, renderer);
    return project->quitFlags & nProject::QuitRequested;
}

void ViewerBase::Suspend()
{
    if (session.project)
        session.project->CallScript("OnSuspend");
    if (mixer)
        mixer->Suspend();
}

void ViewerBase::Resume()
{
    if (session.project)
        session.project->CallScript("OnResume");
    if (mixer)
        mixer->Resume();
    // The project clock restarts after the script and the mixer have resumed.
    if (session.project)
        session.project->GetClock().Start();
}

void ViewerBase::SetInputSystem(nInputSystem* input)
{
    // Scripts find the devices through the platform: it never keeps one
    // this viewer has deleted.
    Bv::Platform* platform = Bv::Platform::Get();
    // The platform is switched only while it still holds this viewer's current system, so a system
    // set there by anyone else stays.
    if (platform->GetInputSystem() == m_inputSystem)
        platform->SetInputSystem(input);
    m_inputSystem = input;
}

void ViewerBase::UpdateInput()
{
    if (m_inputSystem)
        m_inputSystem->Update();
}

void ViewerBase::BindInputWindow()
{
    if (m_inputSystem && renderer)
        m_inputSystem->BindWindow(reinterpret_cast<void*>(renderer->GetOutputWindowHandle()));
}

void ViewerBase::InstallEmbeddedResourceHandler()
{
    nIEmbeddedResourceHandler::Install(new nEmbeddedResourceExtractor(*Files()));
}

void ViewerBase::ReplaceRenderer(nRenderer* next)
{
    // Giving the same renderer again only reassigns it. The input system is unbound only when it
    // is bound to this renderer's window, and that happens before the renderer closes.
    if (renderer && renderer != next)
    {
        if (m_inputSystem && m_inputSystem->GetWindow() == reinterpret_cast<void*>(renderer->GetOutputWindowHandle()))
            m_inputSystem->BindWindow(nullptr);
        renderer->Close();
    }
    renderer = next;
}

void ViewerBase::ReplaceMixer(nMixer* next)
{
    if (mixer && mixer != next)
    {
        mixer->Close();
    }
    mixer = next;
}

void ViewerBase::ApplyAspectRatio()
{
    if (renderer)
        renderer->SetAspectRatio(settings.aspectRatio);
}

void ViewerBase::LoadRendererConfig()
{
    if (!renderer)
        return;
    nRegistry& registry = renderer->GetRegistry();
    // The load result is ignored, so a missing config file leaves the registry as it was.
    nMetaFile::Load(settings.configPath.GetText(), registry, true);
    // Safe mode sets Shader:Enable to false after the file is read, so it overrides the file's
    // value.
    if (settings.safeMode)
    {
        nVariant off(false);
        registry.SetKey("Shader:Enable", &off);
    }
    registry.SendBatchComplete();
}

void ViewerBase::RendererDebugPhysicsPrologue()
{
    if (!renderer)
        return;
    // Only depth is cleared, which keeps the rendered frame's colour under the debug drawing.
    renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, nRenderer::ClearDepth);
    renderer->ApplyView();
}

void ViewerBase::RendererOverlayAndShow()
{
    if (!renderer)
        return;
    if (settings.showProfiler)
        m_profiler.Draw(*renderer, fpsCounter.GetFramesPerSecond());
    renderer->ShowFrame();
}

void ViewerBase::ReplaceFactories()
{
    // Releasing first means only one set of factories exists at a time.
    ReleaseFactories();
    factories = nMakeShared<nResourceFactories>();
}

void ViewerBase::ReleaseFactories()
{
    factories = nullptr;
}

nRenderResourceFactory* ViewerBase::GetRendererFactory()
{
    return factories ? factories->GetRendererFactory() : nullptr;
}

void ViewerBase::SetRendererFactories()
{
    if (!factories)
        return;
    factories->SetGraphicFactory(new nSceneGraphicResourceFactory());
    // Without a renderer, the renderer factory is set to null.
    factories->SetRendererFactory(renderer ? new nCachedRendererResourceFactory(renderer) : nullptr);
}

void ViewerBase::SetMixerFactory()
{
    if (factories)
        factories->SetMixerFactory(mixer ? new nCachedMixerResourceFactory(mixer) : nullptr);
}

} // namespace Bv
