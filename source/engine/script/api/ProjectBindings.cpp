/*
 * Binds the project object to scripts: its clock and script instance, the quit request, the UI
 * font cache, the layer list with z-order, and scene instances that can be created, found,
 * activated and unloaded. Most natives forward to nProject or read one field of a layer or scene
 * instance. Font loading turns a null font into a named error. The scene constructors hand the
 * script a managed reference that owns one count. Several natives are registered under two names,
 * and registration installs the natives, the scene-type constants and the NullItem null reference
 * together.
 */
#include "script/api/ProjectBindings.h"

#include <new>
#include <string>
#include <type_traits>

#include "core/nAutoPtr.h"
#include "scene/nIUIFontCache.h"
#include "scene/nIUIScene.h"
#include "scene/nProject.h"
#include "scene/nScene.h"
#include "scene/nSceneSubsystems.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/ApiKinds.h"
#include "script/base/ObjectType.h"
#include "script/nSquirrelObject.h"

namespace {

using FontRef = NativeRef<objectTypeFont>;
using Scene2dRef = NativeRef<objectTypeScene2d>;

// Returns the address of the project's own clock rather than a copy, so scripts see its later
// changes.
Bv::Clock* ProjectGetClock(nProject& project)
{
    return &project.GetClock();
}

// Only an instance that is an nSquirrelObject has a script object to hand back; any other kind, or
// none, fails with the not-open text.
NativeResult<NativeObject> ProjectGetScriptInstance(nProject& project)
{
    const nSquirrelObject* instance = dynamic_cast<const nSquirrelObject*>(project.GetInstance());
    if (!instance)
        return NativeFail(NativeTexts::kScriptUnitNotOpen);
    return NativeObject{instance->GetSquirrelObject()};
}

// The viewer closes the session once the frame that asked is over.
void ProjectEnd(nProject& project)
{
    // Only ORs in one bit, so any flags already set in quitFlags are kept.
    project.quitFlags |= nProject::QuitRequested;
}

// Fonts are counted references: a script holding one keeps it after its
// alias goes. The two loads differ in their alias and in the words of their
// failure.
NativeResult<FontRef> LoadFont(nProject& project, const char* path, const char* alias, const char* failure)
{
    // A missing cache and a failed load reach the same message. For example, path "ui.fnt" in the
    // aliased form gives "Failed to load UI font 'ui.fnt'".
    nIUIFontCache* cache = project.GetUIFontCache();
    nSharedObject* font = cache ? cache->LoadFont(path, alias) : nullptr;
    if (!font)
        return NativeFailure{failure + std::string(path) + "'"};
    return FontRef{font};
}

NativeResult<FontRef> ProjectLoadUIFont(nProject& project, const char* path)
{
    // A null alias loads the font without naming it in the cache.
    return LoadFont(project, path, nullptr, "Failed to load font '");
}

NativeResult<FontRef> ProjectLoadUIFontAliased(nProject& project, const char* path, const char* alias)
{
    return LoadFont(project, path, alias, "Failed to load UI font '");
}

// Without a cache the call is a silent no-op rather than an error.
void ProjectDeleteUIFontAlias(nProject& project, const char* alias)
{
    if (nIUIFontCache* cache = project.GetUIFontCache())
        cache->DeleteAlias(alias);
}

NativeResult<FontRef> ProjectGetUIFont(nProject& project, const char* alias)
{
    nIUIFontCache* cache = project.GetUIFontCache();
    // Lookup is by alias only; a null cache reads as not found, so alias "title" gives "UI font
    // 'title' not found".
    nSharedObject* font = cache ? cache->FindFont(alias) : nullptr;
    if (!font)
        return NativeFailure{"UI font '" + std::string(alias) + "' not found"};
    return FontRef{font};
}

nProjectSceneInstance* ProjectLayerGetScene(nProjectLayer& layer)
{
    return layer.instance;
}

nProjectLayer* ProjectAddLayer(nProject& project, nProjectSceneInstance& instance, float zOrder)
{
    // The new layer's order comes from zOrder; the layer returned is whatever AddLayer hands back.
    return project.AddLayer(&instance, zOrder);
}

void ProjectLayerSetZOrder(nProjectLayer& layer, float zOrder)
{
    // Writes the field directly; no call is made here to reorder the project's layer list.
    layer.zOrder = zOrder;
}

float ProjectLayerGetZOrder(nProjectLayer& layer)
{
    return layer.zOrder;
}

// A 3D layer's 2D layer is its scene's attached UI scene.
void ProjectSetAll2DLayerOffset(nProject& project, float x, float y)
{
    // A UI scene set directly on the instance is used before the one its 3D scene carries. Layers
    // with neither, or with no instance, are skipped.
    for (nProjectLayer* layer : project.GetLayers())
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
}

// The script's reference is the scene's one owner: it goes when the script
// drops it.
NativeShared<objectTypeScene3d> ProjectNewScene(nProject& project)
{
    // With nothrow new a failed allocation leaves scene null, takes no count and still returns a
    // managed reference, to null.
    nScene* scene = new (std::nothrow) nScene(project.GetScriptVM());
    if (scene)
        scene->AddRef();
    return {scene, true};
}

// Like the 3D twin, the managed reference holds the scene's one count: it
// goes when the script drops it. The count taken here keeps the scene as
// its holder goes.
NativeShared<objectTypeScene2d> ProjectNewScene2D(nProject& project)
{
    nAutoPtr<nIUIScene> owner(nSceneSubsystems::Get()->NewUIScene(nullptr, project.GetScriptVM()));
    // If NewUIScene returns null, no script object is read and the script gets a managed null
    // reference, as with the 3D constructor.
    nSharedObject* scene = owner.Get() ? owner->GetScriptObject() : nullptr;
    if (scene)
        scene->AddRef();
    return {scene, true};
}

nProjectSceneInstance* ProjectFindScene(nProject& project, const char* name)
{
    return project.FindSceneInstance(name);
}

// Layers are matched by pointer identity with the given instance, in the project's layer order; an
// instance with no layers gives an empty list.
NativeRefList<objectTypeProjectLayer> ProjectGetSceneLayerList(nProject& project, nProjectSceneInstance& instance)
{
    NativeRefList<objectTypeProjectLayer> list;
    for (nProjectLayer* layer : project.GetLayers())
    {
        if (layer->instance == &instance)
            list.objects.push_back(layer);
    }
    return list;
}

// The project argument is unused; the flag is read straight from the instance.
bool ProjectSceneIsActive(nProject&, nProjectSceneInstance& instance)
{
    return instance.active;
}

// Registered under two names; the work is left to nProject::ActivateScene.
void ProjectSceneActivate(nProject& project, nProjectSceneInstance& instance, bool active)
{
    project.ActivateScene(&instance, active);
}

nProjectSceneInstance* ProjectInstantiateScene(nProject& project, const char* path)
{
    return project.Instantiate(path);
}

void ProjectSceneSetGlobal(nProjectSceneInstance& instance)
{
    // Only a 3D instance that has a scene is touched; SetScriptGlobals receives nullptr. 2D
    // instances and empty 3D ones are ignored.
    if (instance.type == nProjectSceneInstance::Type3D && instance.scene)
        instance.scene->SetScriptGlobals(nullptr);
}

void ProjectUnloadScene(nProject& project, nProjectSceneInstance& instance)
{
    project.Unload(&instance);
}

int32_t ProjectSceneGetType(nProjectSceneInstance& instance)
{
    // The raw type value; 0 matches the ProjectSceneTypeNone constant registered below.
    return instance.type;
}

// A 2D instance answers with its UI scene, a 3D one with its scene, any
// other with a Scene3d reference to null.
std::variant<Scene2dRef, nScene*> ProjectSceneGetInstance(nProjectSceneInstance& instance)
{
    // A 2D instance without a UI scene yields a Scene2d reference to null, not a Scene3d one.
    if (instance.type == nProjectSceneInstance::Type2D)
        return Scene2dRef{instance.uiScene ? instance.uiScene->GetScriptObject() : nullptr};
    return instance.type == nProjectSceneInstance::Type3D ? instance.scene : nullptr;
}

// Alias pairs here share one function each: NewScene/NewScene3D, SceneIsActive/IsSceneActive and
// SceneActivate/ActivateScene.
const NativeFunctionRow kProject[] = {
    Native<ProjectGetClock>("ProjectGetClock", ".x"),
    Native<ProjectGetScriptInstance>("ProjectGetScriptInstance", ".x"),
    Native<ProjectEnd>("ProjectEnd", ".x"),
    Native<ProjectLoadUIFont>("ProjectLoadUIFont", ".xs"),
    Native<ProjectLoadUIFontAliased>("ProjectLoadUIFontAliased", ".xss"),
    Native<ProjectDeleteUIFontAlias>("ProjectDeleteUIFontAlias", ".xs"),
    Native<ProjectGetUIFont>("ProjectGetUIFont", ".xs"),
    Native<ProjectLayerGetScene>("ProjectLayerGetScene", ".x"),
    Native<ProjectAddLayer>("ProjectAddLayer", ".xxn"),
    Native<ProjectLayerSetZOrder>("ProjectLayerSetZOrder", ".xn"),
    Native<ProjectLayerGetZOrder>("ProjectLayerGetZOrder", ".x"),
    Native<ProjectSetAll2DLayerOffset>("ProjectSetAll2DLayerOffset", ".xnn"),
    Native<ProjectNewScene>("ProjectNewScene", ".x"),
    Native<ProjectNewScene>("ProjectNewScene3D", ".x"),
    Native<ProjectNewScene2D>("ProjectNewScene2D", ".x"),
    Native<ProjectFindScene>("ProjectFindScene", ".xs"),
    Native<ProjectGetSceneLayerList>("ProjectGetSceneLayerList", ".xx"),
    Native<ProjectSceneIsActive>("ProjectSceneIsActive", ".xx"),
    Native<ProjectSceneIsActive>("ProjectIsSceneActive", ".xx"),
    Native<ProjectSceneActivate>("ProjectSceneActivate", ".xxb"),
    Native<ProjectSceneActivate>("ProjectActivateScene", ".xxb"),
    Native<ProjectInstantiateScene>("ProjectInstantiateScene", ".xs"),
    Native<ProjectSceneSetGlobal>("ProjectSceneSetGlobal", ".x"),
    Native<ProjectUnloadScene>("ProjectUnloadScene", ".xx"),
    Native<ProjectSceneGetType>("ProjectSceneGetType", ".x"),
    Native<ProjectSceneGetInstance>("ProjectSceneGetInstance", ".x"),
};

// None is a literal 0, while the other two mirror nProjectSceneInstance's type values, so scripts
// can compare ProjectSceneGetType against them.
const NativeConstantRow kProjectConstants[] = {
    IntegerConstant("ProjectSceneTypeNone", 0),
    IntegerConstant("ProjectSceneTypeScene3d", nProjectSceneInstance::Type3D),
    IntegerConstant("ProjectSceneTypeScene2d", nProjectSceneInstance::Type2D),
};

// Gives scripts a global null Item reference named NullItem.
const NativeNullReferenceRow kProjectNullReferences[] = {
    {"NullItem", objectTypeItem},
};

} // namespace

// Natives first, then constants, then null references, all into the same VM.
void RegisterProjectBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kProject);
    RegisterConstants(vm, kProjectConstants);
    RegisterNullReferences(vm, kProjectNullReferences);
}
