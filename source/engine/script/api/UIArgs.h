#pragma once

#include <cstdint>

#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/ApiKinds.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "video/nResourceFactories.h"
#include "ui/nContainerWidget.h"
#include "ui/nDrawableWidget.h"
#include "ui/nSizerWidget.h"
#include "ui/nTextFont.h"
#include "ui/nTextWidget.h"
#include "ui/nUICursor.h"
#include "ui/nUIScene.h"
#include "ui/nUISprite.h"
#include "ui/nUIWindow.h"
#include "ui/nWidget.h"

// The family readers of the interface natives: references of the interface
// kinds as the classes the natives work on.

namespace ui_args {

// A reference of Type whose object is of class Class. Null objects fail
// with "Object is null" unless Nullable; an object of another class (a
// mislabelled reference) reads as a null one.
template <int32_t Type, typename Class, bool Nullable>
struct Typed
{
    Class* object = nullptr; // borrowed from the script's reference for the call

    Class* operator->() const { return object; }
    Class& operator*() const { return *object; }

    static constexpr NativeParam kParam{Nullable ? NativeParam::Kind::NullableReference : NativeParam::Kind::Reference,
                                        Type, nullptr, NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, Typed& out)
    {
        typename NativeKind<Type>::Object* raw = nullptr;
        if (!native_detail::ReadReference<Type>(ctx, arg, raw, Nullable))
            return false;
        out.object = dynamic_cast<Class*>(raw);
        if (!out.object && !Nullable)
        {
            ctx.ThrowError(NativeTexts::kObjectIsNull);
            return false;
        }
        return true;
    }
};

// A reader that answers every failure of its argument with one text.
template <int32_t Type, typename Class, const char* const& Refusal>
struct Insisting
{
    Class* object = nullptr; // borrowed from the script's reference for the call

    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, nullptr, NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, Insisting& out)
    {
        void* stand = nullptr;
        if (ctx.HasArg(arg) && GetNativeReference(ctx.GetVM(), SQInteger(arg) + 1, Type, &stand) && stand)
            out.object = dynamic_cast<Class*>(NativeObjectOf<Type>(stand));
        if (out.object)
            return true;
        ctx.ThrowError(Refusal);
        return false;
    }
};

inline constexpr const char* kInvalidUI = "Invalid UI";
inline constexpr const char* kInvalidFactory = "Invalid resource factory.";

} // namespace ui_args

using UISceneArg = ui_args::Typed<objectTypeScene2d, nUIScene, false>;
using UISceneOrNull = ui_args::Typed<objectTypeScene2d, nUIScene, true>;
using FontArg = ui_args::Typed<objectTypeFont, nTextFontEx, false>;
using SpriteArg = ui_args::Typed<objectTypeWindow, nUISprite, false>;
using SpriteOrNull = ui_args::Typed<objectTypeWindow, nUISprite, true>;
using SizerOrNull = ui_args::Typed<objectTypeSizerWidget, nSizerWidget, true>;
using ContainerArg = ui_args::Typed<objectTypeContainerWidget, nContainerWidget, false>;
using ContainerOrNull = ui_args::Typed<objectTypeContainerWidget, nContainerWidget, true>;
using CanvasArg = ui_args::Typed<objectTypeCanvasWidget, nCanvasWidget, false>;
using BitmapArg = ui_args::Typed<objectTypeBitmapWidget, nBitmapWidget, false>;
using TextArg = ui_args::Typed<objectTypeTextWidget, nTextWidget, false>;
using TextOrNull = ui_args::Typed<objectTypeTextWidget, nTextWidget, true>;
// No check widget class exists: check references are read, never used.
using CheckOrNull = NativeRefOrNull<objectTypeCheckWidget>;
// Every failure of the skin's scene and factories says the one text.
using SkinScene = ui_args::Insisting<objectTypeScene2d, nUIScene, ui_args::kInvalidUI>;
using SkinFactories = ui_args::Insisting<objectTypeResourceFactories, nResourceFactories, ui_args::kInvalidFactory>;

// A sprite or window that must be a window: "Sprite is not a window".
struct WindowArg
{
    nUIWindow* object = nullptr; // borrowed from the script's reference for the call
    nUIWindow* operator->() const { return object; }

    static constexpr NativeParam kParam = SpriteArg::kParam;
    static bool Read(NativeCallContext& ctx, int arg, WindowArg& out);
};

// A widget given back as one of the eight widget kinds.
using AnyWidgetRef = NativeRefAmong<objectTypeWidget, objectTypeSizerWidget, objectTypeContainerWidget,
                                    objectTypeSpacerWidget, objectTypeCanvasWidget, objectTypeTextWidget,
                                    objectTypeBitmapWidget, objectTypeCheckWidget>;

// A widget reference of any of the eight widget kinds: "Object is not a
// widget" for any other kind, "Widget is null" for one without an object.
// The kind it came as is kept, so a native can give the widget back as it
// came. Read by its own rule, so the generic sweep leaves it to the
// family's tests.
struct AnyWidgetArg
{
    nWidget* object = nullptr; // borrowed from the script's reference for the call
    int32_t type = objectTypeWidget;
    nWidget* operator->() const { return object; }
    // The widget under the kind it came as.
    AnyWidgetRef AsItCame() const { return {object, type}; }

    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, nullptr, NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, AnyWidgetArg& out);
};

// The same widget reading whose every failure says "Null widget" (the
// handler setters).
struct HandlerWidgetArg
{
    nWidget* object = nullptr; // borrowed from the script's reference for the call
    nWidget* operator->() const { return object; }

    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, nullptr, NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, HandlerWidgetArg& out);
};

// A closure or any value, kept as a script-object handle the engine owns.
struct ScriptHandleArg
{
    NativeArg value;

    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, nullptr, NativeLetters::kAny};
    static bool Read(NativeCallContext& ctx, int arg, ScriptHandleArg& out)
    {
        return NativeArgTraits<NativeArg>::Read(ctx, arg, out.value);
    }
    // A new handle holding the value; the caller owns it.
    nScriptObject* NewHandle() const;
};

// Widgets handed to scripts: the calling VM is told when they die.
void WatchFromScript(NativeCallContext& ctx, nWidget* widget);

// A widget reference of the kind, pushed without a count.
template <int32_t Type>
NativeRef<Type> WidgetRef(nWidget* widget)
{
    return NativeRef<Type>{widget};
}
