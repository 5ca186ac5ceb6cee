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
    virtual void OnRenderUIDone(nScene*) {}
    virtual void OnReset(nScene*) {}
    virtual void OnUpdate(nScene*) {}
    virtual void OnPhysicStep(nScene*, bool /*before*/) {}
    virtual ~nISceneEvent() = default;
};
