#pragma once

#include <cstdint>

#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "script/base/nScriptVM.h"
#include "ui/nUIItem.h"
#include "ui/nWidget.h"

// Where a cursor was, whether it was down, and what it was over; the state
// holds the item and widget it names.
struct nUICursorState
{
    float x = 0.0f;
    float y = 0.0f;
    bool down = false;
    nSharedPtr<nUIItem> item;
    nSharedPtr<nWidget> widget;
};

// One pointer (a mouse, a touch) tracked by the UI scenes it is pushed to.
// Shared so that a push can hold it while handlers run: a handler may drop
// the script's last reference. Always made with new and held by reference.
class nUICursor : public nSharedObject
{
public:
    explicit nUICursor(int32_t id = 0) : id(id) {}
    ~nUICursor() override;

    // The VM whose scripts may hold references to this cursor: they become
    // deleted references when it dies. A push sets its scene's VM.
    void SetScriptVM(nScriptVM* vm);

    int32_t id;
    nUICursorState current;
    nUICursorState previous;
    nUICursorState press;

private:
    nSharedPtr<nScriptVM> scriptVM;
};
