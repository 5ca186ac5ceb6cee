#pragma once

#include "script/EngineKinds.h"

// Kinds of the libraries beside the script runtime, declared where the
// script API sees their classes.
class nMixer;
class nSound;

template <> struct NativeKind<objectTypeMixer> : NativeKindOf<nMixer, nMixer> {};
template <> struct NativeKind<objectTypeSound> : NativeKindOf<nSound, nSharedObject> {};
template <> struct NativeDefaultKind<nMixer> { static constexpr int32_t kType = objectTypeMixer; };
template <> struct NativeDefaultKind<nSound> { static constexpr int32_t kType = objectTypeSound; };
