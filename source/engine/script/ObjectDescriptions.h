#pragma once

#include <cstdint>

#include "core/nString.h"

// The debugger's one-line text for an engine object a script holds, chosen
// by the reference's objectType: "(id='hero', uid=3, scripted=True, ...)".
// Names are appended whole; the message writer escapes them.

// Kinds whose class lives beside the script runtime rather than under it
// (sounds belong to the audio library) are described by a function the
// program that links that library installs; null removes it.
using nObjectDescriber = void (*)(const void* object, nString& out);
void InstallObjectDescriber(int32_t type, nObjectDescriber describer);

// The object as its reference carries it (items by their nMItem, shared
// kinds by their nSharedObject). "..." for a kind without a description,
// and for an object that is not of its kind's class.
nString DescribeObject(void* object, int32_t type);
