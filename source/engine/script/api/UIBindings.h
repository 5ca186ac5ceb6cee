#pragma once

#include <squirrel.h>

// The interface natives (UI scenes, sprites, windows, widgets, text),
// "NullWindow" and the interface constants.
void RegisterUIBindings(HSQUIRRELVM vm);
