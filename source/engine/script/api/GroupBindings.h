#pragma once

#include <squirrel.h>

// The Group natives: set-up, reset and render set-up of a group's items,
// membership, visibility, root item, matrix offset and motions; the
// registration's slot for groups.
void RegisterGroupBindings(HSQUIRRELVM vm);
