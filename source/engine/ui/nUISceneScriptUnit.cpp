/*
 * Builds the script unit of a UI scene, with the scene as its shared owner under the Scene2d
 * object type. It keeps the OnUpdate method handle from Setup until ReleaseInstance.
 */
#include "ui/nUISceneScriptUnit.h"

#include "script/base/ObjectType.h"
#include "script/base/nScriptObject.h"
#include "script/base/nScriptVM.h"
#include "ui/nUIScene.h"

nUISceneScriptUnit::nUISceneScriptUnit(nScriptVM* vm, nUIScene* scene)
    : nScriptUnit(vm, static_cast<nSharedObject*>(scene), objectTypeScene2d)
{
}

nUISceneScriptUnit::~nUISceneScriptUnit() = default;

bool nUISceneScriptUnit::Setup()
{
    if (!nScriptUnit::Setup())
        return false;
    // Looked up only once: a repeated Setup keeps an existing handle, and a missing instance or VM
    // leaves it null.
    if (GetInstance() && !update && GetVM())
        update = GetVM()->GetObject("OnUpdate", GetInstance());
    return true;
}

void nUISceneScriptUnit::ReleaseInstance()
{
    // The handle is dropped before the base releases the instance, so no handle remains once the
    // instance is gone.
    update.Reset();
    nScriptUnit::ReleaseInstance();
}
