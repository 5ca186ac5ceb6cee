#pragma once

#include <squirrel.h>

// The Item natives of the transform and hierarchy family, the Item
// constants and "NullGeometry"; the registration's slot for items.
void RegisterItemBindings(HSQUIRRELVM vm);
