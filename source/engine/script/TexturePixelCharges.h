#pragma once

#include <cstdint>

#include <squirrel.h>

class nRenderTexture;

// The pixels of a texture a script fills count against the script memory
// ceiling of the VM whose native filled it, like the pictures it makes: a
// few large textures otherwise took gigabytes past it.
//
// The video library knows nothing of scripts, so the receipts sit in a side
// table here, keyed by the texture's shared-object address. Charging marks
// the texture watched: its destructor then announces its death, which gives
// the bytes back (textures die on the main thread, where the table lives).
// The table hears deaths through a subscription of its own, made at the
// first charge and kept for the process: the account is not any one VM's.

// Charges width x height RGBA pixels for the texture to vm's account in place
// of what it held before. False, with the old charge kept, when they would
// pass the ceiling: the caller must then leave the texture as it is. A fill
// that then fails keeps the charge until the next fill or the texture's end
// (counting too much for a while, never too little).
bool ChargeTexturePixels(HSQUIRRELVM vm, nRenderTexture& texture, uint64_t width, uint64_t height);
// The texture's pixels went (it was freed): its bytes go back.
void RefundTexturePixels(const nRenderTexture& texture);
