#pragma once

#include "core/Log.h"
#include "scene/nScene.h"

// Natives a scene's own state forbids log one line naming the native and
// the state, and do nothing.
inline void LogSceneRefusal(const char* native, const char* state)
{
    Bv::Log::Error() << "Cannot call '" << native << "' while the scene is " << state << ".\n";
}

// A scene must not start its own update or emptying again from a script its
// update or emptying is running: the walks would recurse without end or
// free items under their own callbacks.
inline bool RefusedWhileBusy(const nScene& scene, const char* native)
{
    if (!scene.IsUpdating() && !scene.IsEmptying())
        return false;
    LogSceneRefusal(native, scene.IsEmptying() ? "emptying" : "updating");
    return true;
}

// A scene (3D or UI) whose last reference is gone still runs its own and
// its items' "OnDelete" on the way out. A native that holds the scene for
// its call would take a count on an object already being destroyed (and
// release it a second time), and any change would land on a half-destroyed
// scene.
inline bool RefusedOnDyingScene(const nSharedObject* scene, const char* native)
{
    if (!scene || !scene->IsDying())
        return false;
    LogSceneRefusal(native, "being deleted");
    return true;
}
