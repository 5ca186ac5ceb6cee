#pragma once

#include <squirrel.h>

// The Item natives that name, identify, cast, flag, hide, reset and
// render-set-up items and keep their registry keys; registered by the item
// slot, after the transform natives.
void RegisterItemIdentityNatives(HSQUIRRELVM vm);
