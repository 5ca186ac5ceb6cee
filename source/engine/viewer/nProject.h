#pragma once

#include <cstdint>

#include "core/Clock.h"
#include "core/nSharedPtr.h"

class nMetaTag;
class nMixer;
class nRasterFont;
class nRenderer;
class nResourceFactories;
class nScriptVM;
class nIProjectFactory;

// A project: its description, its script unit, its clock and the layer stack
// of scene instances it runs. The scene subsystem supplies the real one.
class nProject
{
public:
    enum QuitFlag : int32_t
    {
        QuitRequested = 1, // set by scripts, or by the viewer when the output closes
    };

    nProject(nScriptVM* vm, nResourceFactories* factories) : m_scriptVM(vm), m_factories(factories) {}
    virtual ~nProject();
    nProject(const nProject&) = delete;
    nProject& operator=(const nProject&) = delete;

    // Reads the project description from an "Environment" tag.
    virtual bool FromMetaTag(const nMetaTag& tag) = 0;
    virtual bool Open(nRenderer* renderer, nMixer* mixer, bool projectSession) = 0;
    // The project script's "OnSetup".
    virtual bool Setup() = 0;
    virtual void ResetStatistics() = 0;
    // Publishes "g_dt_frame" and "g_clock".
    virtual void SetClockGlobals() = 0;
    virtual void Update() = 0;
    virtual void Render(nRenderer* renderer) = 0;
    virtual void DrawSceneList(nRasterFont** fonts, float& x, float& y, nRenderer* renderer) = 0;
    // Calls a project-script callback such as "OnSuspend".
    virtual void CallScript(const char*) {}

    Bv::Clock& GetClock() { return *m_clock; }
    nScriptVM* GetScriptVM() const { return m_scriptVM; }
    nResourceFactories* GetFactories() const { return m_factories; }
    // Owned; the previous factory is deleted.
    void SetFactory(nIProjectFactory* factory);
    nIProjectFactory* GetFactory() const { return m_factory; }

    int32_t quitFlags = 0;

private:
    // Shared: the scenes running on it hold references too.
    nSharedPtr<Bv::Clock> m_clock{new Bv::Clock};
    nScriptVM* m_scriptVM;
    nResourceFactories* m_factories;
    nIProjectFactory* m_factory = nullptr;
};
