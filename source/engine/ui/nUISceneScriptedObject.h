#pragma once

#include "script/base/nScriptedObject.h"

class nUIScene;

// The script units of a UI scene.
class nUISceneScriptedObject : public nScriptedObject
{
public:
    nUISceneScriptedObject(nScriptVM* vm, nUIScene* scene) : nScriptedObject(vm), scene(scene) {}

    nScriptUnit* CreateScriptUnit() override;
    nUIScene* GetScene() const { return scene; }

private:
    nUIScene* scene; // borrowed: the scene owns this object
};
