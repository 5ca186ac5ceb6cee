#pragma once

#include "script/NativeFunction.h"
#include "ui/nTextParameters.h"

// Applies a script table of named text attributes ("size", "color", "align",
// "format", "tracking", "leading") to parameters the caller starts from.
// Never fails the calling native: unknown keys and texts are logged, values
// of the wrong kind only set the VM's last-error text, so the good entries of
// a table with bad ones still apply.
void ReadTextAttributes(NativeArg table, nTextParameters& parameters);
