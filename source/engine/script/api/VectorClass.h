#pragma once

#include <squirrel.h>

#include "core/nVector.h"
#include "script/NativeBinding.h"
#include "script/SquirrelObject.h"

// The script class "Vector": positions, directions, scales and colours
// (x, y, z, w = red, green, blue, alpha) over nVector. Installed in place of
// the runtime's minimal class, so every reader and maker shares its tag.
extern const NativeClassDescriptor g_vectorScriptClass;

// A new "Vector" holding a copy, held by the returned object and popped
// from the stack; the object holds null when it cannot be made.
SquirrelObject MakeVectorObject(HSQUIRRELVM vm, const nVector& v);
// The vector of a "Vector" instance at a stack index; null for any other
// value and for a Vector that holds none.
const nVector* VectorPayloadAt(HSQUIRRELVM vm, SQInteger index);
