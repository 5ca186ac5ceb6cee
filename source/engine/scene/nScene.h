#pragma once

#include <cstdint>

#include "core/nString.h"

namespace Bv {
class Clock;
}
class nMetaTag;
class nPhysicWorld;
class nRasterFont;
class nRenderer;
class nResourceFactories;
class nIUIScene;

// One scene of items, with its own physics world and attached 2D scene. The
// scene subsystem supplies the real one.
class nScene
{
public:
    enum QuitFlag : int32_t
    {
        QuitRequested = 1,
    };
    // Modes of reading and setting up.
    enum Mode : int32_t
    {
        ModeNormal = 0,
        ModeTool = 2,
    };

    nScene() = default;
    virtual ~nScene();
    nScene(const nScene&) = delete;
    nScene& operator=(const nScene&) = delete;

    // Makes the scene and its 2D scene run on the given clock.
    virtual void SetClock(Bv::Clock* clock) = 0;
    // Deletes the content, takes ownership of the world and initialises it.
    bool SetPhysicWorld(nPhysicWorld* world);
    nPhysicWorld* GetPhysicWorld() const { return m_physicWorld; }
    // Reads the items of a "Scene" tag.
    virtual bool ReadSceneTag(const nMetaTag& tag, int32_t mode) = 0;
    // Publishes "g_scene" and "g_clock_fq".
    virtual void SetScriptGlobals() = 0;
    virtual void SetupInstances() = 0;
    virtual void RenderSetup(nResourceFactories* factories, bool fullSetup) = 0;
    virtual void Setup(int32_t mode) = 0;
    virtual void Reset() = 0;
    virtual void Update() = 0;
    virtual void Render(nRenderer* renderer) = 0;
    virtual void DrawStatistics(nRasterFont** fonts, float& x, float& y, nRenderer* renderer) = 0;
    // The scene script's "OnRenderUIDone", through the scene's event object.
    virtual void OnRenderUIDone() = 0;
    virtual nIUIScene* GetUIScene() = 0;

    int64_t evaluationTime = 0;
    int64_t renderTime = 0;
    int64_t physicsTime = 0;
    // Handed to the physics world's debug drawing.
    int32_t debugDrawMode = 0;
    nString path;
    int32_t quitFlags = 0;

protected:
    // Called when a new world replaces the content; false fails the swap.
    virtual bool OnPhysicWorldChanged() { return true; }

private:
    nPhysicWorld* m_physicWorld = nullptr;
};

// Reads the items of a "Scene" tag into the scene (mode 0 normal, 2 tool).
bool LoadSceneFromNml(nScene* scene, const nMetaTag& tag, int32_t mode);
