#pragma once

#include <squirrel.h>

// The Item natives of an item's physics: its body's state and transform
// (modes, sleep, dampings, mass, gravity, factors), then, registered apart
// in their own place, forces, velocities, characters and vehicles.
void RegisterItemBodyNatives(HSQUIRRELVM vm);
void RegisterItemForceNatives(HSQUIRRELVM vm);
