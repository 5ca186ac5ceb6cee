#pragma once

#include "ui/nIUISceneEvent.h"

// Calls "OnSetup", "OnReset", "OnUpdate" and "OnDelete" on every script
// unit of the scene, in order, with the scene as the argument. A method may
// add or remove units or release the scene: the walk holds the units it
// started with and skips those removed.
class nUISceneScriptEvent : public nIUISceneEvent
{
public:
    void OnSetup(nUIScene* scene) override;
    void OnReset(nUIScene* scene) override;
    void OnUpdate(nUIScene* scene) override;
    void OnDelete(nUIScene* scene) override;
};
