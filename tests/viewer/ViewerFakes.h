/*
 * Classes deriving from the viewer's dependency interfaces, whose results a test sets through
 * plain public flags and whose lifetimes and calls are tallied in one shared Counters record.
 * FakeSubsystems is the factory the viewer calls: it builds each VM, project, scene, renderer and
 * editor link with the flags it holds at that moment and remembers the last of each, so a flag
 * changed later only affects objects made afterwards. Every counting object keeps a reference to
 * the factory's Counters, so the FakeSubsystems must outlive all it made. TestViewer joins a
 * DesktopViewer to such a factory.
 */
#pragma once
// Stand-ins for the parts the viewer drives (script VM, project, scene,
// renderer, editor link, keyboard, message boxes) and a log that keeps its
// lines, so the viewer's behaviour can be checked without a display.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "platform/input/nInputSource.h"
#include "resources/nPicture.h"
#include "resources/nPictureFormat.h"
#include "video/testing/nRecordingRenderer.h"
#include "viewer/DesktopViewer.h"
#include "viewer/LogPopupSink.h"
#include "viewer/ViewerSubsystems.h"
#include "viewer/MonitorLink.h"
#include "physics/nPhysicWorld.h"
#include "scene/nProject.h"
#include "raytracer/nRaytracer.h"
#include "scene/nScene.h"
#include "script/base/nScriptVM.h"
#include "../support/CapturedLog.h"
#include "../support/NullScriptVM.h"

namespace zztest {

// The "Live" fields rise in constructors and fall in destructors, so zero after a close means
// every object of that kind was deleted. vmOpened and vmClosed only ever rise. frames is bumped by
// both FakeProject::Update and the scene hooks, so it counts frames of either session type.
struct Counters
{
    int vmOpened = 0;
    int vmClosed = 0;
    int vmsLive = 0;
    int projectsLive = 0;
    int scenesLive = 0;
    int renderersLive = 0;
    int frames = 0;
    std::vector<std::string> executed;
    std::vector<std::string> slots;
};

class FakeVM : public NullScriptVM
{
public:
    // openOk decides what Open returns and coreOk decides what running the core script returns;
    // both are fixed for the life of this VM.
    FakeVM(Counters& counters, bool openOk, bool coreOk) : m_counters(counters), m_openOk(openOk), m_coreOk(coreOk)
    {
        ++m_counters.vmsLive;
    }
    ~FakeVM() override { --m_counters.vmsLive; }
    bool Open() override
    {
        ++m_counters.vmOpened;
        return m_openOk;
    }
    void Close() override { ++m_counters.vmClosed; }
    void RegisterEngineBindings() override {}
    bool ExecuteFile(const char* path, nScriptObject*) override
    {
        m_counters.executed.push_back(path);
        // The core script's path returns coreOk. Any other path succeeds unless it contains "bad",
        // so "one.nut" runs and "bad.nut" fails.
        return std::string(path) == "@core/script/nad.nut" ? m_coreOk : std::string(path).find("bad") == std::string::npos;
    }
    bool ExecuteBuffer(const char* text, int32_t, nScriptObject*, const char* source) override
    {
        // Buffers are recorded as "source:text", so a bootstrap run under the source name
        // "Bootstrap" shows up as "Bootstrap:boot();".
        m_counters.executed.push_back(std::string(source) + ":" + text);
        return true;
    }
    bool SetSlot(const char* name, const nScriptValue& value, nScriptObject*) override
    {
        // Records the variant's type number, not its value, after the slot name.
        m_counters.slots.push_back(std::string(name) + "=" + std::to_string(value.GetVariant().GetType()));
        return true;
    }
    void GetCallStack(nList<CallStackEntry*>& out) override
    {
        // Each entry of stack is copied into a new heap object before it is inserted, so the
        // test's vector keeps its own entries.
        for (const CallStackEntry& entry : stack)
            out.InsertAfter(new CallStackEntry(entry), nullptr);
    }
    std::vector<CallStackEntry> stack;

private:
    Counters& m_counters;
    bool m_openOk;
    bool m_coreOk;
};

class FakeProject : public nProject
{
public:
    FakeProject(Counters& counters, nScriptVM* vm, bool openOk)
        : nProject(vm, nullptr), m_counters(counters), m_openOk(openOk)
    {
        ++m_counters.projectsLive;
    }
    ~FakeProject() override { --m_counters.projectsLive; }
    // Only a root tag named "Environment" is accepted, so a scene file (root "Scene") given as a
    // project input fails to load.
    bool FromMetaTag(const nMetaTag& tag) override { return tag.GetName() == "Environment"; }
    bool Open(nRenderer*, nMixer*, bool projectSession) override
    {
        // Keeps the flag so a test can check that the viewer opened this project for a project
        // session.
        openedAsProject = projectSession;
        return m_openOk;
    }
    bool Setup() override { return true; }
    void ResetStatistics() override {}
    void SetClockGlobals() override {}
    void Update() override { ++m_counters.frames; }
    void Render(nRenderer*) override {}
    // Notes where the viewer's pen stood, through a recording renderer.
    void DrawSceneList(nRasterFont**, float& x, float& y, nRenderer* renderer) override
    {
        // Any renderer that is not a recording one draws nothing here. The pen is truncated to
        // whole numbers, so 32.7 is noted as 32.
        if (auto* recorder = dynamic_cast<nRecordingRenderer*>(renderer))
            recorder->Record("DrawSceneList at " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    bool openedAsProject = false;

private:
    Counters& m_counters;
    bool m_openOk;
};

// A real scene whose script hooks count the frames and can run a test's
// code inside one.
class FakeScene : public nScene
{
public:
    FakeScene(Counters& counters, nScriptVM* vm) : nScene(vm), m_counters(counters)
    {
        ++m_counters.scenesLive;
        // The hooks hold a reference to this scene, so they must not be used after the scene is
        // gone.
        SetEvent(new Hooks(*this));
    }
    ~FakeScene() override { --m_counters.scenesLive; }
    // Runs inside the frame, as editor commands handled in a script's
    // debugger wait do.
    std::function<void()> onUpdate;

private:
    class Hooks : public nISceneEvent
    {
    public:
        explicit Hooks(FakeScene& scene) : m_scene(scene) {}
        void OnUpdate(nScene*) override
        {
            // The frame is counted before the test's code runs, so a close that onUpdate asks for
            // still follows a counted frame.
            ++m_scene.m_counters.frames;
            if (m_scene.onUpdate)
                m_scene.onUpdate();
        }

    private:
        FakeScene& m_scene;
    };

    Counters& m_counters;
};

// Opening always succeeds, every creation returns nullptr, ray casts miss and there are no
// contacts.
class FakeWorld : public nPhysicWorld
{
public:
    nPhysicItem* CreateItem() override { return nullptr; }
    nPhysicConstraint* CreateConstraint() override { return nullptr; }
    void ClearShapeCache() override {}
    bool Open() override { return true; }
    void Close() override {}
    bool RayCast(const nVector&, const nVector&, nPhysicRayHit&, uint16_t, int32_t, float) override { return false; }
    uint32_t GetContactCount() override { return 0; }
    bool GetContact(uint32_t, nPhysicContact&) override { return false; }
    void Step(float) override {}
};

// Fills a picture of the asked size; fails when told to.
class FakeRaytracer : public nRaytracer
{
public:
    explicit FakeRaytracer(bool ok) : m_ok(ok) {}
    // Only a null scene is refused.
    bool SetScene(nScene* scene) override { return scene != nullptr; }
    bool Render(nPicture& picture, int32_t width, int32_t height) override
    {
        // With m_ok false, the && stops before Alloc, so no picture is made. Width and height are
        // cast to unsigned.
        return m_ok && picture.Alloc(uint32_t(width), uint32_t(height), nPictureFormat::RGBA8);
    }

private:
    bool m_ok;
};

class TrackedRenderer : public nRecordingRenderer
{
public:
    explicit TrackedRenderer(Counters& counters) : m_counters(counters) { ++m_counters.renderersLive; }
    ~TrackedRenderer() override { --m_counters.renderersLive; }
    uintptr_t GetOutputWindowHandle() override { return 0x1234; }
    // With notePen, each text also notes where the pen stood before it.
    void Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement, float scale,
               const nColor* color, int32_t alignment) override
    {
        // The note is recorded before the base Write, so it sits directly before whatever the base
        // class records for the same text.
        if (notePen && x && y)
            Record("pen " + std::to_string(int(*x)) + "," + std::to_string(int(*y)));
        nRecordingRenderer::Write(font, text, x, y, placement, scale, color, alignment);
    }
    bool notePen = false;

private:
    Counters& m_counters;
};

class FakeMonitor : public Bv::MonitorLink
{
public:
    bool StartServer(const char*, int32_t port) override
    {
        requestedPort = port;
        // A non-zero portOverride replaces the requested port. For example, a request for 999 with
        // an override of 40123 reports 40123 from GetListenPort, while requestedPort stays 999.
        listenedPort = portOverride ? portOverride : port;
        // The ports are recorded even when listening fails, so a failure message can name the
        // port.
        return listenOk;
    }
    int32_t GetListenPort() const override { return listenedPort; }
    bool HasController() override { return controller; }
    // Counts each end-of-session message sent to the controller.
    void SendEndSession() override { ++endSessions; }
    void Service() override {}
    // Keeps the VM the viewer hands over, so a test can compare it with the session's VM.
    void SetVM(nScriptVM* vm) override { this->vm = vm; }
    bool listenOk = true;
    bool controller = false;
    int endSessions = 0;
    // Stands for a port the link's own settings impose (0: none).
    int32_t portOverride = 0;
    int32_t requestedPort = 0;
    int32_t listenedPort = 0;
    nScriptVM* vm = nullptr;
};

// The parts, with switches for every failure the state machine reacts to.
class FakeSubsystems : public Bv::ViewerSubsystems
{
public:
    nScriptVM* NewScriptVM() override
    {
        // With haveVM false the viewer gets nullptr, as in a build without a script runtime.
        if (!haveVM)
            return nullptr;
        lastVM = new FakeVM(counters, vmOpenOk, coreScriptOk);
        return lastVM;
    }
    nProject* NewProject(nScriptVM* vm, nResourceFactories*) override
    {
        lastProject = new FakeProject(counters, vm, projectOpenOk);
        return lastProject;
    }
    nScene* NewScene(nScriptVM* vm) override
    {
        if (!haveScene)
            return nullptr;
        lastScene = new FakeScene(counters, vm);
        return lastScene;
    }
    // The world and the raytracer are not remembered; each call makes a new one.
    nPhysicWorld* NewPhysicWorld() override { return new FakeWorld(); }
    nRaytracer* NewRaytracer(nResourceFactories*) override { return new FakeRaytracer(raytraceOk); }
    nRenderer* NewEGLRenderer() override
    {
        lastRenderer = new TrackedRenderer(counters);
        return lastRenderer;
    }
    Bv::MonitorLink* NewMonitorServer(Bv::ViewerBase&) override
    {
        if (!haveMonitor)
            return nullptr;
        monitor = new FakeMonitor();
        // The switches are copied when the link is made, so they must be set before the viewer's
        // first Step starts the server.
        monitor->listenOk = listenOk;
        monitor->portOverride = monitorPortOverride;
        return monitor;
    }

    Counters counters;
    bool haveVM = true;
    bool vmOpenOk = true;
    bool coreScriptOk = true;
    bool projectOpenOk = true;
    bool haveScene = true;
    bool raytraceOk = true;
    bool haveMonitor = true;
    bool listenOk = true;
    int32_t monitorPortOverride = 0;
    FakeVM* lastVM = nullptr;
    FakeProject* lastProject = nullptr;
    FakeScene* lastScene = nullptr;
    TrackedRenderer* lastRenderer = nullptr;
    FakeMonitor* monitor = nullptr;
};

// Keys and focus set by the test.
class FakeKeys : public nInputSource
{
public:
    // Focus needs both the flag and a non-null window.
    bool HasFocus(void* window) override { return focus && window != nullptr; }
    // Linear search: a key is down if its scancode appears anywhere in down.
    bool IsScancodeDown(int32_t scancode) override { return std::find(down.begin(), down.end(), scancode) != down.end(); }
    uint32_t GetMouseButtons() override { return 0; }
    bool GetCursor(void*, int32_t&, int32_t&) override { return false; }
    bool GetClientSize(void*, int32_t&, int32_t&) override { return false; }
    bool WarpCursor(void*, int32_t, int32_t) override { return false; }
    bool focus = false;
    std::vector<int32_t> down;
};

class FakePopups : public Bv::LogPopupSink
{
public:
    // Installed for exactly the lifetime of this object; the destructor removes the sink again.
    FakePopups() { Bv::LogPopupSink::Install(this); }
    ~FakePopups() override { Bv::LogPopupSink::Install(nullptr); }
    void Show(Type type, const char* caption, const char* text) override
    {
        // Each popup is stored as "type|caption|text", with the type as a number.
        shown.push_back(std::to_string(type) + "|" + caption + "|" + text);
    }
    std::vector<std::string> shown;
};

// A desktop viewer wired to the fakes; keys are owned by the viewer.
class TestViewer : public Bv::DesktopViewer
{
public:
    explicit TestViewer(FakeSubsystems& subsystems, FakeKeys* keys = nullptr)
        : Bv::DesktopViewer(keys ? keys : new FakeKeys())
    {
        // The viewer keeps a pointer to subsystems, so they must outlive it.
        SetSubsystems(&subsystems);
    }
};

// The folder the test run keeps its files in (made once per process).
const std::filesystem::path& TestFolder();
void WriteFile(const std::filesystem::path& path, const std::string& content);
std::string ReadFile(const std::filesystem::path& path);

} // namespace zztest
