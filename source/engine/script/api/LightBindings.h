#pragma once

#include <squirrel.h>

// The Light natives (type, colours and intensities, range, volume range,
// spot cone, projection texture) and the LightType constants; the
// registration's slot for lights.
void RegisterLightBindings(HSQUIRRELVM vm);
