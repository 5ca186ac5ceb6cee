#pragma once

#include <squirrel.h>

// The renderer texture natives and "NullTexture".
void RegisterTextureBindings(HSQUIRRELVM vm);
