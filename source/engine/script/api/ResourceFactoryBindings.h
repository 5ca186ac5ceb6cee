#pragma once

#include <squirrel.h>

// The resource factory natives: loads through the session's caches (or
// beside them), new textures and purges; the registration's slot for them.
void RegisterResourceFactoryBindings(HSQUIRRELVM vm);
