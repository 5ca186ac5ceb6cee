#include "script/api/UIBindings.h"

#include "core/nMatrix3.h"
#include "resources/nPicture.h"
#include "scene/nScene.h"
#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/ZedezivVM.h"
#include "script/api/Matrix3Class.h"
#include "script/api/TextAttributes.h"
#include "script/api/UIArgs.h"
#include "ui/nTextLayout.h"
#include "video/nRenderData.h"
#include "video/nResourceFactories.h"

namespace ui_natives {

namespace {

// The widget's parameters changed by one edit; the widget refreshes only
// when they differ.
template <typename Edit>
void EditParameters(nTextWidget& widget, Edit edit)
{
    nTextParameters params = widget.GetParameters();
    edit(params);
    widget.SetParameters(params);
}

// The size is stored as given; the face gets the scaled size clamped to
// what FreeType takes (a size of 0, a negative one, 10^6 or a NaN scale
// saturate).
void SetSize(nTextWidget& widget, int32_t size)
{
    EditParameters(widget, [size](nTextParameters& p) { p.size = size; });
    nTextFontEx* font = widget.GetParameters().font.Get();
    if (font && font->GetFont())
        font->GetFont()->SetPixelSize(ScaledPixelSize(size, font->sizeScale));
    widget.Invalidate();
}

// There is no check widget: the reference has no object.
NativeRef<objectTypeCheckWidget> UIAddCheckWidget(UISceneOrNull, int32_t, const char*, const char*, bool)
{
    return NativeRef<objectTypeCheckWidget>{nullptr};
}

void TextSetAlignment(TextOrNull text, int32_t alignment)
{
    if (text.object)
        EditParameters(*text, [alignment](nTextParameters& p) { p.alignment = alignment; });
}

void TextSetFormat(TextOrNull text, int32_t format)
{
    if (text.object)
        EditParameters(*text, [format](nTextParameters& p) { p.format = format; });
}

void TextSetSize(TextOrNull text, int32_t size)
{
    if (text.object)
        SetSize(*text, size);
}

void TextSetColor(TextOrNull text, int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    if (!text.object)
        return;
    EditParameters(*text, [&](nTextParameters& p) {
        p.red = red;
        p.green = green;
        p.blue = blue;
        p.alpha = alpha;
    });
    text->Invalidate();
}

void TextSetText(TextArg text, const char* value)
{
    text->SetText(value);
    text->Invalidate();
}

// Attributes absent from the table keep the widget's own values.
void TextSetParameters(TextArg text, NativeArg attributes)
{
    EditParameters(*text, [&](nTextParameters& p) { ReadTextAttributes(attributes, p); });
}

// The check natives meet no check widget (none can be made or cast to):
// their setters do nothing and their getters answer as for a null one.
void CheckWidgetSetLabel(CheckOrNull, const char*)
{
}

void CheckWidgetSetLabelFont(NativeRef<objectTypeCheckWidget>, FontArg)
{
}

void CheckWidgetSetLabelSize(CheckOrNull, int32_t)
{
}

void CheckWidgetSetState(CheckOrNull, bool)
{
}

bool CheckWidgetGetState(CheckOrNull)
{
    return false;
}

NativeRef<objectTypeTextWidget> CheckWidgetGetText(CheckOrNull)
{
    return NativeRef<objectTypeTextWidget>{nullptr};
}

// Only a text widget becomes a "TextWidget"; no object in, no object out.
NativeResult<NativeRef<objectTypeTextWidget>> WidgetToText(NativeRefOrNull<objectTypeWidget> widget)
{
    if (widget.object && widget.object->GetKind() != nWidget::KindText)
        return NativeFail("Invalid widget cast.");
    return NativeRef<objectTypeTextWidget>{widget.object};
}

NativeResult<NativeRef<objectTypeCheckWidget>> WidgetToCheck(NativeRefOrNull<objectTypeWidget> widget)
{
    if (widget.object)
        return NativeFail("Invalid widget cast.");
    return NativeRef<objectTypeCheckWidget>{nullptr};
}

// Text and check widgets.
const NativeFunctionRow kUITextNatives[] = {
    Native<UIAddCheckWidget>("UIAddCheckWidget", ".xnssb"),
    Native<TextSetAlignment>("TextSetAlignment", ".xn"),
    Native<TextSetFormat>("TextSetFormat", ".xn"),
    Native<TextSetSize>("TextSetSize", ".xn"),
    Native<TextSetColor>("TextSetColor", ".xnnnn"),
    Native<TextSetText>("TextSetText", ".xs"),
    Native<TextSetParameters>("TextSetParameters", ".xt"),
    Native<CheckWidgetSetLabel>("CheckWidgetSetLabel", ".xs"),
    Native<CheckWidgetSetLabelFont>("CheckWidgetSetLabelFont", ".xx"),
    Native<CheckWidgetSetLabelSize>("CheckWidgetSetLabelSize", ".xn"),
    Native<CheckWidgetSetState>("CheckWidgetSetState", ".xb"),
    Native<CheckWidgetGetState>("CheckWidgetGetState", ".x"),
    Native<CheckWidgetGetText>("CheckWidgetGetText", ".x"),
    Native<WidgetToText>("WidgetToText", ".x"),
    Native<WidgetToCheck>("WidgetToCheck", ".x"),
};

} // namespace

void RegisterUITextNatives(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kUITextNatives);
}

} // namespace ui_natives
