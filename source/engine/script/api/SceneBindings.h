#pragma once

#include <squirrel.h>

// The Scene natives of loading, saving and lifetime, the load and import
// flags and "NullItem"; the registration's slot for scenes.
void RegisterSceneBindings(HSQUIRRELVM vm);
