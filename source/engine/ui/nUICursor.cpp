#include "ui/nUICursor.h"

// Scripts holding the cursor hear of its death from nSharedObject.
nUICursor::~nUICursor() = default;

void nUICursor::SetScriptVM(nScriptVM* vm)
{
    if (vm && scriptVM.Get() != vm)
        scriptVM = vm;
}
