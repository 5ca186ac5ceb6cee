#pragma once

#include <squirrel.h>

// The renderer natives (matrices, viewport, immediate drawing, registry,
// statistics, grabs, raster fonts) and their blend, flag and alignment
// constants; the registration's slot for the renderer.
void RegisterRendererBindings(HSQUIRRELVM vm);
