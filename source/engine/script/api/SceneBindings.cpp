#include "script/api/SceneBindings.h"

#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "scene/nGroup.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptObject.h"
#include "script/base/nScriptUnit.h"
#include "script/base/nScriptedObject.h"
#include "script/nCObject.h"
#include "script/nSquirrelObject.h"
#include "video/nResourceFactories.h"

namespace {

// Shared objects travel by their nSharedObject address.
bool SceneArg(NativeCallContext& ctx, int arg, nScene*& out)
{
    return ctx.Shared(arg, objectTypeScene3d, out);
}

bool FactoriesArg(NativeCallContext& ctx, int arg, nResourceFactories*& out)
{
    return ctx.Shared(arg, objectTypeResourceSet, out);
}

// A scene must not start its own update or emptying again from a script its
// update or emptying is running: the walks would recurse without end or
// free items under their own callbacks.
bool RefusedWhileBusy(nScene* scene, const char* native)
{
    if (!scene->IsUpdating() && !scene->IsEmptying())
        return false;
    Bv::Log::Out() << "[!] Cannot call '" << native << "' while the scene is "
                   << (scene->IsEmptying() ? "emptying" : "updating") << ".\n";
    return true;
}

SQInteger LoadInto(NativeCallContext& ctx, nScene* scene, const char* path, uint32_t mask)
{
    // Emptying would meet the new items and never end.
    if (scene->IsEmptying())
    {
        Bv::Log::Out() << "[!] Cannot call 'SceneLoad' while the scene is emptying.\n";
        return ctx.ReturnRef(nullptr, objectTypeGroup);
    }
    nGroup* group = nullptr;
    if (!scene->LoadFromFile(path, &group, mask))
        return ctx.ThrowError("Failed to load scene.");
    scene->SetupInstances();
    return PushSharedReference(ctx.GetVM(), group, objectTypeGroup, false)
               ? 1
               : ctx.ThrowError("Could not allocate native reference.");
}

SQInteger SceneLoad(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nScene* scene = nullptr;
    const char* path = nullptr;
    if (!SceneArg(ctx, 1, scene) || !ctx.String(2, path))
        return ctx.Fail();
    return LoadInto(ctx, scene, path, SceneLoadAll);
}

SQInteger SceneLoadAndStoreGroup(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nScene* scene = nullptr;
    const char* path = nullptr;
    uint32_t mask = 0;
    if (!SceneArg(ctx, 1, scene) || !ctx.String(2, path) || !ctx.U32(3, mask))
        return ctx.Fail();
    return LoadInto(ctx, scene, path, mask);
}

SQInteger SceneSave(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nScene* scene = nullptr;
    const char* path = nullptr;
    if (!SceneArg(ctx, 1, scene) || !ctx.String(2, path))
        return ctx.Fail();
    nMetaTag* tag = SaveSceneToNml(scene);
    if (!tag)
        return ctx.ReturnBool(false);
    nMetaFile document;
    document.AddRoot(tag);
    return ctx.ReturnBool(nMetaFile::Save(path, document));
}

SQInteger ScenePreloadResources(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nResourceFactories* factories = nullptr;
    const char* path = nullptr;
    if (!FactoriesArg(ctx, 2, factories) || !ctx.String(3, path))
        return ctx.Fail();
    return ctx.ReturnBool(PreloadSceneResources(path, factories->GetRendererFactory()));
}

SQInteger SceneRenderSetup(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nScene* scene = nullptr;
    nResourceFactories* factories = nullptr;
    if (!SceneArg(ctx, 1, scene) || !FactoriesArg(ctx, 2, factories))
        return ctx.Fail();
    scene->RenderSetup(factories, false);
    return ctx.ReturnNone();
}

// Natives taking only the scene.
using SceneAction = void (*)(nScene& scene);

template <SceneAction action>
SQInteger OnScene(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nScene* scene = nullptr;
    if (!SceneArg(ctx, 1, scene))
        return ctx.Fail();
    action(*scene);
    return ctx.ReturnNone();
}

void Reset(nScene& scene)
{
    scene.Reset();
}
void Update(nScene& scene)
{
    if (!RefusedWhileBusy(&scene, "SceneUpdate"))
        scene.Update();
}
void End(nScene& scene)
{
    scene.SetFlags(nScene::FlagEndRequested);
}
void DeleteContent(nScene& scene)
{
    if (!RefusedWhileBusy(&scene, "SceneDeleteContent"))
        scene.DeleteContent(true);
}
void FlushDeletionQueue(nScene& scene)
{
    scene.FlushDeletionQueueAfterUpdate();
}
void SetGlobal(nScene& scene)
{
    scene.SetScriptGlobals(nullptr);
}

SQInteger SceneSetScript(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nScene* scene = nullptr;
    const char* path = nullptr;
    const char* className = nullptr;
    if (!SceneArg(ctx, 1, scene) || !ctx.String(2, path) || !ctx.String(3, className))
        return ctx.Fail();
    nScriptedObject* units = scene->GetScriptedObject();
    if (!units)
        return ctx.ThrowError("No script system in scene!");
    const nList<nScriptUnit*>::Node* head = units->GetScriptUnits().GetHead();
    nScriptUnit* unit = head ? head->value : units->AddScriptUnit(units->CreateScriptUnit());
    if (!unit)
        return ctx.ThrowError("Could not create script unit.");
    unit->SetScriptPath(path);
    unit->SetClassName(className);
    return ctx.ReturnNone();
}

SQInteger ReturnInstance(NativeCallContext& ctx, nScriptUnit* unit)
{
    const nSquirrelObject* instance = dynamic_cast<const nSquirrelObject*>(unit->GetInstance());
    if (!instance)
        return ctx.ThrowError("Script unit is not open");
    sq_pushobject(ctx.GetVM(), instance->GetSquirrelObject());
    return 1;
}

SQInteger SceneGetScriptInstance(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nScene* scene = nullptr;
    if (!SceneArg(ctx, 1, scene))
        return ctx.Fail();
    nScriptedObject* units = scene->GetScriptedObject();
    if (!units)
        return ctx.ThrowError("No script system in scene!");
    const nList<nScriptUnit*>::Node* head = units->GetScriptUnits().GetHead();
    if (!head)
        return ctx.ThrowError("No script unit");
    return ReturnInstance(ctx, head->value);
}

SQInteger SceneGetScriptInstanceFromClass(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nScene* scene = nullptr;
    const char* className = nullptr;
    if (!SceneArg(ctx, 1, scene) || !ctx.String(2, className))
        return ctx.Fail();
    nScriptedObject* units = scene->GetScriptedObject();
    if (!units)
        return ctx.ThrowError("No script system in scene!");
    for (const nList<nScriptUnit*>::Node* node = units->GetScriptUnits().GetHead(); node; node = node->next)
    {
        if (node->value->GetClassName() == className)
            return ReturnInstance(ctx, node->value);
    }
    return ctx.ThrowError("Script unit not found");
}

SQInteger SceneGetName(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nScene* scene = nullptr;
    if (!SceneArg(ctx, 1, scene))
        return ctx.Fail();
    if (scene->GetName().IsTextEmpty())
    {
        sq_pushnull(vm);
        return 1;
    }
    return ctx.ReturnString(scene->GetName().GetText());
}

SQInteger SceneSetRenderless(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nScene* scene = nullptr;
    bool on = false;
    if (!SceneArg(ctx, 1, scene) || !ctx.Bool(2, on))
        return ctx.Fail();
    if (on)
        scene->SetFlags(nScene::FlagRenderless);
    else
        scene->ClearFlags(nScene::FlagRenderless);
    return ctx.ReturnNone();
}

// Renderers travel by their own address.
template <bool ui>
SQInteger WithRenderer(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nScene* scene = nullptr;
    nRenderer* renderer = nullptr;
    if (!SceneArg(ctx, 1, scene) || !ctx.Ref(2, objectTypeRenderer, renderer))
        return ctx.Fail();
    if (!ui)
    {
        scene->PushRenderables(renderer);
        return ctx.ReturnNone();
    }
    if (nIUIScene* uiScene = scene->GetUIScene())
        uiScene->Render(renderer, nullptr);
    scene->GetEvent()->OnRenderUIDone(scene);
    return ctx.ReturnNone();
}

const NativeFunctionRow kScene[] = {
    {"SceneLoad", ".xs", SceneLoad},
    {"SceneFromFile", ".xs", SceneLoad},
    {"SceneFromNML", ".xs", SceneLoad},
    {"SceneLoadAndStoreGroup", ".xsi", SceneLoadAndStoreGroup},
    {"SceneFromFileStoreGroup", ".xsi", SceneLoadAndStoreGroup},
    {"SceneFromNMLStoreGroup", ".xsi", SceneLoadAndStoreGroup},
    {"SceneSave", ".xs", SceneSave},
    {"ScenePreloadResources", ".xxs", ScenePreloadResources},
    {"SceneRenderSetup", ".xx", SceneRenderSetup},
    {"SceneReset", ".x", OnScene<Reset>},
    {"SceneUpdate", ".x", OnScene<Update>},
    {"SceneEnd", ".x", OnScene<End>},
    {"SceneDeleteContent", ".x", OnScene<DeleteContent>},
    {"SceneFlushDeletionQueue", ".x", OnScene<FlushDeletionQueue>},
    {"SceneSetScript", ".xss", SceneSetScript},
    {"SceneGetScriptInstance", ".x", SceneGetScriptInstance},
    {"SceneGetScriptInstanceFromClass", ".xs", SceneGetScriptInstanceFromClass},
    {"SceneSetGlobal", ".x", OnScene<SetGlobal>},
    {"SceneGetName", ".x", SceneGetName},
    {"SceneGetPath", ".x", SceneGetName},
    {"SceneSetRenderless", ".xb", SceneSetRenderless},
    {"ScenePushRenderable", ".xx", WithRenderer<false>},
    {"SceneRenderUI", ".xx", WithRenderer<true>},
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
