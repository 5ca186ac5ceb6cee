#pragma once

#include <squirrel.h>

// Every Item native (transform and hierarchy; identity and visibility;
// physics body state; scripts, motions and command lists; forces,
// characters and vehicles), the Item constants and "NullGeometry"; the
// registration's slot for items.
void RegisterItemBindings(HSQUIRRELVM vm);
