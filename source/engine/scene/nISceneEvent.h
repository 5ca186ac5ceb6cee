#pragma once

class nScene;

// The scene's script hooks. Every hook of this base does nothing; the script
// runtime installs one that calls the scene's scripts.
class nISceneEvent
{
public:
    virtual void OnSetup(nScene*) {}
    virtual void OnSetupDone(nScene*) {}
    virtual void OnDelete(nScene*) {}
    virtual void OnRender(nScene*) {}
    virtual void OnRenderDone(nScene*) {}
    virtual void OnRenderUser(nScene*) {}
    // False only when OnRenderUser would do nothing for the scene as it now
    // stands.
    virtual bool HasRenderUser(nScene*) { return true; }
    virtual void OnRenderUIDone(nScene*) {}
    virtual void OnReset(nScene*) {}
    virtual void OnUpdate(nScene*) {}
    virtual void OnPhysicStep(nScene*, bool /*before*/) {}
    // Runs the scene's walk that raises an event on each of its items. A
    // script runtime runs the whole walk as one script entry, so the items'
    // calls share one recursion guard instead of setting up one each.
    virtual void RunItemEvents(nScene*, void (*walk)(void* context), void* context) { walk(context); }
    virtual ~nISceneEvent() = default;
};
