#pragma once

#include <squirrel.h>

// The Scene natives of the environment (background, ambient light, fog, time
// of day), the clock and the physics settings; RegisterSceneBindings calls
// this after its own rows.
void RegisterSceneSettingsNatives(HSQUIRRELVM vm);
