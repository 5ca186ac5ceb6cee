#pragma once

#include <squirrel.h>

// Running script files and reading and writing whole files, by virtual path.
void RegisterFileBindings(HSQUIRRELVM vm);
