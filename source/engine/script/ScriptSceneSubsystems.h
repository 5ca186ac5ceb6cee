#pragma once

#include "scene/nSceneSubsystems.h"

// The script runtime's part of scenes: scene and item events that call the
// owners' script units, and the units' scripted objects. The executable
// installs one (nSceneSubsystems::Install).
class ScriptSceneSubsystems : public nSceneSubsystems
{
public:
    nISceneEvent* NewSceneEvent(nScene* scene, nScriptVM* vm) override;
    nIItemEvent* NewItemEvent(nMItem* item, nScriptVM* vm) override;
    nScriptedObject* NewSceneScriptedObject(nScene* scene, nScriptVM* vm) override;
    nScriptedObject* NewItemScriptedObject(nMItem* item, nScriptVM* vm) override;
};
