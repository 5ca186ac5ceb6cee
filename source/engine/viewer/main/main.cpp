// The viewer's program entry: prepares the process (executable folder,
// picture codecs, the "@root/" mount), builds the desktop viewer, parses the
// command line, reads the engine configuration and steps the viewer until
// it quits.

#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "audio/AudioServices.h"
#include "audio/nALThread.h"
#include "audio/nThreadedMixer.h"
#include "core/Log.h"
#include "core/nMakeShared.h"
#include "core/nStack.h"
#include "core/nString.h"
#include "physics/nBulletWorld.h"
#include "platform/Platform.h"
#include "platform/input/nInputSystemLinux.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "raytracer/nSoftRaytracer.h"
#include "resources/ResourceServices.h"
#include "scene/nProject.h"
#include "scene/nScene.h"
#include "scene/SceneServices.h"
#include "script/ScriptSceneSubsystems.h"
#include "script/ZedezivVM.h"
#include "script/api/ScriptApi.h"
#include "ui/nUISceneSubsystems.h"
#include "video/egl_renderer/nEGLRenderer.h"
#include "video/nResourceFactories.h"
#include "viewer/Banner.h"
#include "viewer/DataSourceMount.h"
#include "viewer/DesktopViewer.h"
#include "viewer/ViewerServices.h"
#include "viewer/ViewerSubsystems.h"
#include "viewer/network/ViewerBaseMonitorServer.h"

namespace {

// The executable's own path: argv[0] may be relative or a bare name found
// through PATH, /proc/self/exe is always the real file.
std::string ExecutablePath(const char* argv0)
{
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length > 0)
        return std::string(buffer, size_t(length));
    return argv0 ? argv0 : "";
}

// The parts this executable links beyond the viewer's core: the OpenGL
// renderer, the editor link, so "-remote" listens for the editor, the Bullet
// physics world, the script runtime and the OpenAL mixer.
class ExecutableSubsystems : public Bv::ViewerSubsystems
{
public:
    nRenderer* NewEGLRenderer() override { return new nEGLRenderer(); }
    nPhysicWorld* NewPhysicWorld() override { return new (std::nothrow) nBulletWorld(); }
    Bv::MonitorLink* NewMonitorServer(Bv::ViewerBase& viewer) override { return Bv::NewViewerMonitorServer(viewer); }
    nScriptVM* NewScriptVM() override { return new ZedezivVM(m_api); }
    nMixer* NewOpenALMixer() override { return new nThreadedMixer<nALThread>(); }
    nProject* NewProject(nScriptVM* vm, nResourceFactories* factories) override
    {
        return new (std::nothrow) nProject(vm, factories);
    }
    nScene* NewScene(nScriptVM* vm) override { return new (std::nothrow) nScene(vm); }
    nRaytracer* NewRaytracer(nResourceFactories* factories) override
    {
        return new (std::nothrow) nSoftRaytracer(factories ? factories->GetGraphicFactory() : nullptr);
    }

private:
    // Every session's VM carries the whole script API.
    const nScriptApi m_api = WholeScriptApi();
};

} // namespace

int main(int argc, char** argv)
{
    // Before the first thread starts, so that every thread inherits the
    // blocked stop signals.
    Bv::DesktopViewer::InstallStopSignals();
    std::string exe = ExecutablePath(argc > 0 ? argv[0] : nullptr);
    nString folder(exe.c_str());
    StripFileName(folder.GetBuffer());
    folder.ResetCaches();
    Bv::Platform::SetExecutableFolder(folder.GetText());

    Bv::Platform* platform = Bv::Platform::Get();
    // One entry per library, each registering all it has.
    InstallResourceServices(platform->GetFileSystem());
    InstallAudioServices(platform->GetFileSystem());
    Bv::DataSourceMount::MountNew(nMakeShared<Bv::IO::CFile>(), "@root/");

    nStack<nString> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.Push(nString(argv[i]));

    static ExecutableSubsystems subsystems;
    Bv::InstallViewerServices(&subsystems);
    // Scenes call their scripts through the script runtime's events and
    // get a real 2D overlay from the user interface.
    static ScriptSceneSubsystems scriptSubsystems;
    static nUISceneSubsystems sceneSubsystems(&scriptSubsystems);
    InstallSceneServices(&sceneSubsystems);
    int exitCode = 0;
    {
        Bv::DesktopViewer viewer;
        viewer.SetInputSystem(new nInputSystemLinux());
        PrintBanner();
        if (!viewer.ParseCommandLine(arguments))
            return 1;
        if (viewer.settings.configPath.IsEmpty())
        {
            const nString& root = Bv::Platform::GetExecutableFolder();
            Bv::DataSourceMount::MountNew(nMakeShared<Bv::IO::CFile>(root.IsTextEmpty() ? "./" : root.GetText()), "@config/");
            viewer.settings.configPath = "@config/engine.cfg";
        }
        viewer.LoadEngineConfig(viewer.settings.configPath.GetText());
        Bv::Log::Out() << "Display: " << viewer.settings.width << "x" << viewer.settings.height
                                    << (viewer.settings.fullscreen ? ", fullscreen.\n" : ", windowed.\n");
        while (viewer.Step() != Bv::ViewerBase::StateQuit)
        {
        }
        exitCode = viewer.GetExitCode();
    }
    return exitCode;
}
