#pragma once

#include <cstdint>

#include "core/nString.h"
#include "script/NativeKind.h"

// The debugger's one-line text for an engine object a script holds, chosen
// by the reference's objectType: "(id='hero', uid=3, scripted=True, ...)".
// Names are appended whole; the message writer escapes them.

// The object as its reference carries it (items by their nMItem, shared
// kinds by their nSharedObject). A kind's own describer (its NativeKind's,
// as the VM holding the reference carries it) goes first; "..." for a kind
// without a description, and for an object that is not of its kind's class.
nString DescribeObject(void* object, int32_t type, nObjectDescriber kindDescriber = nullptr);
