#pragma once

#include <squirrel.h>

// The Raytracer natives (create, settings, scene, trace into a TGA file);
// the registration's slot for raytracers. Also installs how a raytracer
// reference is deleted and described.
void RegisterRaytracerBindings(HSQUIRRELVM vm);
