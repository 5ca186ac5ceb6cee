#pragma once

#include <squirrel.h>

// The collision shape natives, which edit the shapes of an item's physics
// description, the item natives that reach its body's simulation switch and
// collision filter, and the "CollisionTrace..." masks; the registration's
// slot for shapes.
void RegisterShapeBindings(HSQUIRRELVM vm);
