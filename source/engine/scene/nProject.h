#pragma once

#include <cstdint>
#include <vector>

#include "core/Clock.h"
#include "core/nAutoPtr.h"
#include "core/nList.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "scene/nIUIFontCache.h"
#include "script/base/nScriptUnit.h"

class nIProjectFactory;
class nIUIScene;
class nMetaTag;
class nMixer;
class nRasterFont;
class nRenderer;
class nResourceFactories;
class nScene;
class nScriptVM;

// One loaded scene of a project: a 3D scene or a 2D interface scene, owned.
class nProjectSceneInstance
{
public:
    enum Type : int32_t
    {
        Type3D = 1,
        Type2D = 2,
    };

    nProjectSceneInstance(nScene* scene);
    nProjectSceneInstance(nIUIScene* scene);
    // A 3D scene publishes its globals to its own VM first, so its scripts'
    // last view of "g_scene" is the scene going away.
    ~nProjectSceneInstance();
    nProjectSceneInstance(const nProjectSceneInstance&) = delete;
    nProjectSceneInstance& operator=(const nProjectSceneInstance&) = delete;

    // The scene's name, or "Empty".
    nString GetName() const;
    // What a script's "Scene3d" or "Scene2d" reference to the scene carries.
    void* GetScriptObject() const;

    bool active = true;
    int32_t type;
    nSharedPtr<nScene> scene;
    nAutoPtr<nIUIScene> uiScene;
    // Set once an unload is asked: a second request does nothing and the
    // instance is drawn no more.
    bool unloading = false;
};

// A place in the draw order: larger z orders are drawn first, under the
// layers that follow.
struct nProjectLayer
{
    nProjectSceneInstance* instance = nullptr; // not owned
    float zOrder = 0.0f;
    uint64_t serial = 0;
};

// The top of a running content: the project file's strings, the project
// script (this unit), the scene instances the scripts load and the layer
// stack that orders their drawing. Main thread only.
class nProject : public nScriptUnit
{
public:
    enum QuitFlag : int32_t
    {
        QuitRequested = 1, // set by scripts, or by the viewer when the output closes
    };

    nProject(nScriptVM* vm, nResourceFactories* factories);
    ~nProject() override;
    nProject(const nProject&) = delete;
    nProject& operator=(const nProject&) = delete;

    // The "Environment" form.
    virtual bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;

    // Globals, includes and the project script; false without a VM.
    virtual bool Open(nRenderer* renderer, nMixer* mixer, bool projectSession);
    // Raises the script's "OnSetup". The unit's own set-up (running the
    // script) is reached as nScriptUnit::Setup from Open only.
    bool Setup() override;
    void Close();
    void New();
    nProjectSceneInstance* Instantiate(const char* path);
    void Unload(nProjectSceneInstance* instance);
    nProjectLayer* AddLayer(nProjectSceneInstance* instance, float zOrder);
    void ActivateScene(nProjectSceneInstance* instance, bool active);
    // null finds the first 3D instance whose scene has an empty name.
    nProjectSceneInstance* FindSceneInstance(const char* name) const;
    nProjectSceneInstance* FindSceneInstanceByScene(const void* scene) const;

    virtual void ResetStatistics();
    // Publishes "g_dt_frame" and "g_clock".
    virtual void SetClockGlobals();
    virtual void Update();
    virtual void Render(nRenderer* renderer);
    virtual void DrawSceneList(nRasterFont** fonts, float& x, float& y, nRenderer* renderer);
    // Raises a project-script callback such as "OnSuspend".
    virtual void CallScript(const char* name);

    Bv::Clock& GetClock() { return *m_clock; }
    // Null when no user interface is installed.
    nIUIFontCache* GetUIFontCache() const { return m_fontCache.Get(); }
    nScriptVM* GetScriptVM() const { return GetVM(); }
    nResourceFactories* GetFactories() const { return m_factories; }
    // Owned; the previous factory is deleted.
    void SetFactory(nIProjectFactory* factory);
    nIProjectFactory* GetFactory() const { return m_factory; }

    const std::vector<nAutoPtr<nProjectSceneInstance>>& GetInstances() const { return m_instances; }
    const std::vector<nAutoPtr<nProjectLayer>>& GetLayers() const { return m_layers; }
    bool IsBusy() const { return m_busy; }

    int32_t quitFlags = 0;
    nString name{"New Project"};
    nString authors{"Authors"};
    nString description{"New project"};
    nString notice{"Empty Notice"};
    nList<nString> includes;
    nList<nString> searchPaths;

private:
    // The busy guard's refusal, with its line.
    bool Refused(const char* operation) const;
    // Raises a method of the project script by name, the project first.
    void Raise(const char* method, void* a = nullptr, int32_t aType = 0, void* b = nullptr, int32_t bType = 0);
    bool HasLayer(const nProjectLayer* layer, uint64_t serial) const;
    bool HasInstance(const nProjectSceneInstance* instance) const;
    // Any instance of either type whose scene is named so.
    nProjectSceneInstance* FindByPath(const char* path) const;
    nProjectSceneInstance* Instantiate3D(const char* path, const nMetaTag* root);
    nProjectSceneInstance* Instantiate2D(const char* path, const nMetaTag* root);
    // The unload itself: the script's callback, the layers, the instance.
    void UnloadNow(nProjectSceneInstance* instance);
    void DeleteInstances();
    void SortLayers();

    nSharedPtr<nResourceFactories> m_factories;
    std::vector<nAutoPtr<nProjectSceneInstance>> m_instances;
    std::vector<nAutoPtr<nProjectLayer>> m_layers;
    bool m_busy = false;
    // True while Render walks the layers: unloads asked then wait for the
    // walk's end, so no drawn scene goes under its own render.
    bool m_walkingLayers = false;
    std::vector<nProjectSceneInstance*> m_pendingUnloads; // listed instances
    // Paths being instantiated: a scene's set-up asking for its own file
    // again would recurse without end.
    std::vector<nString> m_instantiating;
    nAutoPtr<nIUIFontCache> m_fontCache;
    uint64_t m_nextSerial = 1;
    // Shared: the scenes running on it hold references too.
    nSharedPtr<Bv::Clock> m_clock{new Bv::Clock};
    nAutoPtr<nIProjectFactory> m_factory;
};
