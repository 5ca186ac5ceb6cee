#pragma once

#include <squirrel.h>

// The Motion natives, which read a motion without playing it, and the
// "Channel..." ids under which its channels drive an item; the
// registration's slot for motions.
void RegisterMotionBindings(HSQUIRRELVM vm);
