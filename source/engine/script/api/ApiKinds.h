#pragma once

#include "script/NativeKind.h"

// The kinds whose classes the script runtime does not see: the interface
// library's fonts and 2D scenes, which reach the API only as the shared
// objects scripts reference, the audio library's sounds and mixer and the
// raytracer.

class nMixer;
class nRaytracer;
class nSharedObject;
class nSound;
class nUICursor;
class nUIItem;
class nWidget;

// Interface fonts and 2D scenes are pushed as the bare nSharedObject their
// library hands over, so they have no default kind: natives name them
// through NativeRef<objectTypeFont> / NativeRef<objectTypeScene2d>.
template <> struct NativeKind<objectTypeFont> : NativeKindOf<nSharedObject, nSharedObject> {};
template <> struct NativeKind<objectTypeScene2d> : NativeKindOf<nSharedObject, nSharedObject> {};

// Counted: each reference holds its sound. The debugger shows a sound by
// the path it was loaded from.
template <> struct NativeKind<objectTypeSound> : NativeKindOf<nSound, nSharedObject>
{
    static void Describe(const void* stand, nString& out);
};
// The session's mixer outlives every script VM.
template <> struct NativeKind<objectTypeMixer> : NativeKindOf<nMixer, nMixer> {};

template <> struct NativeDefaultKind<nSound> { static constexpr int32_t kType = objectTypeSound; };
template <> struct NativeDefaultKind<nMixer> { static constexpr int32_t kType = objectTypeMixer; };

// Interface objects that announce their death to the VM that may hold them:
// sprites and windows (both "Window"), cursors and widgets of every kind.
// Widget references hold no count: a handler naming its own widget would
// keep it alive for ever.
// A cursor's managed reference holds its one count.
template <> struct NativeKind<objectTypeUICursor> : NativeKindOf<nUICursor, nSharedObject>
{
    static void Delete(void* stand) { static_cast<nSharedObject*>(stand)->Release(); }
};
template <> struct NativeKind<objectTypeWindow> : NativeKindOf<nUIItem, nSharedObject> {};
template <> struct NativeKind<objectTypeWidget> : NativeKindOf<nWidget, nSharedObject> {};
template <> struct NativeKind<objectTypeSizerWidget> : NativeKindOf<nWidget, nSharedObject> {};
template <> struct NativeKind<objectTypeContainerWidget> : NativeKindOf<nWidget, nSharedObject> {};
template <> struct NativeKind<objectTypeSpacerWidget> : NativeKindOf<nWidget, nSharedObject> {};
template <> struct NativeKind<objectTypeCanvasWidget> : NativeKindOf<nWidget, nSharedObject> {};
template <> struct NativeKind<objectTypeTextWidget> : NativeKindOf<nWidget, nSharedObject> {};
template <> struct NativeKind<objectTypeBitmapWidget> : NativeKindOf<nWidget, nSharedObject> {};
template <> struct NativeKind<objectTypeCheckWidget> : NativeKindOf<nWidget, nSharedObject> {};

template <> struct NativeDefaultKind<nUICursor> { static constexpr int32_t kType = objectTypeUICursor; };

// A managed raytracer is the script's to delete; the debugger shows its
// settings.
template <> struct NativeKind<objectTypeRaytracer> : NativeKindOf<nRaytracer, nWatchedObject>
{
    static void Delete(void* stand);
    static void Describe(const void* stand, nString& out);
};
template <> struct NativeDefaultKind<nRaytracer> { static constexpr int32_t kType = objectTypeRaytracer; };
