#pragma once

#include "core/nSharedPtr.h"
#include "resources/nPicture.h"

// The picture as 8-bit RGBA bytes, for readers that take four bytes a pixel
// in that order: itself when it already is, else a converted copy (a format
// without alpha becomes opaque); null when it has no pixels, is a float
// picture or no copy can be made.
nSharedPtr<nPicture> MakeRGBA8Copy(nPicture& picture);
