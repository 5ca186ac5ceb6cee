#pragma once

#include <squirrel.h>

#include "core/tVector2.h"
#include "script/NativeBinding.h"

// The script class "UV": one texture coordinate pair (u, v). Installed in
// place of the runtime's minimal class, so GetUVArg and PushUV share its tag.
extern const NativeClassDescriptor g_uvScriptClass;

// The pair of a "UV" instance at a stack index; null for any other value
// and for a UV that holds none.
const tVector2<float>* UVPayloadAt(HSQUIRRELVM vm, SQInteger index);
