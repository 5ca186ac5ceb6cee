#pragma once

namespace Bv {
class Clock;
}
class nMetaTag;
class nRenderer;
class nQuadBatch;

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
};
