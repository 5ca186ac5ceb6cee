#pragma once

#include <squirrel.h>

// A new HTTP request queue and handler for the VM (replacing any it had),
// then "HttpUpdate" and "HttpPost".
void RegisterHttpBindings(HSQUIRRELVM vm);
