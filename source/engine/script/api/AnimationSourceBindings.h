#pragma once

#include <squirrel.h>

// The AnimationSource natives, which steer one playing motion or every
// source of a group at once, and the "Animation..." loop modes; the
// registration's slot for animation sources.
void RegisterAnimationSourceBindings(HSQUIRRELVM vm);
