/*
 * Forwards each scene lifecycle event to the scene's script units through one shared helper, which
 * walks the units and calls the named method on each. Setup, reset and delete find the method by
 * name, while the per-frame update uses the handle each scene script unit looked up at its own
 * Setup.
 */
#include "ui/nUISceneScriptEvent.h"

#include "script/base/nScriptedObject.h"
#include "ui/nUIScene.h"
#include "ui/nUISceneScriptUnit.h"

namespace {

void Raise(nUIScene* scene, const char* method, bool cached)
{
    // A null scene, or a scene without a scripted object, raises nothing.
    const nScriptedObject* units = scene ? scene->GetScriptedObject() : nullptr;
    if (!units)
        return;
    nScriptUnitWalk walk(units);
    while (nScriptUnit* unit = walk.Next())
    {
        // The per-frame method is the one the unit cached; the others are
        // looked up by name.
        const nUISceneScriptUnit* own = cached ? dynamic_cast<const nUISceneScriptUnit*>(unit) : nullptr;
        nScriptObject* handle = own ? own->GetUpdateMethod() : nullptr;
        // For the update event, units that are not scene script units, or whose class has no
        // OnUpdate handle, are skipped rather than looked up by name.
        if (cached && !handle)
            continue;
        // The call runs only when BeginMethodCall succeeds for this unit.
        if (unit->BeginMethodCall(method, handle))
            unit->Call(nullptr);
    }
}

} // namespace

void nUISceneScriptEvent::OnSetup(nUIScene* scene)
{
    Raise(scene, "OnSetup", false);
}

void nUISceneScriptEvent::OnReset(nUIScene* scene)
{
    Raise(scene, "OnReset", false);
}

void nUISceneScriptEvent::OnUpdate(nUIScene* scene)
{
    // Only the cached-handle path runs here, so a unit whose Setup found no OnUpdate never
    // receives update calls.
    Raise(scene, "OnUpdate", true);
}

void nUISceneScriptEvent::OnDelete(nUIScene* scene)
{
    Raise(scene, "OnDelete", false);
}
