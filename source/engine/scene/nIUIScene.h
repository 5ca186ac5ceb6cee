#pragma once

namespace Bv {
class Clock;
}
class nMetaTag;
class nRenderer;
class nQuadBatch;
class nResourceFactories;
class nSharedObject;

// The 2D scene attached to a 3D scene; the user interface implements it.
class nIUIScene
{
public:
    virtual ~nIUIScene() = default;
    // The clock the 2D scene runs on (held while in use); null gives it a
    // new clock of its own.
    virtual void SetClock(Bv::Clock* clock) = 0;
    // One frame: its command lists, sprites and scripts.
    virtual void Update() = 0;
    // Its script's OnDelete, then every sprite and window goes.
    virtual void Clear() = 0;
    virtual void OnSetup() = 0;
    virtual void OnReset() = 0;
    virtual void Render(nRenderer* renderer, nQuadBatch* batch) = 0;
    virtual void DrawGlobalFade() = 0;
    // Reads a stored 2D scene ("UIScene" root) into this one; false with a
    // log line when the tag is not one.
    virtual bool LoadFromTag(const nMetaTag*) { return false; }
    // Drops the timed commands still queued on the scene itself.
    virtual void ClearCommands() {}
    // Windows among the scene's items.
    virtual int GetWindowCount() const { return 0; }
    // Loads what the sprites and windows draw with.
    virtual void RenderSetup(nResourceFactories*) {}
    // The object a script's "Scene2d" reference carries; null when scripts
    // cannot hold this scene.
    virtual nSharedObject* GetScriptObject() { return nullptr; }
    // A project names its 2D scenes after their files.
    virtual void SetName(const char*) {}
    virtual const char* GetName() const { return ""; }
    // Shifts the whole scene by (x, y) virtual pixels: its global matrix
    // becomes that translation.
    virtual void SetLayerOffset(float, float) {}
};
