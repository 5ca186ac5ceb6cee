#include "script/api/SceneBindings.h"

#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "scene/nGroup.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptObject.h"
#include "script/base/nScriptUnit.h"
#include "script/base/nScriptedObject.h"
#include "script/nSquirrelObject.h"
#include "video/nRenderer.h"
#include "video/nResourceFactories.h"

namespace {

// A scene must not start its own update or emptying again from a script its
// update or emptying is running: the walks would recurse without end or
// free items under their own callbacks.
bool RefusedWhileBusy(const nScene& scene, const char* native)
{
    if (!scene.IsUpdating() && !scene.IsEmptying())
        return false;
    Bv::Log::Out() << "[!] Cannot call '" << native << "' while the scene is "
                   << (scene.IsEmptying() ? "emptying" : "updating") << ".\n";
    return true;
}

NativeResult<nGroup*> LoadInto(nScene& scene, const char* path, uint32_t mask)
{
    // Emptying would meet the new items and never end.
    if (scene.IsEmptying())
    {
        Bv::Log::Out() << "[!] Cannot call 'SceneLoad' while the scene is emptying.\n";
        return static_cast<nGroup*>(nullptr);
    }
    nGroup* group = nullptr;
    if (!scene.LoadFromFile(path, &group, mask))
        return NativeFail("Failed to load scene.");
    scene.SetupInstances();
    return group;
}

NativeResult<nGroup*> SceneLoad(nScene& scene, const char* path)
{
    return LoadInto(scene, path, SceneLoadAll);
}

NativeResult<nGroup*> SceneLoadAndStoreGroup(nScene& scene, const char* path, uint32_t mask)
{
    return LoadInto(scene, path, mask);
}

bool SceneSave(nScene& scene, const char* path)
{
    nMetaTag* tag = SaveSceneToNml(&scene);
    if (!tag)
        return false;
    nMetaFile document;
    document.AddRoot(tag);
    return nMetaFile::Save(path, document);
}

bool ScenePreloadResources(NativeUnread, nResourceFactories& factories, const char* path)
{
    return PreloadSceneResources(path, factories.GetRendererFactory());
}

void SceneRenderSetup(nScene& scene, nResourceFactories& factories)
{
    scene.RenderSetup(&factories, false);
}

void SceneReset(nScene& scene)
{
    scene.Reset();
}

void SceneUpdate(nScene& scene)
{
    if (!RefusedWhileBusy(scene, "SceneUpdate"))
        scene.Update();
}

void SceneEnd(nScene& scene)
{
    scene.SetFlags(nScene::FlagEndRequested);
}

void SceneDeleteContent(nScene& scene)
{
    if (!RefusedWhileBusy(scene, "SceneDeleteContent"))
        scene.DeleteContent(true);
}

void SceneFlushDeletionQueue(nScene& scene)
{
    scene.FlushDeletionQueueAfterUpdate();
}

void SceneSetGlobal(nScene& scene)
{
    scene.SetScriptGlobals(nullptr);
}

NativeResult<void> SceneSetScript(nScene& scene, const char* path, const char* className)
{
    nScriptedObject* units = scene.GetScriptedObject();
    if (!units)
        return NativeFail(NativeTexts::kNoSceneScriptSystem);
    const nList<nScriptUnit*>::Node* head = units->GetScriptUnits().GetHead();
    nScriptUnit* unit = head ? head->value : units->AddScriptUnit(units->CreateScriptUnit());
    if (!unit)
        return NativeFail("Could not create script unit.");
    unit->SetScriptPath(path);
    unit->SetClassName(className);
    return {};
}

NativeResult<NativeObject> InstanceOf(nScriptUnit* unit)
{
    const nSquirrelObject* instance = dynamic_cast<const nSquirrelObject*>(unit->GetInstance());
    if (!instance)
        return NativeFail(NativeTexts::kScriptUnitNotOpen);
    return NativeObject{instance->GetSquirrelObject()};
}

NativeResult<NativeObject> SceneGetScriptInstance(nScene& scene)
{
    nScriptedObject* units = scene.GetScriptedObject();
    if (!units)
        return NativeFail(NativeTexts::kNoSceneScriptSystem);
    const nList<nScriptUnit*>::Node* head = units->GetScriptUnits().GetHead();
    if (!head)
        return NativeFail("No script unit");
    return InstanceOf(head->value);
}

NativeResult<NativeObject> SceneGetScriptInstanceFromClass(nScene& scene, const char* className)
{
    nScriptedObject* units = scene.GetScriptedObject();
    if (!units)
        return NativeFail(NativeTexts::kNoSceneScriptSystem);
    for (const nList<nScriptUnit*>::Node* node = units->GetScriptUnits().GetHead(); node; node = node->next)
    {
        if (node->value->GetClassName() == className)
            return InstanceOf(node->value);
    }
    return NativeFail("Script unit not found");
}

// Null for a scene without a name.
const char* SceneGetName(nScene& scene)
{
    return scene.GetName().IsTextEmpty() ? nullptr : scene.GetName().GetText();
}

void SceneSetRenderless(nScene& scene, bool on)
{
    if (on)
        scene.SetFlags(nScene::FlagRenderless);
    else
        scene.ClearFlags(nScene::FlagRenderless);
}

void ScenePushRenderable(nScene& scene, nRenderer& renderer)
{
    scene.PushRenderables(&renderer);
}

void SceneRenderUI(nScene& scene, nRenderer& renderer)
{
    if (nIUIScene* uiScene = scene.GetUIScene())
        uiScene->Render(&renderer, nullptr);
    scene.GetEvent()->OnRenderUIDone(&scene);
}

const NativeFunctionRow kScene[] = {
    Native<SceneLoad>("SceneLoad", ".xs"),
    Native<SceneLoad>("SceneFromFile", ".xs"),
    Native<SceneLoad>("SceneFromNML", ".xs"),
    Native<SceneLoadAndStoreGroup>("SceneLoadAndStoreGroup", ".xsi"),
    Native<SceneLoadAndStoreGroup>("SceneFromFileStoreGroup", ".xsi"),
    Native<SceneLoadAndStoreGroup>("SceneFromNMLStoreGroup", ".xsi"),
    Native<SceneSave>("SceneSave", ".xs"),
    Native<ScenePreloadResources>("ScenePreloadResources", ".xxs"),
    Native<SceneRenderSetup>("SceneRenderSetup", ".xx"),
    Native<SceneReset>("SceneReset", ".x"),
    Native<SceneUpdate>("SceneUpdate", ".x"),
    Native<SceneEnd>("SceneEnd", ".x"),
    Native<SceneDeleteContent>("SceneDeleteContent", ".x"),
    Native<SceneFlushDeletionQueue>("SceneFlushDeletionQueue", ".x"),
    Native<SceneSetScript>("SceneSetScript", ".xss"),
    Native<SceneGetScriptInstance>("SceneGetScriptInstance", ".x"),
    Native<SceneGetScriptInstanceFromClass>("SceneGetScriptInstanceFromClass", ".xs"),
    Native<SceneSetGlobal>("SceneSetGlobal", ".x"),
    Native<SceneGetName>("SceneGetName", ".x"),
    Native<SceneGetName>("SceneGetPath", ".x"),
    Native<SceneSetRenderless>("SceneSetRenderless", ".xb"),
    Native<ScenePushRenderable>("ScenePushRenderable", ".xx"),
    Native<SceneRenderUI>("SceneRenderUI", ".xx"),
};

const NativeConstantRow kSceneConstants[] = {
    IntegerConstant("FlagLoadCamera", SceneLoadCamera),
    IntegerConstant("FlagLoadLight", SceneLoadLight),
    IntegerConstant("FlagLoadObject", SceneLoadObject),
    IntegerConstant("FlagLoadTrigger", SceneLoadTrigger),
    IntegerConstant("FlagLoadGroup", SceneLoadGroup),
    IntegerConstant("FlagLoadMotion", SceneLoadMotion),
    IntegerConstant("FlagLoadSettings", SceneLoadSettings),
    IntegerConstant("FlagLoadGlobals", SceneLoadGlobals),
    IntegerConstant("FlagLoadCollision", SceneLoadCollision),
    IntegerConstant("FlagLoadPhysic", SceneLoadPhysic),
    IntegerConstant("FlagLoadPath", SceneLoadPath),
    // Every bit, as a script integer.
    IntegerConstant("FlagLoadAll", -1),
    IntegerConstant("ImportFlagCamera", 1),
    IntegerConstant("ImportFlagLight", 2),
    IntegerConstant("ImportFlagObject", 4),
    IntegerConstant("ImportFlagTrigger", 8),
    IntegerConstant("ImportFlagInstance", 16),
    IntegerConstant("ImportFlagGroup", 32),
    IntegerConstant("ImportFlagMotion", 64),
    IntegerConstant("ImportFlagSettings", 128),
    IntegerConstant("ImportFlagGlobals", 256),
    IntegerConstant("ImportFlagCollision", 512),
    IntegerConstant("ImportFlagPhysic", 1024),
    IntegerConstant("ImportFlagPath", 2048),
    IntegerConstant("ImportFlagAll", -1),
};

const NativeNullReferenceRow kSceneNullReferences[] = {
    {"NullItem", objectTypeItem},
};

} // namespace

void RegisterSceneBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kScene);
    RegisterConstants(vm, kSceneConstants);
    RegisterNullReferences(vm, kSceneNullReferences);
}
