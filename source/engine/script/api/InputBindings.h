#pragma once

#include <squirrel.h>

// The keyboard, the mouse and game controllers of the platform's input
// system, and the key, input and device-type constants.
void RegisterInputBindings(HSQUIRRELVM vm);

// The file natives, then the input natives and their constants: one family.
void RegisterFileInputBindings(HSQUIRRELVM vm);
