#include "viewer/ViewerBase.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "platform/Platform.h"
#include "platform/io/Archive.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "audio/nMixer.h"
#include "platform/input/nInputSystem.h"
#include "platform/io/Cache.h"
#include "audio/nCachedMixerResourceFactory.h"
#include "video/nCachedGraphicResourceFactory.h"
#include "video/nCachedRendererResourceFactory.h"
#include "video/nRenderer.h"
#include "video/nResourceFactories.h"
#include "platform/io/nEmbeddedResourceExtractor.h"
#include "resources/PictureTGA.h"
#include "resources/nPicture.h"
#include "viewer/nIProjectFactory.h"
#include "viewer/MonitorLink.h"
#include "physics/nPhysicWorld.h"
#include "viewer/nProject.h"
#include "viewer/nRasterFont.h"
#include "viewer/nRaytracer.h"
#include "scene/nScene.h"
#include "script/base/nScriptVM.h"
#include "scene/nIUIScene.h"
#include "viewer/BulletProjectFactory.h"
#include "viewer/ViewerSubsystems.h"

namespace Bv {

namespace {

Log& Out()
{
    return *Log::Global()->current;
}

IO::FileSystem* Files()
{
    return Platform::Get()->GetFileSystem();
}

// Mounts a new driver; a driver nobody took is deleted again.
bool MountNew(IO::Base* driver, const char* prefix)
{
    if (Files()->Mount(driver, prefix))
        return true;
    if (driver->GetRefCount() == 0)
        delete driver;
    return false;
}

// One option of the table that takes values: its name and the message
// logged when a value is missing.
struct ValueOption
{
    const char* name;
    const char* missing;
};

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
    Out() << "[*] " << option << ": invalid value '" << text << "', keeping " << out << ".\n";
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
        const nString& arg = arguments[index];
        if (arg == "-P")
            sessionType = SessionProject;
        else if (arg == "-remote")
            remoteMode = true;
        else if (arg == "-ignore_bootstrap")
            ignoreBootstrap = true;
        else if (arg == "-ignore_esc")
            ignoreEscape = true;
        else if (arg == "-ignore_missing")
            ignoreMissing = true;
        else if (arg == "-tool_mode")
            toolMode = true;
        else if (arg == "-fallback_disk_fs")
            MountNew(new IO::CFile(), nullptr);
        else if (arg == "-safe_mode")
            safeMode = true;
        else if (arg == "-enable_profiler")
            showProfiler = true;
        else if (arg == "-memory_profiler")
            showMemoryProfiler = true;
        else
        {
            bool handled = false;
            if (!ParseValueOption(arguments, index, handled))
                return false;
            if (handled)
                continue;
            nString unknown = arg;
            if (!ParseOption(arguments, index))
            {
                Out() << "[!] Unknown command line parameter '" << unknown << "'\n";
                return false;
            }
        }
    }
    return true;
}

// The options of the table that read values, in matching order.
bool ViewerBase::ParseValueOption(nStack<nString>& arguments, uint32_t& index, bool& handled)
{
    static const ValueOption kOptions[] = {
        {"-version", "-version: Missing version name.\n"},
        {"-time_live", "-time_live: Missing mask.\n"},
        {"-log_level", "-log_level: Missing mask.\n"},
        {"-C", "-C: Missing configuration file path.\n"},
        {"-f", "-f: Missing root path.\n"},
        {"-A", "-A: Missing archive path.\n"},
        {"-r", "-r: Missing renderer id.\n"},
        {"-w", "-w: Missing width value.\n"},
        {"-h", "-h: Missing height value.\n"},
        {"-m", "-m: Missing mixer id.\n"},
        {"-S", "-S: Missing search path.\n"},
        {"-CC", "-CC: Missing core path.\n"},
        {"-MD", "-MD: Missing directory path.\n"},
        {"-R", "-R: Missing raytracer output path.\n"},
        {"-Rw", "-Rw: Missing raytracer frame width.\n"},
        {"-Rh", "-Rh: Missing raytracer frame height.\n"},
        {"-Raa", "-Raa: Missing raytracer AA grid size.\n"},
        {"-I", "-I: Missing include path.\n"},
        {"-Ds", "-Ds: Incomplete key-value pair. (eg. -Ds my_var \"String Value\")\n"},
        {"-Di", "-Di: Incomplete key-value pair. (eg. -Di my_var 5)\n"},
        {"-Df", "-Df: Incomplete key-value pair. (eg. -Df my_var 5.5)\n"},
    };
    const nString& arg = arguments[index];
    const ValueOption* option = nullptr;
    for (const ValueOption& candidate : kOptions)
    {
        if (arg == candidate.name)
        {
            option = &candidate;
            break;
        }
    }
    handled = option != nullptr;
    if (!option)
        return true;
    const char* name = option->name;
    uint32_t remaining = arguments.GetCount() - index - 1;
    bool pair = name[1] == 'D' && name[2] != 0 && name[3] == 0 && name[2] != 'D';
    if (remaining == 0 || (pair && remaining < 2))
    {
        Out() << "[!] " << option->missing;
        return false;
    }
    const nString& value = arguments[++index];
    nString optionName = name;
    if (optionName == "-version")
        LoadVersionBootstrapScript(value.GetText());
    else if (optionName == "-time_live")
        timeToLive = ParseInt(value);
    else if (optionName == "-log_level")
        Log::GetCurrent()->SetLevelMask(Log::MaskFromLetters(value.GetText()));
    else if (optionName == "-C")
        configPath = value;
    else if (optionName == "-f" || optionName == "-A")
    {
        basePath = value;
        dataSourceKind = optionName == "-f" ? DataSourceFolder : DataSourceArchive;
    }
    else if (optionName == "-r")
        rendererId = value;
    else if (optionName == "-w")
        ParsePositiveSetting("-w", value, width, false);
    else if (optionName == "-h")
        ParsePositiveSetting("-h", value, height, false);
    else if (optionName == "-m")
        mixerId = value;
    else if (optionName == "-S")
        MountNew(new IO::CFile(value.GetText()), nullptr);
    else if (optionName == "-CC")
    {
        MountNew(new IO::CFile(value.GetText()), "@core/");
        MountNew(new IO::CFile(value.GetText()), nullptr);
    }
    else if (optionName == "-MD")
    {
        if (index + 1 >= arguments.GetCount())
        {
            Out() << "[!] -MD: Missing mount point.\n";
            return false;
        }
        const nString& prefix = arguments[++index];
        MountNew(new IO::CFile(value.GetText()), prefix.GetText());
    }
    else if (optionName == "-R")
        raytraceFolder = value;
    else if (optionName == "-Rw")
        ParsePositiveSetting("-Rw", value, raytraceWidth, true);
    else if (optionName == "-Rh")
        ParsePositiveSetting("-Rh", value, raytraceHeight, true);
    else if (optionName == "-Raa")
        ParsePositiveSetting("-Raa", value, raytraceGridSize, false);
    else if (optionName == "-I")
    {
        if (!includes.InsertAfter(value, nullptr))
        {
            Out() << "[!] Failed to allocate include structure.\n";
            return false;
        }
    }
    else
    {
        // -Ds, -Di, -Df: a name and its value.
        const nString& text = arguments[++index];
        nVariant* define = new nVariant();
        if (optionName == "-Ds")
            define->SetNamedString(value.GetText(), text.GetText());
        else if (optionName == "-Di")
            define->SetNamedInt(value.GetText(), ParseInt(text));
        else
            define->SetNamedFloat(value.GetText(), ParseFloat(text.GetText()));
        if (!defines.InsertAfter(define, nullptr))
        {
            delete define;
            Out() << "[!] Failed to allocate define structure.\n";
            return false;
        }
    }
    return true;
}

bool ViewerBase::LoadBootstrapFile(nStack<nString>& arguments)
{
    IO::Handle* file = Files()->Open("bootstrap.txt", 1);
    if (file)
        dataSourceKind = DataSourceFolder;
    else
    {
        MountNew(new IO::Archive("@root/native/000.bva"), "@core/");
        file = Files()->Open("@core/bootstrap.txt", 1);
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
    Out() << "Usage: zedeziv-viewer input(.nms|.ngp) <-P> <-f|-A> <-S>\n\n";
    Out() << usage << "\n";
    PrintUsage();
}

void ViewerBase::GetUsageText(nString& out)
{
    // Only options this viewer really has, and renderers that exist.
    static const char* const kLines[] = {
        "Basic usage:\n\n",
        "-P                 : Execute a project (default: execute scene).\n",
        "-C <config path>   : Configuration file path.\n",
        "\n",
        "Data source (default: -f ./):\n\n",
        "-f <base path>     : Input data from the file system.\n",
        "-A <archive path>  : Input data from an archive.\n",
        "-version <name>    : Run a specific project version.\n",
        "\n",
        "Resource path:\n\n",
        "-CC <path>         : Mount a file system directory as core.\n",
        "-MD <path> <mount> : Mount a file system directory.\n",
        "-S <path>          : Add search path.\n",
        "\n",
        "Data output (default: -r egl -m al):\n\n",
        "-r <ID>            : Output renderer ('list' for details).\n",
        "-m <ID>            : Output audio mixer ('list' for details).\n",
        "-w <Width>         : Display width in pixels.\n",
        "-h <Height>        : Display height in pixels.\n",
        "\n",
        "Script interface:\n\n",
        "-I <include>       : Include a script.\n",
        "-Ds <var> <string> : Define and initialize a variable.\n",
        "-Di <var> <int>    : Define and initialize a variable.\n",
        "-Df <var> <float>  : Define and initialize a variable.\n",
        "\n",
        "Raytracer interface (scene view only):\n\n",
        "-R <path>          : Raytrace each frame to a directory.\n",
        "-Rw <int>          : Specify the raytracer frame width.\n",
        "-Rh <int>          : Specify the raytracer frame height.\n",
        "-Raa <int>         : Specify the raytracer AA grid size (default: 4).\n",
        "\n",
        "Program flags:\n\n",
        "-remote            : Start the viewer in remote mode (listens on port 999).\n",
        "\n",
        "-ignore_esc        : Do not exit when escape is pressed.\n",
        "-ignore_missing    : Do not exit on missing resource.\n",
        "-ignore_bootstrap  : Ignore the bootstrap file.\n",
        "\n",
        "-tool_mode         : Execute as if ran in the editor.\n",
        "-safe_mode         : Enable renderer/mixer safe-mode.\n",
        "\n",
        "-fallback_disk_fs  : Enable disk file system fallback.\n",
        "\n",
        "-enable_profiler   : Enable on-screen performance profiler.\n",
        "-memory_profiler   : Enable on-screen memory profiler.\n",
        "\n",
        "-log_level <mask>  : Set the engine log level mask (eg. -log_level !S*).\n",
        "                     n: None\n",
        "                     s: Standard\n",
        "                     H: Header\n",
        "                     *: Warning\n",
        "                     !: Error\n",
        "                     S: Script\n",
        "                     a: All (default)\n",
        "-time_live <sec>   : Set runtime time-to-live in seconds.\n",
    };
    out = "";
    for (const char* line : kLines)
        out.Append(line);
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

nString ViewerBase::GetRaytraceFileName(const char* folder, int32_t frame)
{
    return nString::Format("%s/out_%05d.tga", folder ? folder : "", frame);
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
    if (quadBatch)
        m_subsystems->DeleteQuadBatch(quadBatch);
    quadBatch = nullptr;
    // The viewer owns the input system it was given.
    SetInputSystem(nullptr);
}

int32_t ViewerBase::Step()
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
            Out() << "[H] Waiting for controller connection...\n";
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
            Out() << "[H] Controller lost, waiting for controller connection...\n";
            state = StateWaiting;
        }
        break;
    case StateWaiting:
        if (monitorServer && monitorServer->HasController())
        {
            Out() << "[H] Controller connected.\n";
            state = StateControllerConnected;
        }
        if (!keepRunning)
            state = StateQuit;
        break;
    case StateOpenSession:
        if (Open() && StartSession())
        {
            Out() << "[H] Session running.\n";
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
    Out() << "[H] Closing session.\n";
}

bool ViewerBase::StartMonitor()
{
    delete monitorServer;
    monitorServer = m_subsystems->NewMonitorServer(*this);
    if (!monitorServer)
    {
        Out() << "[!] Remote mode is not available: no editor link in this build.\n";
        return false;
    }
    OnMonitorCreated();
    if (!monitorServer->StartServer(nullptr, remotePort))
    {
        // The link may listen elsewhere than remotePort: name the port it tried.
        Out() << "[!] Monitor server failed to listen on port " << monitorServer->GetListenPort() << ".\n";
        return false;
    }
    return true;
}

bool ViewerBase::Open()
{
    IO::Handle* noise = Files()->Open("@core/noise.tga", 1);
    if (!noise)
    {
        Out() << "[!] @core is not properly mounted.\n";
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
        *slots[i] = m_subsystems->NewRasterFont();
        if (*slots[i])
            (*slots[i])->Load(GetRendererFactory(), kFonts[i][0], kFonts[i][1]);
    }
    if (quadBatch)
        m_subsystems->DeleteQuadBatch(quadBatch);
    quadBatch = m_subsystems->NewQuadBatch(renderer);
    BindInputWindow();
    return true;
}

bool ViewerBase::StartSession()
{
    missingResources = false;
    if (!SetupScriptVM())
        return false;
    delete project;
    project = m_subsystems->NewProject(scriptVM, factories);
    if (!project)
    {
        Out() << "[!] Failed to create project object.\n";
        return false;
    }
    project->SetFactory(new BulletProjectFactory(m_subsystems));
    if (!MountDataSource() || !CreateSessionContent())
        return false;
    sessionStartTicks = Platform::Get()->GetTicks();
    return true;
}

bool ViewerBase::SetupScriptVM()
{
    nSharedObject::Release(scriptVM);
    scriptVM = m_subsystems->NewScriptVM();
    if (!scriptVM)
    {
        Out() << "[!] Failed to create script VM: no script runtime in this build.\n";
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
        Out() << "[!] Core script '@core/script/nad.nut' could not be run.\n";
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
            return false;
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
    IO::Base* driver = nullptr;
    if (dataSourceKind == DataSourceFolder)
    {
        // The folder driver serves whatever is there, so a wrong path would
        // only show as every file missing.
        struct stat info = {};
        if (stat(basePath.GetText() ? basePath.GetText() : "", &info) != 0 || !S_ISDIR(info.st_mode))
            Out() << "[*] Data source '" << basePath << "' was not found.\n";
        driver = new IO::CFile(basePath.GetText());
    }
    else if (dataSourceKind == DataSourceArchive)
        driver = new IO::Archive(basePath.GetText());
    if (!driver)
        return true;
    driver->AddRef();
    if (Files()->Mount(driver, nullptr))
        m_dataSource = driver;
    else
        driver->Release();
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
    Files()->Unmount(m_dataSource);
    m_dataSource->Release();
    m_dataSource = nullptr;
}

bool ViewerBase::CreateSessionContent()
{
    int32_t type = sessionType;
    if (remoteMode)
        type = sceneInput.GetRoots().IsEmpty() ? SessionProject : SessionScene;
    Out() << "Session type: " << type << "\n";
    bool projectRead = OpenProjectInput();
    if (!projectRead && type == SessionProject)
        return false;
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
        Out() << "[!] Failed to create scene object.\n";
        return false;
    }
    scene->AddRef();
    scene->SetClock(&project->GetClock());
    nIProjectFactory* projectFactory = project->GetFactory();
    if (!scene->SetPhysicWorld(projectFactory ? projectFactory->CreatePhysicWorld() : nullptr))
        return false;
    if (!OpenScene())
        return false;
    scene->SetName(inputPath.GetText());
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
    if (!nMetaFile::Load(inputPath.GetText(), document, true) || document.GetRoots().IsEmpty())
        return false;
    nMetaTag* root = document.GetRoots().GetHead()->value;
    return root && project->FromMetaTag(*root);
}

bool ViewerBase::OpenScene()
{
    if (!remoteMode && !nMetaFile::Load(inputPath.GetText(), sceneInput, true))
        return false;
    nMetaTag* tag = sceneInput.GetTag("Scene");
    if (!tag)
    {
        Out() << "[!] No 'Scene' tag in '" << inputPath << "'.\n";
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
        Out() << "[!] Closing session due to script exception.\n";
        return true;
    }
    if (scriptVM && scriptVM->GetState() == nScriptVM::StateKilled)
        return true;
    if (missingResources && !ignoreMissing)
    {
        Out() << "[!] Closing session due to missing resources.\n";
        return true;
    }
    return false;
}

void ViewerBase::Frame()
{
    if (scene)
    {
        if (nPhysicWorld* world = scene->GetPhysicWorld())
            world->stepTime = Bv::Time();
    }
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

void ViewerBase::RaytraceFrame()
{
    int32_t frameWidth = raytraceWidth == -1 ? width : raytraceWidth;
    int32_t frameHeight = raytraceHeight == -1 ? height : raytraceHeight;
    Out() << "[H] Raytracing frame " << frameCount << " (" << frameWidth << "x" << frameHeight << ")...\n";
    nRaytracer* raytracer = m_subsystems->NewRaytracer(factories);
    if (!raytracer)
    {
        Out() << "[!] No raytracer in this build.\n";
        return;
    }
    if (raytracer->SetScene(scene))
    {
        nPicture picture;
        raytracer->gridSize = raytraceGridSize;
        if (raytracer->Render(picture, frameWidth, frameHeight))
            SavePictureTGA(*Files(), picture, GetRaytraceFileName(raytraceFolder.GetText(), frameCount).GetText());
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
    renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2);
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
    factories->SetGraphicFactory(new nCachedGraphicResourceFactory());
    factories->SetRendererFactory(renderer ? new nCachedRendererResourceFactory(renderer) : nullptr);
}

void ViewerBase::SetMixerFactory()
{
    if (factories)
        factories->SetMixerFactory(mixer ? new nCachedMixerResourceFactory(mixer) : nullptr);
}

} // namespace Bv
