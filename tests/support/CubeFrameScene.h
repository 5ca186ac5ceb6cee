#pragma once
// The scene of the viewer frame benchmark and the test that its frames
// allocate nothing: 1 000 cubes, each turned every frame by its own script
// unit through RotateItem, lit by one point light without shadow, seen by
// one camera, its specular term on; and a scene session of the real viewer stepping it.

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "core/nStack.h"
#include "core/nString.h"
#include "platform/Platform.h"
#include "resources/ResourceServices.h"
#include "scene/SceneServices.h"
#include "scene/nProject.h"
#include "scene/nScene.h"
#include "script/ScriptSceneSubsystems.h"
#include "script/ZedezivVM.h"
#include "script/api/ScriptApi.h"
#include "ui/nUISceneSubsystems.h"
#include "video/egl_renderer/nEGLRenderer.h"
#include "viewer/DesktopViewer.h"
#include "viewer/ViewerServices.h"
#include "viewer/ViewerSubsystems.h"

namespace CubeFrame {

constexpr int kCubes = 1000;
constexpr int kColumns = 50;
constexpr int kWidth = 640;
constexpr int kHeight = 360;
// The shared view: a camera 30 units back looking down +z at the grid.
constexpr float kZoom = 2.0f;
constexpr float kNear = 0.5f;
constexpr float kFar = 100.0f;
constexpr float kCameraZ = -30.0f;
constexpr float kCubeScale = 0.6f;
constexpr float kLight[3] = {0.0f, 4.0f, -12.0f};
constexpr float kLightRange = 60.0f;
constexpr float kAmbient = 0.2f;
constexpr float kBackground[3] = {0.2f, 0.3f, 0.4f};

// Radians per second of cube c.
inline float SpeedOf(int c)
{
    return 0.5f + 0.001f * float(c);
}

inline void CubePosition(int c, float& x, float& y)
{
    x = float(c % kColumns) - 0.5f * float(kColumns - 1);
    y = float(c / kColumns) - 0.5f * float(kCubes / kColumns - 1);
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The scene file "cubes.nms", its item script and the display configuration
// "engine.cfg", into folder.
inline void WriteContent(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer),
                  "<Version=1.0>\n<Fullscreen=False>\n<Width=%d>\n<Height=%d>\n<Technique=\"Forward\">\n"
                  "<ShadowMapping=<Enable=False>>\n<Antialiasing=<Enable=False>>\n<VSync=<Enable=False>>\n",
                  kWidth, kHeight);
    WriteText(folder / "engine.cfg", buffer);
    WriteText(folder / "spin.nut", "class Spin\n{\n\tspeed = 0.0;\n\tfunction OnUpdate(item)\n\t{\n"
                                   "\t\tRotateItem(item, Vector(0.0, speed * g_dt_frame, 0.0));\n\t}\n}\n");
    std::string scene = "<Version=1.0>\n<Scene=\n<Items=\n";
    std::snprintf(buffer, sizeof(buffer),
                  "<MCamera=<MItem=<Id=\"Eye\"><UId=1><Active>>"
                  "<Camera=<Item=<Position=<X=0.0><Y=0.0><Z=%g>>><ZNear=%g><ZFar=%g><ZoomFactor=%g>>>\n",
                  kCameraZ, kNear, kFar, kZoom);
    scene += buffer;
    std::snprintf(buffer, sizeof(buffer),
                  "<MLight=<MItem=<Id=\"Lamp\"><UId=2><Active>>"
                  "<Light=<Item=<Position=<X=%g><Y=%g><Z=%g>>><Diffuse=<X=1.0><Y=1.0><Z=1.0><W=1.0>>"
                  "<SpecularIntensity=1.0><Type=\"Point\"><Falloff=\"Linear\"><Range=%g><VolumeRange=%g>"
                  "<Shadow=\"None\">>>\n",
                  kLight[0], kLight[1], kLight[2], kLightRange, kLightRange);
    scene += buffer;
    for (int c = 0; c < kCubes; ++c)
    {
        float x = 0.0f, y = 0.0f;
        CubePosition(c, x, y);
        std::snprintf(buffer, sizeof(buffer),
                      "<MObject=<MItem=<Id=\"Cube%d\"><UId=%d><Active>"
                      "<ScriptedObject=<ScriptUnit=<ScriptPath=\"spin.nut\"><Class=\"Spin\">"
                      "<ParmList=<Parm=<Id=\"speed\"><Value=%g>>>>>>"
                      "<Object=<Item=<Position=<X=%g><Y=%g><Z=0.0>><Scale=<X=%g><Y=%g><Z=%g>>>"
                      "<Geometry=\"@sys/gen/cube\">>>\n",
                      c, 10 + c, double(SpeedOf(c)), double(x), double(y), double(kCubeScale), double(kCubeScale),
                      double(kCubeScale));
        scene += buffer;
    }
    std::snprintf(buffer, sizeof(buffer),
                  ">\n<Globals=<BackgroundColor=<X=%g><Y=%g><Z=%g>><AmbientColor=<X=%g><Y=%g><Z=%g>>"
                  "<AmbientIntensity=1.0>>\n<CurrentCamera=\"Eye\">\n>\n",
                  kBackground[0], kBackground[1], kBackground[2], kAmbient, kAmbient, kAmbient);
    scene += buffer;
    WriteText(folder / "cubes.nms", scene);
}

// The makers the viewer executable installs, for the parts a scene session
// of this scene uses.
class Subsystems : public Bv::ViewerSubsystems
{
public:
    nRenderer* NewEGLRenderer() override { return new nEGLRenderer(); }
    nScriptVM* NewScriptVM() override { return new ZedezivVM(m_api); }
    nProject* NewProject(nScriptVM* vm, nResourceFactories* factories) override
    {
        return new (std::nothrow) nProject(vm, factories);
    }
    nScene* NewScene(nScriptVM* vm) override { return new (std::nothrow) nScene(vm); }

private:
    // The session's VM carries the whole script API, as the viewer's.
    const nScriptApi m_api = WholeScriptApi();
};

// The real viewer in this process: a scene session on the content of folder
// (written by WriteContent), the core folder at coreFolder, stepped by
// DesktopViewer::Step, so each frame is the script update, the scene's
// render through the OpenGL renderer and the swap.
class Session
{
public:
    Session(const std::filesystem::path& folder, const std::string& coreFolder) : sceneSubsystems(&scriptSubsystems)
    {
        Bv::Platform* platform = Bv::Platform::Get();
        InstallResourceServices(platform->GetFileSystem());
        Bv::InstallViewerServices(&subsystems);
        InstallSceneServices(&sceneSubsystems);
        viewer.SetSubsystems(&subsystems);
        nStack<nString> arguments;
        const std::string log = (folder / "viewer.log").string();
        for (const std::string& argument :
             {std::string("cubes.nms"), std::string("-log_file"), log, std::string("-no_log_popup"),
              std::string("-f"), folder.string(), std::string("-CC"), coreFolder, std::string("-MD"),
              folder.string(), std::string("@bench/"), std::string("-C"), std::string("@bench/engine.cfg"),
              std::string("-r"), std::string("egl"), std::string("-m"), std::string("none")})
            arguments.Push(nString(argument.c_str()));
        if (!viewer.ParseCommandLine(arguments) || !viewer.LoadEngineConfig(viewer.settings.configPath.GetText()))
            return;
        for (int step = 0; step < 100 && viewer.state != Bv::ViewerBase::StateRunning; ++step)
            if (viewer.Step() == Bv::ViewerBase::StateQuit)
                return;
        if (viewer.state != Bv::ViewerBase::StateRunning || !viewer.renderer)
            return;
        window = reinterpret_cast<SDL_Window*>(viewer.renderer->GetOutputWindowHandle());
        context = SDL_GL_GetCurrentContext();
        ready = window && context;
    }
    ~Session()
    {
        if (ready)
            SDL_GL_MakeCurrent(window, context);
        viewer.Close();
        InstallSceneServices(nullptr);
        Bv::InstallViewerServices(nullptr);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void MakeCurrent() { SDL_GL_MakeCurrent(window, context); }
    bool Frame() { return viewer.Step() == Bv::ViewerBase::StateRunning; }

    Subsystems subsystems;
    ScriptSceneSubsystems scriptSubsystems;
    nUISceneSubsystems sceneSubsystems;
    Bv::DesktopViewer viewer;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool ready = false;
};

} // namespace CubeFrame
