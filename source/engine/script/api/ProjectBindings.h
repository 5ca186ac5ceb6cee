#pragma once

#include <squirrel.h>

// The Project natives, the "ProjectSceneType..." constants and "NullItem";
// the registration's slot for projects.
void RegisterProjectBindings(HSQUIRRELVM vm);
