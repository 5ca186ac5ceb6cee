#pragma once

#include <squirrel.h>

// The material natives (colours, scalars, flags, texture stages, name),
// NullMaterial and the material render-flag constants; the registration's
// slot for materials.
void RegisterMaterialBindings(HSQUIRRELVM vm);
