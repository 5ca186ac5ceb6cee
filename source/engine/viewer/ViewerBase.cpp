#include "viewer/ViewerBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>
#include <string>

#include "core/Log.h"
#include "core/nMakeShared.h"
#include "core/nMetaTag.h"
#include "platform/Platform.h"
#include "platform/io/Archive.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "audio/nMixer.h"
#include "platform/input/nInputSystem.h"
#include "platform/io/Cache.h"
#include "audio/nCachedMixerResourceFactory.h"
#include "scene/nSceneGraphicResourceFactory.h"
#include "video/nCachedRendererResourceFactory.h"
#include "video/nRenderer.h"
#include "video/nResourceFactories.h"
#include "platform/io/nEmbeddedResourceExtractor.h"
#include "resources/PictureTGA.h"
#include "resources/nPicture.h"
#include "scene/nIProjectFactory.h"
#include "viewer/MonitorLink.h"
#include "physics/nPhysicWorld.h"
#include "scene/nProject.h"
#include "video/nQuadBatch.h"
#include "video/nRasterFont.h"
#include "raytracer/nRaytracer.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "script/base/nScriptVM.h"
#include "scene/nIUIScene.h"
#include "viewer/BulletProjectFactory.h"
#include "viewer/CommandLineOption.h"
#include "viewer/ViewerSubsystems.h"

namespace Bv {

namespace {

IO::FileSystem* Files()
{
    return Platform::Get()->GetFileSystem();
}

// Mounts a new driver; one the file system refused goes with the maker's
// reference.
bool MountNew(const nSharedPtr<IO::Base>& driver, const char* prefix)
{
    return driver && Files()->Mount(driver.Get(), prefix);
}

// Reads a session's input file; a file that is there but does not read
// gets the line that says so (a missing one was reported by the reader).
bool LoadSessionInput(const char* kind, const char* path, nMetaFile& document)
{
    if (nMetaFile::Load(path, document, true))
        return true;
    if (IO::Handle* file = path ? Files()->Open(path, IO::OpenRead) : nullptr)
    {
        delete file;
        Log::Out() << "[!] " << kind << " file '" << path << "' could not be read: its text is not well-formed NML.\n";
    }
    return false;
}

} // namespace

int32_t SplitArguments(const nString& text, nStack<nString>& arguments)
{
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

bool AcceptPositiveSetting(const char* option, int32_t value, const char* text, int32_t& out, bool allowDisplaySize)
{
    if (value > 0 || (allowDisplaySize && value == -1))
    {
        out = value;
        return true;
    }
    Log::Out() << "[*] " << option << ": invalid value '" << text << "', keeping " << out << ".\n";
    return false;
}

bool ParsePositiveSetting(const char* option, const nString& value, int32_t& out, bool allowDisplaySize)
{
    return AcceptPositiveSetting(option, ParseInt(value), value.GetText() ? value.GetText() : "", out, allowDisplaySize);
}

ViewerBase::ViewerBase() : m_subsystems(ViewerSubsystems::Get())
{
}

bool ViewerBase::ParseOption(nStack<nString>&, uint32_t&)
{
    return false;
}

namespace {

using Option = CommandLineOption<ViewerBase>;

bool SetFlag(bool& field)
{
    field = true;
    return true;
}

bool AddDefine(ViewerBase& viewer, nVariant* define)
{
    if (viewer.defines.InsertAfter(define, nullptr))
        return true;
    delete define;
    Log::Out() << "[!] Failed to allocate define structure.\n";
    return false;
}

// Every option of the viewer, in the order of the usage text.
const Option kOptions[] = {
    {nullptr, 0, nullptr, nullptr, nullptr, "Basic usage:\n\n"},
    {"-P", 0, nullptr, nullptr,
     [](ViewerBase& v, const nString&, const nString&) { v.sessionType = ViewerBase::SessionProject; return true; },
     "-P                 : Execute a project (default: execute scene).\n"},
    {"-C", 1, "-C: Missing configuration file path.\n", nullptr,
     [](ViewerBase& v, const nString& path, const nString&) { v.configPath = path; return true; },
     "-C <config path>   : Configuration file path.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Data source (default: -f ./):\n\n"},
    {"-f", 1, "-f: Missing root path.\n", nullptr,
     [](ViewerBase& v, const nString& path, const nString&) {
         v.basePath = path;
         v.dataSourceKind = ViewerBase::DataSourceFolder;
         return true;
     },
     "-f <base path>     : Input data from the file system.\n"},
    {"-A", 1, "-A: Missing archive path.\n", nullptr,
     [](ViewerBase& v, const nString& path, const nString&) {
         v.basePath = path;
         v.dataSourceKind = ViewerBase::DataSourceArchive;
         return true;
     },
     "-A <archive path>  : Input data from an archive.\n"},
    {"-version", 1, "-version: Missing version name.\n", nullptr,
     [](ViewerBase& v, const nString& name, const nString&) {
         v.LoadVersionBootstrapScript(name.GetText());
         return true;
     },
     "-version <name>    : Run a specific project version.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Resource path:\n\n"},
    {"-CC", 1, "-CC: Missing core path.\n", nullptr,
     [](ViewerBase&, const nString& path, const nString&) {
         MountNew(nMakeShared<IO::CFile>(path.GetText()), "@core/");
         MountNew(nMakeShared<IO::CFile>(path.GetText()), nullptr);
         return true;
     },
     "-CC <path>         : Mount a file system directory as core.\n"},
    {"-MD", 2, "-MD: Missing directory path.\n", "-MD: Missing mount point.\n",
     [](ViewerBase&, const nString& path, const nString& prefix) {
         MountNew(nMakeShared<IO::CFile>(path.GetText()), prefix.GetText());
         return true;
     },
     "-MD <path> <mount> : Mount a file system directory.\n"},
    {"-S", 1, "-S: Missing search path.\n", nullptr,
     [](ViewerBase&, const nString& path, const nString&) {
         MountNew(nMakeShared<IO::CFile>(path.GetText()), nullptr);
         return true;
     },
     "-S <path>          : Add search path.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Data output (default: -r egl -m al):\n\n"},
    {"-r", 1, "-r: Missing renderer id.\n", nullptr,
     [](ViewerBase& v, const nString& id, const nString&) { v.rendererId = id; return true; },
     "-r <ID>            : Output renderer ('list' for details).\n"},
    {"-m", 1, "-m: Missing mixer id.\n", nullptr,
     [](ViewerBase& v, const nString& id, const nString&) { v.mixerId = id; return true; },
     "-m <ID>            : Output audio mixer ('list' for details).\n"},
    {"-w", 1, "-w: Missing width value.\n", nullptr,
     [](ViewerBase& v, const nString& value, const nString&) {
         ParsePositiveSetting("-w", value, v.width, false);
         return true;
     },
     "-w <Width>         : Display width in pixels.\n"},
    {"-h", 1, "-h: Missing height value.\n", nullptr,
     [](ViewerBase& v, const nString& value, const nString&) {
         ParsePositiveSetting("-h", value, v.height, false);
         return true;
     },
     "-h <Height>        : Display height in pixels.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Script interface:\n\n"},
    {"-I", 1, "-I: Missing include path.\n", nullptr,
     [](ViewerBase& v, const nString& path, const nString&) {
         if (v.includes.InsertAfter(path, nullptr))
             return true;
         Log::Out() << "[!] Failed to allocate include structure.\n";
         return false;
     },
     "-I <include>       : Include a script.\n"},
    {"-Ds", 2, "-Ds: Incomplete key-value pair. (eg. -Ds my_var \"String Value\")\n", nullptr,
     [](ViewerBase& v, const nString& name, const nString& text) {
         nVariant* define = new nVariant();
         define->SetNamedString(name.GetText(), text.GetText());
         return AddDefine(v, define);
     },
     "-Ds <var> <string> : Define and initialize a variable.\n"},
    {"-Di", 2, "-Di: Incomplete key-value pair. (eg. -Di my_var 5)\n", nullptr,
     [](ViewerBase& v, const nString& name, const nString& text) {
         nVariant* define = new nVariant();
         define->SetNamedInt(name.GetText(), ParseInt(text));
         return AddDefine(v, define);
     },
     "-Di <var> <int>    : Define and initialize a variable.\n"},
    {"-Df", 2, "-Df: Incomplete key-value pair. (eg. -Df my_var 5.5)\n", nullptr,
     [](ViewerBase& v, const nString& name, const nString& text) {
         nVariant* define = new nVariant();
         define->SetNamedFloat(name.GetText(), ParseFloat(text.GetText()));
         return AddDefine(v, define);
     },
     "-Df <var> <float>  : Define and initialize a variable.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Raytracer interface (scene view only):\n\n"},
    {"-R", 1, "-R: Missing raytracer output path.\n", nullptr,
     [](ViewerBase& v, const nString& path, const nString&) { v.raytraceFolder = path; return true; },
     "-R <path>          : Raytrace each frame to a directory.\n"},
    {"-Rw", 1, "-Rw: Missing raytracer frame width.\n", nullptr,
     [](ViewerBase& v, const nString& value, const nString&) {
         ParsePositiveSetting("-Rw", value, v.raytraceWidth, true);
         return true;
     },
     "-Rw <int>          : Specify the raytracer frame width.\n"},
    {"-Rh", 1, "-Rh: Missing raytracer frame height.\n", nullptr,
     [](ViewerBase& v, const nString& value, const nString&) {
         ParsePositiveSetting("-Rh", value, v.raytraceHeight, true);
         return true;
     },
     "-Rh <int>          : Specify the raytracer frame height.\n"},
    {"-Raa", 1, "-Raa: Missing raytracer AA grid size.\n", nullptr,
     [](ViewerBase& v, const nString& value, const nString&) {
         ParsePositiveSetting("-Raa", value, v.raytraceGridSize, false);
         return true;
     },
     "-Raa <int>         : Specify the raytracer AA grid size (default: 4).\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Program flags:\n\n"},
    {"-remote", 0, nullptr, nullptr,
     [](ViewerBase& v, const nString&, const nString&) { return SetFlag(v.remoteMode); },
     "-remote            : Start the viewer in remote mode (listens on port 999).\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {"-ignore_esc", 0, nullptr, nullptr,
     [](ViewerBase& v, const nString&, const nString&) { return SetFlag(v.ignoreEscape); },
     "-ignore_esc        : Do not exit when escape is pressed.\n"},
    {"-ignore_missing", 0, nullptr, nullptr,
     [](ViewerBase& v, const nString&, const nString&) { return SetFlag(v.ignoreMissing); },
     "-ignore_missing    : Do not exit on missing resource.\n"},
    {"-ignore_bootstrap", 0, nullptr, nullptr,
     [](ViewerBase& v, const nString&, const nString&) { return SetFlag(v.ignoreBootstrap); },
     "-ignore_bootstrap  : Ignore the bootstrap file.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {"-tool_mode", 0, nullptr, nullptr,
     [](ViewerBase& v, const nString&, const nString&) { return SetFlag(v.toolMode); },
     "-tool_mode         : Execute as if ran in the editor.\n"},
    {"-safe_mode", 0, nullptr, nullptr,
     [](ViewerBase& v, const nString&, const nString&) { return SetFlag(v.safeMode); },
     "-safe_mode         : Enable renderer/mixer safe-mode.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {"-fallback_disk_fs", 0, nullptr, nullptr,
     [](ViewerBase&, const nString&, const nString&) {
         MountNew(nMakeShared<IO::CFile>(), nullptr);
         return true;
     },
     "-fallback_disk_fs  : Enable disk file system fallback.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {"-enable_profiler", 0, nullptr, nullptr,
     [](ViewerBase& v, const nString&, const nString&) { return SetFlag(v.showProfiler); },
     "-enable_profiler   : Enable on-screen performance profiler.\n"},
    {"-memory_profiler", 0, nullptr, nullptr,
     [](ViewerBase& v, const nString&, const nString&) { return SetFlag(v.showMemoryProfiler); },
     "-memory_profiler   : Enable on-screen memory profiler.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {"-log_level", 1, "-log_level: Missing mask.\n", nullptr,
     [](ViewerBase&, const nString& letters, const nString&) {
         Log::Out().SetLevelMask(Log::MaskFromLetters(letters.GetText()));
         return true;
     },
     "-log_level <mask>  : Set the engine log level mask (eg. -log_level !S*).\n"
     "                     n: None\n"
     "                     s: Standard\n"
     "                     H: Header\n"
     "                     *: Warning\n"
     "                     !: Error\n"
     "                     S: Script\n"
     "                     a: All (default)\n"},
    {"-time_live", 1, "-time_live: Missing mask.\n", nullptr,
     [](ViewerBase& v, const nString& seconds, const nString&) {
         v.timeToLive = ParseInt(seconds);
         return true;
     },
     "-time_live <sec>   : Set runtime time-to-live in seconds.\n"},
};

} // namespace

bool ViewerBase::ParseCommandLine(nStack<nString>& arguments)
{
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
    sessionType = SessionScene;
    uint32_t index = 0;
    if (arguments[0] != "-remote")
    {
        inputPath = arguments[0];
        index = 1;
    }
    for (; index < arguments.GetCount(); ++index)
    {
        const OptionMatch match = ApplyCommandLineOption(kOptions, *this, arguments, index);
        if (match == OptionMatch::Failed)
            return false;
        if (match == OptionMatch::Applied)
            continue;
        nString unknown = arguments[index];
        if (!ParseOption(arguments, index))
        {
            Log::Out() << "[!] Unknown command line parameter '" << unknown << "'\n";
            return false;
        }
    }
    return true;
}

bool ViewerBase::LoadBootstrapFile(nStack<nString>& arguments)
{
    IO::Handle* file = Files()->Open("bootstrap.txt", IO::OpenRead);
    if (file)
        dataSourceKind = DataSourceFolder;
    else
    {
        MountNew(nMakeShared<IO::Archive>("@root/native/000.bva"), "@core/");
        file = Files()->Open("@core/bootstrap.txt", IO::OpenRead);
        if (!file)
            return false;
        dataSourceKind = DataSourceArchive;
        basePath = "@root/native/000.bva";
    }
    int32_t size = file->GetSize();
    nString text;
    if (size > 0)
    {
        nArray<char> bytes;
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
        while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' '))
            buffer[--length] = 0;
        text.ResetCaches();
    }
    SplitArguments(text, arguments);
    return true;
}

void ViewerBase::LoadVersionBootstrapScript(const char* name)
{
    nMetaFile versions;
    if (!nMetaFile::Load("@root/.reserved/versions.rls", versions, true))
        return;
    nMetaTag* root = versions.GetTag("Versions");
    if (!root || !name)
        return;
    for (nMetaTag* child : root->GetChildren())
    {
        if (!child)
            continue;
        nMetaTag* versionName = child->GetTypedTag("Name", nVariant::TypeString);
        if (!versionName || nString(versionName->GetValue().GetText()) != name)
            continue;
        nMetaTag* script = child->GetTypedTag("BootstrapScript", nVariant::TypeString);
        if (!script)
            continue;
        bootstrapScript = script->GetValue().GetText();
        return;
    }
}

void ViewerBase::PrintCommandLineUsage()
{
    nString usage;
    GetUsageText(usage);
    Log::Out() << "Usage: zedeziv-viewer input(.nms|.ngp) <-P> <-f|-A> <-S>\n\n";
    Log::Out() << usage << "\n";
    PrintUsage();
}

void ViewerBase::GetUsageText(nString& out)
{
    // Only options this viewer really has, and renderers that exist.
    out = "";
    for (const Option& option : kOptions)
        out.Append(option.usage);
}

bool ViewerBase::LoadEngineConfig(const char* path)
{
    if (!nMetaFile::Load(path, configTags, true))
        return false;
    if (nMetaTag* tag = configTags.GetTag("Fullscreen"); tag && tag->GetType() == nVariant::TypeBool)
        tag->GetValue().GetBool(fullscreen);
    if (nMetaTag* tag = configTags.GetTag("Width"); tag && tag->GetType() == nVariant::TypeInt)
    {
        int32_t value = 0;
        tag->GetValue().GetInt(value);
        AcceptPositiveSetting("Width", value, nString::Format("%d", value).GetText(), width, false);
    }
    if (nMetaTag* tag = configTags.GetTag("Height"); tag && tag->GetType() == nVariant::TypeInt)
    {
        int32_t value = 0;
        tag->GetValue().GetInt(value);
        AcceptPositiveSetting("Height", value, nString::Format("%d", value).GetText(), height, false);
    }
    if (nMetaTag* tag = configTags.GetTag("AspectRatio"); tag && tag->GetType() == nVariant::TypeFloat)
        tag->GetValue().GetFloat(aspectRatio);
    ApplyAspectRatio();
    return true;
}

nString ViewerBase::GetRaytraceFileName(const char* folder, int64_t frame)
{
    return nString::Format("%s/out_%05lld.tga", folder ? folder : "", static_cast<long long>(frame));
}


ViewerBase::~ViewerBase()
{
    ViewerBase::Close();
    nSharedObject::Release(scene);
    scene = nullptr;
    delete project;
    project = nullptr;
    ReplaceMixer(nullptr);
    ReplaceRenderer(nullptr);
    ReleaseFactories();
    nSharedObject::Release(scriptVM);
    scriptVM = nullptr;
    ReleaseRemoteFileSystem();
    UnmountDataSource();
    delete monitorServer;
    monitorServer = nullptr;
    for (nVariant* define : defines)
        delete define;
    defines.Clear();
    delete quadBatch;
    quadBatch = nullptr;
    // The viewer owns the input system it was given.
    SetInputSystem(nullptr);
}

ViewerBase::State ViewerBase::Step()
{
    fpsCounter.Update();
    UpdateInput();
    bool keepRunning = PumpMessages();
    switch (state)
    {
    case StateStart:
        if (remoteMode)
        {
            if (!StartMonitor())
            {
                exitCode = 1;
                state = StateQuit;
                break;
            }
            Log::Out() << "[H] Waiting for controller connection...\n";
            state = StateWaiting;
        }
        else
            state = StateOpenSession;
        break;
    case StateQuit:
        break;
    case StateControllerConnected:
        if (!monitorServer || !monitorServer->HasController())
        {
            Log::Out() << "[H] Controller lost, waiting for controller connection...\n";
            state = StateWaiting;
        }
        break;
    case StateWaiting:
        if (monitorServer && monitorServer->HasController())
        {
            Log::Out() << "[H] Controller connected.\n";
            state = StateControllerConnected;
        }
        if (!keepRunning)
            state = StateQuit;
        break;
    case StateOpenSession:
        if (Open() && StartSession())
        {
            Log::Out() << "[H] Session running.\n";
            m_closingLogged = false;
            state = StateRunning;
        }
        else if (remoteMode)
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
        if (state == StateRunning)
        {
            if (remoteMode && (!monitorServer || !monitorServer->HasController()))
                state = StateCloseSession;
            if (!keepRunning)
                state = StateCloseSession;
        }
        if (state != StateRunning)
            LogClosing();
        break;
    case StateCloseSession:
        CloseSession();
        Close();
        if (remoteMode)
        {
            if (monitorServer && monitorServer->HasController())
                monitorServer->SendEndSession();
            ReleaseRemoteFileSystem();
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
    if (monitorServer)
        monitorServer->Service();
    return state;
}

void ViewerBase::RequestSession()
{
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
    Log::Out() << "[H] Closing session.\n";
}

bool ViewerBase::StartMonitor()
{
    delete monitorServer;
    monitorServer = m_subsystems->NewMonitorServer(*this);
    if (!monitorServer)
    {
        Log::Out() << "[!] Remote mode is not available: no editor link in this build.\n";
        return false;
    }
    OnMonitorCreated();
    if (!monitorServer->StartServer(nullptr, remotePort))
    {
        // The link may listen elsewhere than remotePort: name the port it tried.
        Log::Out() << "[!] Monitor server failed to listen on port " << monitorServer->GetListenPort() << ".\n";
        return false;
    }
    return true;
}

bool ViewerBase::Open()
{
    IO::Handle* noise = Files()->Open("@core/noise.tga", IO::OpenRead);
    if (!noise)
    {
        Log::Out() << "[!] @core is not properly mounted.\n";
        return false;
    }
    delete noise;
    InstallEmbeddedResourceHandler();
    ReplaceFactories();
    if (!CreateRenderer() || !CreateMixer())
        return false;
    LoadRendererConfig();
    if (!OpenDisplay() || !OpenMixer())
        return false;
    DeleteFonts();
    static const char* const kFonts[3][2] = {
        {"@core/fonts/profiler_base.nml", "@core/fonts/profiler_base"},
        {"@core/fonts/profiler_bold.nml", "@core/fonts/profiler_bold"},
        {"@core/fonts/fps.nml", "@core/fonts/fps"},
    };
    nRasterFont** slots[3] = {&profilerFont, &profilerBoldFont, &fpsFont};
    for (int i = 0; i < 3; ++i)
    {
        // The overlay draws with whatever loaded: the result is not needed.
        *slots[i] = new nRasterFont();
        (*slots[i])->Load(GetRendererFactory(), kFonts[i][0], kFonts[i][1]);
    }
    delete quadBatch;
    quadBatch = new nQuadBatch(renderer);
    BindInputWindow();
    return true;
}

bool ViewerBase::StartSession()
{
    missingResources = false;
    OnSessionOpening();
    if (!SetupScriptVM())
        return false;
    delete project;
    project = m_subsystems->NewProject(scriptVM, factories);
    if (!project)
    {
        Log::Out() << "[!] Failed to create project object.\n";
        return false;
    }
    project->SetFactory(new BulletProjectFactory(m_subsystems));
    if (!MountDataSource() || !CreateSessionContent())
        return false;
    sessionStartTicks = Platform::Get()->GetTicks();
    m_raytraceFolderRefused = false;
    return true;
}

bool ViewerBase::SetupScriptVM()
{
    nSharedObject::Release(scriptVM);
    scriptVM = m_subsystems->NewScriptVM();
    if (!scriptVM)
    {
        Log::Out() << "[!] Failed to create script VM: no script runtime in this build.\n";
        return false;
    }
    scriptVM->AddRef();
    if (!scriptVM->Open())
        return false;
    if (monitorServer)
        monitorServer->SetVM(scriptVM);
    else
        scriptVM->SetEventHooks(NewEventHookTable(), false);
    scriptVM->RegisterEngineBindings();
    if (!scriptVM->ExecuteFile("@core/script/nad.nut", nullptr))
    {
        Log::Out() << "[!] Core script '@core/script/nad.nut' could not be run.\n";
        return false;
    }
    for (nVariant* define : defines)
    {
        if (define)
            scriptVM->SetSlot(define->GetName().GetText(), *define, nullptr);
    }
    for (const nString& path : includes)
    {
        if (!scriptVM->ExecuteFile(path.GetText(), nullptr))
        {
            Log::Out() << "[!] Script include '" << path << "' could not be run.\n";
            return false;
        }
    }
    if (!bootstrapScript.IsTextEmpty() &&
        !scriptVM->ExecuteBuffer(bootstrapScript.GetText(), bootstrapScript.GetLength(), nullptr, "Bootstrap"))
        return false;
    return true;
}

nScriptVM::EventHookTable* ViewerBase::NewEventHookTable()
{
    return nullptr;
}

bool ViewerBase::MountDataSource()
{
    // A driver left by an earlier session must not keep serving files.
    UnmountDataSource();
    nSharedPtr<IO::Base> driver;
    if (dataSourceKind == DataSourceFolder)
    {
        // The folder driver serves whatever is there, so a wrong path would
        // only show as every file missing.
        struct stat info = {};
        if (stat(basePath.GetText() ? basePath.GetText() : "", &info) != 0 || !S_ISDIR(info.st_mode))
            Log::Out() << "[*] Data source '" << basePath << "' was not found.\n";
        driver = nMakeShared<IO::CFile>(basePath.GetText()).Get();
    }
    else if (dataSourceKind == DataSourceArchive)
        driver = nMakeShared<IO::Archive>(basePath.GetText()).Get();
    if (MountNew(driver, nullptr))
        m_dataSource = std::move(driver);
    return true;
}

void ViewerBase::ReleaseRemoteFileSystem()
{
    if (!remoteFileSystem)
        return;
    Files()->Unmount(remoteFileSystem);
    nSharedObject::Release(remoteFileSystem);
    remoteFileSystem = nullptr;
}

void ViewerBase::UnmountDataSource()
{
    if (!m_dataSource)
        return;
    Files()->Unmount(m_dataSource.Get());
    m_dataSource = nullptr;
}

bool ViewerBase::CreateSessionContent()
{
    // The editor's input decides each remote session's kind; the frame
    // updates and renders by it.
    if (remoteMode)
        sessionType = sceneInput.GetRoots().IsEmpty() ? SessionProject : SessionScene;
    const SessionType type = sessionType;
    Log::Out() << "Session type: " << type << "\n";
    // A scene session's input is the scene: there is no project file to read.
    bool projectRead = (type == SessionProject || remoteMode) && OpenProjectInput();
    if (!projectRead && type == SessionProject)
    {
        // A local file's reader has already said why.
        if (remoteMode)
            Log::Out() << "[!] No project in the session input.\n";
        return false;
    }
    if (!project->Open(renderer, mixer, type == SessionProject))
        return false;
    if (type == SessionProject)
    {
        project->Setup();
        return true;
    }
    nSharedObject::Release(scene);
    scene = m_subsystems->NewScene(scriptVM);
    if (!scene)
    {
        Log::Out() << "[!] Failed to create scene object.\n";
        return false;
    }
    scene->AddRef();
    scene->SetClock(&project->GetClock());
    nIProjectFactory* projectFactory = project->GetFactory();
    if (!scene->SetPhysicWorld(projectFactory ? projectFactory->CreatePhysicWorld() : nullptr))
    {
        Log::Out() << "[!] Failed to open the scene's physics world.\n";
        return false;
    }
    if (!OpenScene())
        return false;
    // The editor's order: the scene's scripts see their globals before the
    // instances load and the items are set up.
    const nSceneLoadMode mode = toolMode ? SceneLoadTool : SceneLoadRuntime;
    if (!LoadSceneFromNml(SceneLoadAll, mode, scene, sceneInput.GetTag("Scene"), nullptr))
    {
        Log::Out() << "[!] Could not read the scene of '" << inputPath << "'.\n";
        return false;
    }
    scene->SetName(inputPath.GetText());
    scene->SetScriptGlobals(nullptr);
    scene->SetupInstances();
    scene->RenderSetup(factories, true);
    scene->Setup(mode);
    scene->Reset();
    return true;
}

bool ViewerBase::OpenProjectInput()
{
    if (remoteMode)
    {
        nMetaTag* root = environmentInput.GetRoots().IsEmpty() ? nullptr : environmentInput.GetRoots().GetHead()->value;
        return root && project->FromMetaTag(*root);
    }
    nMetaFile document;
    if (!LoadSessionInput("Project", inputPath.GetText(), document))
        return false;
    if (document.GetRoots().IsEmpty())
    {
        Log::Out() << "[!] Project file '" << inputPath << "' holds no project.\n";
        return false;
    }
    nMetaTag* root = document.GetRoots().GetHead()->value;
    return root && project->FromMetaTag(*root);
}

bool ViewerBase::OpenScene()
{
    if (!remoteMode && !LoadSessionInput("Scene", inputPath.GetText(), sceneInput))
        return false;
    nMetaTag* tag = sceneInput.GetTag("Scene");
    if (!tag)
    {
        Log::Out() << "[!] No 'Scene' tag in '" << inputPath << "'.\n";
        return false;
    }
    return true;
}

void ViewerBase::CloseSession()
{
    nSharedObject::Release(scene);
    scene = nullptr;
    delete project;
    project = nullptr;
    if (scriptVM)
    {
        scriptVM->Close();
        scriptVM->Release();
        scriptVM = nullptr;
    }
    UnmountDataSource();
}

void ViewerBase::Close()
{
    CloseSession();
    DeleteFonts();
    ReleaseFactories();
    ReplaceRenderer(nullptr);
    ReplaceMixer(nullptr);
    // A document changed before the next session must be extracted afresh.
    nEmbeddedResourceExtractor::ClearExtractedResources(*Files());
}

void ViewerBase::DeleteFonts()
{
    delete profilerFont;
    delete profilerBoldFont;
    delete fpsFont;
    profilerFont = profilerBoldFont = fpsFont = nullptr;
}

bool ViewerBase::CheckCloseRequests()
{
    if (scriptVM && scriptVM->GetState() == nScriptVM::StateException)
    {
        Log::Out() << "[!] Closing session due to script exception.\n";
        return true;
    }
    if (scriptVM && scriptVM->GetState() == nScriptVM::StateKilled)
        return true;
    if (missingResources && !ignoreMissing)
    {
        Log::Out() << "[!] Closing session due to missing resources.\n";
        return true;
    }
    return false;
}

void ViewerBase::Frame()
{
    if (scene)
        scene->ResetStatistics();
    if (project)
        project->ResetStatistics();
    if (renderer)
        RendererResetStatistics();
    if (project)
    {
        project->GetClock().Update();
        project->SetClockGlobals();
    }
    float x = 32.0f;
    float y = 32.0f;
    nRasterFont* fonts[2] = {profilerFont, profilerBoldFont};
    bool closeSession = false;
    if (sessionType == SessionScene && scene)
    {
        scene->Update();
        scene->Render(renderer);
        if (nIUIScene* ui = scene->GetUIScene())
        {
            ui->Render(renderer, quadBatch);
            scene->GetEvent()->OnRenderUIDone(scene);
            ui->DrawGlobalFade();
        }
        else
            scene->GetEvent()->OnRenderUIDone(scene);
        if (debugPhysics && scene->GetPhysicWorld())
        {
            RendererDebugPhysicsPrologue();
            // The camera the prologue applied places the debug texts.
            scene->GetPhysicWorld()->DebugDraw(renderer, renderer ? renderer->GetViewItem() : nullptr, profilerFont);
        }
        if (scene->GetFlags() & nScene::FlagEndRequested)
            closeSession = true;
        if (!raytraceFolder.IsTextEmpty())
            RaytraceFrame();
    }
    else if (sessionType == SessionProject && project)
    {
        project->Update();
        project->Render(renderer);
        if (showProfiler)
            project->DrawSceneList(fonts, x, y, renderer);
        if (project->quitFlags & nProject::QuitRequested)
            closeSession = true;
    }
    RendererOverlayAndShow(fonts);
    ++frameCount;
    if (CheckCloseRequests())
        closeSession = true;
    if (timeToLive != 0)
    {
        // 64 bits: timeToLive x 10000 overflows 32 bits after about 60 hours.
        Platform* platform = Platform::Get();
        int64_t elapsed = platform->GetTicks() - sessionStartTicks;
        if (elapsed > int64_t(timeToLive) * int64_t(platform->GetTickFrequency()))
            closeSession = true;
    }
    if (closeSession)
        state = StateCloseSession;
}

namespace {

// The folder raytraced frames go to, on disk: a mounted prefix resolves to
// its folder, anything else is a folder of the machine, absolute or from the
// working folder.
std::string RaytraceNativeFolder(const nString& folder)
{
    nString native;
    Files()->GetNativePath(native, folder.GetText());
    return native.IsTextEmpty() ? std::string(folder.GetText()) : std::string(native.GetText());
}

// Writes the whole file or none of it.
bool WriteRaytracedFrame(const nPicture& picture, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!EncodePictureTGA(picture, bytes))
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        Log::Out() << "[!] Cannot write to '" << path.c_str() << "'.\n";
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    Log::Out() << "[!] Failed to write '" << path.c_str() << "'.\n";
    std::remove(path.c_str());
    return false;
}

} // namespace

bool ViewerBase::CheckRaytraceFolder()
{
    // A missing or read-only folder would cost a render per frame for nothing.
    const std::string path = RaytraceNativeFolder(raytraceFolder);
    struct stat info;
    const bool usable =
        stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
    if (!usable && !m_raytraceFolderRefused)
        Log::Out() << "[!] Cannot raytrace to '" << raytraceFolder.GetText() << "': missing or not writable.\n";
    m_raytraceFolderRefused = !usable;
    return usable;
}

void ViewerBase::RaytraceFrame()
{
    if (!CheckRaytraceFolder())
        return;
    int32_t frameWidth = raytraceWidth == -1 ? width : raytraceWidth;
    int32_t frameHeight = raytraceHeight == -1 ? height : raytraceHeight;
    Log::Out() << "[H] Raytracing frame " << frameCount << " (" << frameWidth << "x" << frameHeight << ")...\n";
    nRaytracer* raytracer = m_subsystems->NewRaytracer(factories);
    if (!raytracer)
    {
        Log::Out() << "[!] No raytracer in this build.\n";
        return;
    }
    if (raytracer->SetScene(scene))
    {
        nPicture picture;
        nRaytracerSettings settings = raytracer->GetSettings();
        settings.AntialiasGrid = uint32_t(raytraceGridSize);
        raytracer->SetSettings(settings);
        if (raytracer->Render(picture, frameWidth, frameHeight))
        {
            const std::string folder = RaytraceNativeFolder(raytraceFolder);
            WriteRaytracedFrame(picture, GetRaytraceFileName(folder.c_str(), frameCount).GetText());
        }
    }
    delete raytracer;
}

void ViewerBase::Suspend()
{
    if (project)
        project->CallScript("OnSuspend");
    if (mixer)
        MixerSuspend(true);
}

void ViewerBase::Resume()
{
    if (project)
        project->CallScript("OnResume");
    if (mixer)
        MixerSuspend(false);
    if (project)
        project->GetClock().Start();
}


void ViewerBase::SetInputSystem(nInputSystem* input)
{
    // Scripts find the devices through the platform: it never keeps one
    // this viewer has deleted.
    Bv::Platform* platform = Bv::Platform::Get();
    if (platform->GetInputSystem() == m_inputSystem)
        platform->SetInputSystem(input);
    if (input != m_inputSystem)
        delete m_inputSystem;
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
    if (renderer && renderer != next)
    {
        if (m_inputSystem && m_inputSystem->GetWindow() == reinterpret_cast<void*>(renderer->GetOutputWindowHandle()))
            m_inputSystem->BindWindow(nullptr);
        renderer->Close();
        delete renderer;
    }
    renderer = next;
}

void ViewerBase::ReplaceMixer(nMixer* next)
{
    if (mixer && mixer != next)
    {
        mixer->Close();
        delete mixer;
    }
    mixer = next;
}

void ViewerBase::ApplyAspectRatio()
{
    if (renderer)
        renderer->SetAspectRatio(aspectRatio);
}

void ViewerBase::LoadRendererConfig()
{
    if (!renderer)
        return;
    nRegistry& registry = renderer->GetRegistry();
    nMetaFile::Load(configPath.GetText(), registry, true);
    if (safeMode)
    {
        nVariant off(false);
        registry.SetKey("Shader:Enable", &off);
    }
    registry.SendBatchComplete();
}

void ViewerBase::RendererResetStatistics()
{
    renderer->ResetStatistics();
}

void ViewerBase::RendererDebugPhysicsPrologue()
{
    if (!renderer)
        return;
    renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, nRenderer::ClearDepth);
    renderer->ApplyView();
}

void ViewerBase::RendererOverlayAndShow(nRasterFont** fonts)
{
    if (!renderer)
        return;
    nRectF viewport;
    renderer->GetViewport(&viewport);
    if (showProfiler)
    {
        float x = viewport.GetWidth() - 400.0f;
        float y = 32.0f;
        renderer->DrawStatistics(fonts, &x, &y);
        nString text = nString::Format("%02.01f\n", double(fpsCounter.GetFramesPerSecond()));
        nTextPlacement placement;
        placement.aspect = 1;
        placement.normalized = 0;
        nColor shadow(0.0f, 0.0f, 0.0f, 0.5f);
        float sx = 32.0f;
        float sy = viewport.GetHeight() - 102.0f;
        renderer->Write(fpsFont, text.GetText(), &sx, &sy, &placement, 1.0f, &shadow, 0);
        sx = 32.0f;
        sy = viewport.GetHeight() - 112.0f;
        renderer->Write(fpsFont, text.GetText(), &sx, &sy, &placement, 1.0f, nullptr, 0);
    }
    renderer->ShowFrame();
}

void ViewerBase::MixerSuspend(bool suspend)
{
    if (suspend)
        mixer->Suspend();
    else
        mixer->Resume();
}


void ViewerBase::ReplaceFactories()
{
    ReleaseFactories();
    factories = new nResourceFactories();
    factories->AddRef();
}

void ViewerBase::ReleaseFactories()
{
    nSharedObject::Release(factories);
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
    factories->SetRendererFactory(renderer ? new nCachedRendererResourceFactory(renderer) : nullptr);
}

void ViewerBase::SetMixerFactory()
{
    if (factories)
        factories->SetMixerFactory(mixer ? new nCachedMixerResourceFactory(mixer) : nullptr);
}

} // namespace Bv
