#pragma once

#include <squirrel.h>

// The Scene natives of the environment (background, ambient light, fog, time
// of day), the clock and the physics settings; listed between the item and
// the query natives of RegisterSceneBindings, which calls this.
void RegisterSceneSettingsNatives(HSQUIRRELVM vm);
