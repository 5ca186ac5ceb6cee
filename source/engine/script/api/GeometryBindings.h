#pragma once

#include <squirrel.h>

// The geometry natives (name, hidden flag, bounds, material slots and the
// stubs scripts still call); the registration's slot for geometry.
void RegisterGeometryBindings(HSQUIRRELVM vm);
