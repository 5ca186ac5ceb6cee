#pragma once

#include "core/nAutoPtr.h"
#include "script/base/nScriptObject.h"
#include "script/base/nScriptUnit.h"

class nUIScene;

// A script unit of a UI scene: its owner is the scene (a "Scene2d"), and
// the per-frame "OnUpdate" method is looked up once, at Setup.
class nUISceneScriptUnit : public nScriptUnit
{
public:
    nUISceneScriptUnit(nScriptVM* vm, nUIScene* scene);
    ~nUISceneScriptUnit() override;

    bool Setup() override;
    void ReleaseInstance() override;
    // Null when the class has no "OnUpdate".
    nScriptObject* GetUpdateMethod() const { return update; }

private:
    nAutoPtr<nScriptObject> update;
};
