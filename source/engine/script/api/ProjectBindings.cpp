#include "script/api/ProjectBindings.h"

#include <new>

#include "core/nAutoPtr.h"

#include "scene/nIUIFontCache.h"
#include "scene/nIUIScene.h"
#include "scene/nProject.h"
#include "scene/nScene.h"
#include "scene/nSceneSubsystems.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "script/nSquirrelObject.h"

namespace {

// Projects and scenes travel by their nSharedObject address; instances and
// layers are plain records.
bool ProjectArg(NativeCallContext& ctx, int arg, nProject*& out)
{
    return ctx.Shared(arg, objectTypeProject, out);
}

bool InstanceArg(NativeCallContext& ctx, int arg, nProjectSceneInstance*& out)
{
    return ctx.Ref(arg, objectTypeProjectScene, out);
}

bool LayerArg(NativeCallContext& ctx, int arg, nProjectLayer*& out)
{
    return ctx.Ref(arg, objectTypeProjectLayer, out);
}

SQInteger ProjectGetClock(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    if (!ProjectArg(ctx, 1, project))
        return ctx.Fail();
    return PushSharedReference(vm, &project->GetClock(), objectTypeClock, false)
               ? 1
               : ctx.ThrowError("Could not allocate native reference.");
}

SQInteger ProjectGetScriptInstance(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    if (!ProjectArg(ctx, 1, project))
        return ctx.Fail();
    const nSquirrelObject* instance = dynamic_cast<const nSquirrelObject*>(project->GetInstance());
    if (!instance)
        return ctx.ThrowError("Script unit is not open");
    sq_pushobject(vm, instance->GetSquirrelObject());
    return 1;
}

// The viewer closes the session once the frame that asked is over.
SQInteger ProjectEnd(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    if (!ProjectArg(ctx, 1, project))
        return ctx.Fail();
    project->quitFlags |= nProject::QuitRequested;
    return ctx.ReturnNone();
}

// Fonts are counted references: a script holding one keeps it after its
// alias goes.
SQInteger PushFont(NativeCallContext& ctx, nSharedObject* font)
{
    return PushSharedReference(ctx.GetVM(), font, objectTypeFont, false)
               ? 1
               : ctx.ThrowError("Could not allocate native reference.");
}

// The two loads differ in their alias and in the words of their failure.
template <bool aliased>
SQInteger ProjectLoadUIFont(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    const char* path = nullptr;
    const char* alias = nullptr;
    if (!ProjectArg(ctx, 1, project) || !ctx.String(2, path) || (aliased && !ctx.String(3, alias)))
        return ctx.Fail();
    nIUIFontCache* cache = project->GetUIFontCache();
    nSharedObject* font = cache ? cache->LoadFont(path, alias) : nullptr;
    if (!font)
        return ctx.ThrowErrorF(aliased ? "Failed to load UI font '%s'" : "Failed to load font '%s'", path);
    return PushFont(ctx, font);
}

SQInteger ProjectDeleteUIFontAlias(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    const char* alias = nullptr;
    if (!ProjectArg(ctx, 1, project) || !ctx.String(2, alias))
        return ctx.Fail();
    if (nIUIFontCache* cache = project->GetUIFontCache())
        cache->DeleteAlias(alias);
    return ctx.ReturnNone();
}

SQInteger ProjectGetUIFont(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    const char* alias = nullptr;
    if (!ProjectArg(ctx, 1, project) || !ctx.String(2, alias))
        return ctx.Fail();
    nIUIFontCache* cache = project->GetUIFontCache();
    nSharedObject* font = cache ? cache->FindFont(alias) : nullptr;
    if (!font)
        return ctx.ThrowErrorF("UI font '%s' not found", alias);
    return PushFont(ctx, font);
}

SQInteger ProjectLayerGetScene(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProjectLayer* layer = nullptr;
    if (!LayerArg(ctx, 1, layer))
        return ctx.Fail();
    return ctx.ReturnRef(layer->instance, objectTypeProjectScene);
}

SQInteger ProjectAddLayer(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    nProjectSceneInstance* instance = nullptr;
    float zOrder = 0.0f;
    if (!ProjectArg(ctx, 1, project) || !InstanceArg(ctx, 2, instance) || !ctx.Float(3, zOrder))
        return ctx.Fail();
    return ctx.ReturnRef(project->AddLayer(instance, zOrder), objectTypeProjectLayer);
}

SQInteger ProjectLayerSetZOrder(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProjectLayer* layer = nullptr;
    float zOrder = 0.0f;
    if (!LayerArg(ctx, 1, layer) || !ctx.Float(2, zOrder))
        return ctx.Fail();
    layer->zOrder = zOrder;
    return ctx.ReturnNone();
}

SQInteger ProjectLayerGetZOrder(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProjectLayer* layer = nullptr;
    if (!LayerArg(ctx, 1, layer))
        return ctx.Fail();
    return ctx.ReturnFloat(layer->zOrder);
}

// The script's reference is the scene's one owner: it goes when the script
// drops it.
SQInteger ProjectNewScene(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    if (!ProjectArg(ctx, 1, project))
        return ctx.Fail();
    nScene* scene = new (std::nothrow) nScene(project->GetScriptVM());
    if (!scene)
        return ctx.ReturnRef(nullptr, objectTypeScene3d);
    scene->AddRef();
    const bool pushed = PushSharedReference(vm, scene, objectTypeScene3d, true);
    nSharedObject::Release(scene);
    return pushed ? 1 : ctx.ThrowError("Could not allocate native reference.");
}

// A 3D layer's 2D layer is its scene's attached UI scene.
SQInteger ProjectSetAll2DLayerOffset(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    if (!ProjectArg(ctx, 1, project) || !ctx.Float(2, x) || !ctx.Float(3, y))
        return ctx.Fail();
    for (nProjectLayer* layer : project->GetLayers())
    {
        nProjectSceneInstance* instance = layer->instance;
        nIUIScene* ui = nullptr;
        if (instance && instance->uiScene)
            ui = instance->uiScene;
        else if (instance && instance->scene)
            ui = instance->scene->GetUIScene();
        if (ui)
            ui->SetLayerOffset(x, y);
    }
    return ctx.ReturnNone();
}

// Like the 3D twin, the managed reference holds the scene's one count: it
// goes when the script drops it.
SQInteger ProjectNewScene2D(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    if (!ProjectArg(ctx, 1, project))
        return ctx.Fail();
    nAutoPtr<nIUIScene> owner(nSceneSubsystems::Get()->NewUIScene(nullptr, project->GetScriptVM()));
    nSharedObject* scene = owner.Get() ? owner->GetScriptObject() : nullptr;
    if (!scene)
        return ctx.ReturnRef(nullptr, objectTypeScene2d);
    return PushSharedReference(vm, scene, objectTypeScene2d, true)
               ? 1
               : ctx.ThrowError("Could not allocate native reference.");
}

SQInteger ProjectFindScene(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    const char* name = nullptr;
    if (!ProjectArg(ctx, 1, project) || !ctx.String(2, name))
        return ctx.Fail();
    return ctx.ReturnRef(project->FindSceneInstance(name), objectTypeProjectScene);
}

SQInteger ProjectGetSceneLayerList(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    nProjectSceneInstance* instance = nullptr;
    if (!ProjectArg(ctx, 1, project) || !InstanceArg(ctx, 2, instance))
        return ctx.Fail();
    sq_newarray(vm, 0);
    for (nProjectLayer* layer : project->GetLayers())
    {
        if (layer->instance != instance)
            continue;
        if (!PushNativeReference(vm, layer, objectTypeProjectLayer, false))
        {
            sq_pop(vm, 1);
            return ctx.ThrowError("Could not allocate native reference.");
        }
        sq_arrayappend(vm, -2);
    }
    return 1;
}

SQInteger ProjectSceneIsActive(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    nProjectSceneInstance* instance = nullptr;
    if (!ProjectArg(ctx, 1, project) || !InstanceArg(ctx, 2, instance))
        return ctx.Fail();
    return ctx.ReturnBool(instance->active);
}

SQInteger ProjectSceneActivate(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    nProjectSceneInstance* instance = nullptr;
    bool active = false;
    if (!ProjectArg(ctx, 1, project) || !InstanceArg(ctx, 2, instance) || !ctx.Bool(3, active))
        return ctx.Fail();
    project->ActivateScene(instance, active);
    return ctx.ReturnNone();
}

SQInteger ProjectInstantiateScene(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    const char* path = nullptr;
    if (!ProjectArg(ctx, 1, project) || !ctx.String(2, path))
        return ctx.Fail();
    return ctx.ReturnRef(project->Instantiate(path), objectTypeProjectScene);
}

SQInteger ProjectSceneSetGlobal(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProjectSceneInstance* instance = nullptr;
    if (!InstanceArg(ctx, 1, instance))
        return ctx.Fail();
    if (instance->type == nProjectSceneInstance::Type3D && instance->scene)
        instance->scene->SetScriptGlobals(nullptr);
    return ctx.ReturnNone();
}

SQInteger ProjectUnloadScene(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProject* project = nullptr;
    nProjectSceneInstance* instance = nullptr;
    if (!ProjectArg(ctx, 1, project) || !InstanceArg(ctx, 2, instance))
        return ctx.Fail();
    project->Unload(instance);
    return ctx.ReturnNone();
}

SQInteger ProjectSceneGetType(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProjectSceneInstance* instance = nullptr;
    if (!InstanceArg(ctx, 1, instance))
        return ctx.Fail();
    return ctx.ReturnI32(instance->type);
}

SQInteger ProjectSceneGetInstance(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nProjectSceneInstance* instance = nullptr;
    if (!InstanceArg(ctx, 1, instance))
        return ctx.Fail();
    if (instance->type == nProjectSceneInstance::Type2D)
        return ctx.ReturnRef(instance->GetScriptObject(), objectTypeScene2d);
    const bool pushed = instance->type == nProjectSceneInstance::Type3D
                            ? PushSharedReference(vm, instance->scene, objectTypeScene3d, false)
                            : PushNativeReference(vm, nullptr, objectTypeScene3d, false);
    return pushed ? 1 : ctx.ThrowError("Could not allocate native reference.");
}

const NativeFunctionRow kProject[] = {
    {"ProjectGetClock", ".x", ProjectGetClock},
    {"ProjectGetScriptInstance", ".x", ProjectGetScriptInstance},
    {"ProjectEnd", ".x", ProjectEnd},
    {"ProjectLoadUIFont", ".xs", ProjectLoadUIFont<false>},
    {"ProjectLoadUIFontAliased", ".xss", ProjectLoadUIFont<true>},
    {"ProjectDeleteUIFontAlias", ".xs", ProjectDeleteUIFontAlias},
    {"ProjectGetUIFont", ".xs", ProjectGetUIFont},
    {"ProjectLayerGetScene", ".x", ProjectLayerGetScene},
    {"ProjectAddLayer", ".xxn", ProjectAddLayer},
    {"ProjectLayerSetZOrder", ".xn", ProjectLayerSetZOrder},
    {"ProjectLayerGetZOrder", ".x", ProjectLayerGetZOrder},
    {"ProjectSetAll2DLayerOffset", ".xnn", ProjectSetAll2DLayerOffset},
    {"ProjectNewScene", ".x", ProjectNewScene},
    {"ProjectNewScene3D", ".x", ProjectNewScene},
    {"ProjectNewScene2D", ".x", ProjectNewScene2D},
    {"ProjectFindScene", ".xs", ProjectFindScene},
    {"ProjectGetSceneLayerList", ".xx", ProjectGetSceneLayerList},
    {"ProjectSceneIsActive", ".xx", ProjectSceneIsActive},
    {"ProjectIsSceneActive", ".xx", ProjectSceneIsActive},
    {"ProjectSceneActivate", ".xxb", ProjectSceneActivate},
    {"ProjectActivateScene", ".xxb", ProjectSceneActivate},
    {"ProjectInstantiateScene", ".xs", ProjectInstantiateScene},
    {"ProjectSceneSetGlobal", ".x", ProjectSceneSetGlobal},
    {"ProjectUnloadScene", ".xx", ProjectUnloadScene},
    {"ProjectSceneGetType", ".x", ProjectSceneGetType},
    {"ProjectSceneGetInstance", ".x", ProjectSceneGetInstance},
};

const NativeConstantRow kProjectConstants[] = {
    IntegerConstant("ProjectSceneTypeNone", 0),
    IntegerConstant("ProjectSceneTypeScene3d", nProjectSceneInstance::Type3D),
    IntegerConstant("ProjectSceneTypeScene2d", nProjectSceneInstance::Type2D),
};

const NativeNullReferenceRow kProjectNullReferences[] = {
    {"NullItem", objectTypeItem},
};

} // namespace

void RegisterProjectBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kProject);
    RegisterConstants(vm, kProjectConstants);
    RegisterNullReferences(vm, kProjectNullReferences);
}
