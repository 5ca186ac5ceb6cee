#pragma once

#include <squirrel.h>

// NML documents for scripts: files as managed references, their tags as
// references that die with the tags, and the tag-type constants.
void RegisterMetafileBindings(HSQUIRRELVM vm);
