#pragma once

class nUIScene;

// What a UI scene tells its scripts; the base tells no one (a scene made
// without a VM).
class nIUISceneEvent
{
public:
    virtual ~nIUISceneEvent() = default;
    virtual void OnSetup(nUIScene*) {}
    virtual void OnReset(nUIScene*) {}
    virtual void OnUpdate(nUIScene*) {}
    virtual void OnDelete(nUIScene*) {}
};
