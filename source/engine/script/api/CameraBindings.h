#pragma once

#include <squirrel.h>

// The Camera natives of lens, clipping, culling and screen conversion, and
// the Visibility constants; the registration's slot for cameras.
void RegisterCameraBindings(HSQUIRRELVM vm);
