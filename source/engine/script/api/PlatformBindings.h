#pragma once

#include <squirrel.h>

// The platform singleton for scripts: URLs, the user folder, locale and
// device name, and the store services a platform may have.
void RegisterPlatformBindings(HSQUIRRELVM vm);
