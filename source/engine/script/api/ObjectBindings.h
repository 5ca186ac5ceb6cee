#pragma once

#include <squirrel.h>

// The Object natives: the geometry an object draws, the program-wide level
// of detail bias and the bones of its skin; the registration's slot for
// objects.
void RegisterObjectBindings(HSQUIRRELVM vm);
