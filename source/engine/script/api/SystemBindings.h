#pragma once

#include <squirrel.h>

// The host's clock and sleep, the engine's random generator, the cursor,
// local-folder mounts and script-binding plug-ins.
void RegisterSystemBindings(HSQUIRRELVM vm);
