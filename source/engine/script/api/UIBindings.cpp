/*
 * Gathers every interface registration into one call: each subject's native rows, the null window
 * reference and the integer constants scripts use as sprite styles, widget and text alignments,
 * text formats and cursor events.
 */
#include "script/api/UIBindings.h"

#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

namespace {

// Registers the name "NullWindow" under the window reference kind.
const NativeNullReferenceRow kUINulls[] = {
    {"NullWindow", objectTypeWindow},
};

// Each row binds a script name to an engine value. A script's style bits or alignment match the
// engine's only because both sides take them from these same constants, so the engine value, not
// the script name, decides what a number means.
const NativeConstantRow kUIConstants[] = {
    IntegerConstant("StyleBlendAdditive", nUISprite::StyleBlendAdditive),
    IntegerConstant("StyleNonSensitive", nUISprite::StyleNonSensitive),
    IntegerConstant("StyleResolutionInvariant", nUISprite::StyleResolutionInvariant),
    IntegerConstant("StyleNoDecoration", nUISprite::StyleNoDecoration),
    IntegerConstant("StyleTransformUV", nUISprite::StyleTransformUV),
    IntegerConstant("StyleSnapToPixel", nUISprite::StyleSnapToPixel),
    IntegerConstant("StyleNoTitleBar", nUISprite::StyleNoTitleBar),
    IntegerConstant("StyleNoBlend", nUISprite::StyleNoBlend),
    // The same bit as StyleNoDecoration.
    IntegerConstant("StyleNonSkinned", nUISprite::StyleNoDecoration),
    IntegerConstant("WidgetAlignDefault", WidgetAlignDefault),
    IntegerConstant("WidgetAlignLeft", WidgetAlignLeft),
    IntegerConstant("WidgetAlignTop", WidgetAlignTop),
    IntegerConstant("WidgetAlignMiddle", WidgetAlignMiddle),
    IntegerConstant("WidgetAlignRight", WidgetAlignRight),
    IntegerConstant("WidgetAlignBottom", WidgetAlignBottom),
    IntegerConstant("TextAlignLeft", TextAlignLeft),
    IntegerConstant("TextAlignRight", TextAlignRight),
    IntegerConstant("TextAlignCenter", TextAlignCenter),
    IntegerConstant("TextAlignJustify", TextAlignJustify),
    IntegerConstant("TextFormatStandard", TextFormatStandard),
    IntegerConstant("TextFormatLine", TextFormatLine),
    IntegerConstant("TextFormatParagraph", TextFormatParagraph),
    IntegerConstant("TextFormatColumn", TextFormatColumn),
    IntegerConstant("EventCursorDown", EventCursorDown),
    IntegerConstant("EventCursorHit", EventCursorHit),
    IntegerConstant("EventCursorUp", EventCursorUp),
    IntegerConstant("EventCursorEnter", EventCursorEnter),
    IntegerConstant("EventCursorLeave", EventCursorLeave),
    IntegerConstant("EventCursorMove", EventCursorMove),
};

} // namespace

// Runs the five subject registrations in the order UIBindings.h declares them, then adds the null
// window reference and the constants, so every native row is in place before them.
void RegisterUIBindings(HSQUIRRELVM vm)
{
    ui_natives::RegisterUISceneNatives(vm);
    ui_natives::RegisterUISpriteNatives(vm);
    ui_natives::RegisterUIWindowNatives(vm);
    ui_natives::RegisterUIWidgetNatives(vm);
    ui_natives::RegisterUITextNatives(vm);
    RegisterNullReferences(vm, kUINulls);
    RegisterConstants(vm, kUIConstants);
}
