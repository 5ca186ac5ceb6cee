#pragma once

#include <squirrel.h>

// Replaces the standard natives that take a size straight from a script
// ("array", the arrays' "resize", "blob" and its "resize") by checked ones
// that refuse a negative size or one past the VM's memory ceiling with a
// script error, then hand the call to the standard native. Squirrel 3.1
// passes such sizes to its allocator unchecked and writes through what it
// gets. Called once the standard libraries are registered.
void RegisterAllocationChecks(HSQUIRRELVM vm);
