/*
 * The four script makers hand each request to the inner set of makers and return null when there
 * is none. The UI scene and font cache makers build real objects themselves and wrap them in owner
 * holders.
 */
#include "ui/nUISceneSubsystems.h"

nISceneEvent* nUISceneSubsystems::NewSceneEvent(nScene* scene, nScriptVM* vm)
{
    return inner ? inner->NewSceneEvent(scene, vm) : nullptr;
}

nIItemEvent* nUISceneSubsystems::NewItemEvent(nMItem* item, nScriptVM* vm)
{
    return inner ? inner->NewItemEvent(item, vm) : nullptr;
}

nScriptedObject* nUISceneSubsystems::NewSceneScriptedObject(nScene* scene, nScriptVM* vm)
{
    return inner ? inner->NewSceneScriptedObject(scene, vm) : nullptr;
}

nScriptedObject* nUISceneSubsystems::NewItemScriptedObject(nMItem* item, nScriptVM* vm)
{
    return inner ? inner->NewItemScriptedObject(item, vm) : nullptr;
}

nIUIScene* nUISceneSubsystems::NewUIScene(nScene*, nScriptVM* vm)
{
    // The 3D scene argument is unused; the new UI scene goes straight into the holder's shared
    // pointer.
    return new nUISceneOwner(new nUIScene(vm));
}

nIUIFontCache* nUISceneSubsystems::NewUIFontCache()
{
    return new nUIFontCacheOwner(new nUIFontCache());
}
