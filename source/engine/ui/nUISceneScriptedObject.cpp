/*
 * Creates the scene-specific script unit for the scene this object was built with.
 */
#include "ui/nUISceneScriptedObject.h"

#include <new>

#include "core/Log.h"
#include "ui/nUISceneScriptUnit.h"

nScriptUnit* nUISceneScriptedObject::CreateScriptUnit()
{
    // A nothrow allocation: on failure an error is logged and null goes back to the caller instead
    // of an exception.
    nScriptUnit* unit = new (std::nothrow) nUISceneScriptUnit(GetVM(), scene);
    if (!unit)
        Bv::Log::Error() << "Failed to allocate new UI scene script unit.\n";
    return unit;
}
