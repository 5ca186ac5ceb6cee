#include "ui/nUICursor.h"

nUICursor::~nUICursor()
{
    if (scriptVM.IsValid())
        scriptVM->InvalidateObject(static_cast<nSharedObject*>(this));
}

void nUICursor::SetScriptVM(nScriptVM* vm)
{
    if (vm && scriptVM.Get() != vm)
        scriptVM = vm;
}
