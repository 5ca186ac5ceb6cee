#pragma once

#include <squirrel.h>

// The picture natives (making, loading, saving, filling, drawing, text,
// convolution, flips, resizing and blits) and the blit-mode constants; the
// registration's slot for pictures.
void RegisterPictureBindings(HSQUIRRELVM vm);
