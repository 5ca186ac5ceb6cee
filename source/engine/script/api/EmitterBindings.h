#pragma once

#include <squirrel.h>

// The Emitter natives: the particle model and the four birth scales; the
// registration's slot for emitters.
void RegisterEmitterBindings(HSQUIRRELVM vm);
