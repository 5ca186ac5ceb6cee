#pragma once

#include <squirrel.h>

// The Item natives of an item's script units, motions and command list;
// registered by the item slot, between the physics body and the forces.
void RegisterItemScriptNatives(HSQUIRRELVM vm);
