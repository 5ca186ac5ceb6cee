/*
 * Script natives that only windows have: their title text, the root widget tree, background
 * picture and colour, invalidation and the texture their picture is uploaded into. Most take
 * WindowArg; WindowSetBaseWidget and WindowGetChild take any sprite and dynamic_cast it, so a
 * non-window is quietly skipped or answers null. The title natives share TitleOf, which rejects a
 * missing or non-text title before any use, and RegisterUIWindowNatives hands the table to the VM.
 */
#include "script/api/UIBindings.h"

#include "core/nMatrix3.h"
#include "resources/nPicture.h"
#include "scene/nScene.h"
#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/ZedezivVM.h"
#include "script/api/Matrix3Class.h"
#include "script/api/UIArgs.h"
#include "video/nRenderData.h"
#include "video/nResourceFactories.h"

namespace ui_natives {

namespace {

// Scales a byte channel into 0..1: 255 gives about 1.0, 128 about 0.502, 0 gives 0.
constexpr float kByteToUnit = 0.003921569f;

NativeResult<nTextWidget*> TitleOf(const WindowArg& window)
{
    nTextWidget* title = window->GetTitle();
    // A missing title and a title of another kind fail alike, so callers never touch a null or
    // non-text widget.
    if (!title || title->GetKind() != nWidget::KindText)
        return NativeFail("Window title widget is not a text widget.");
    return title;
}

NativeResult<void> WindowSetTitle(WindowArg window, const char* text)
{
    NativeResult<nTextWidget*> title = TitleOf(window);
    // The helper's error text is copied into this native's own failure.
    if (title.Failed())
        return NativeFail(title.GetError().c_str());
    title.GetValue()->SetText(text);
    title.GetValue()->Invalidate();
    return {};
}

NativeResult<const char*> WindowGetTitle(WindowArg window)
{
    NativeResult<nTextWidget*> title = TitleOf(window);
    if (title.Failed())
        return NativeFail(title.GetError().c_str());
    const char* text = title.GetValue()->GetText().GetText();
    // A title with no text reads as the empty string.
    return text ? text : "";
}

// The window holds the root from now on, so the scene that held it as a
// new widget lets go; a sprite takes no widgets.
void WindowSetBaseWidget(SpriteArg item, AnyWidgetArg widget)
{
    nUIWindow* window = dynamic_cast<nUIWindow*>(item.object);
    // A non-window returns early, so the widget also stays with the scene as a new widget.
    if (!window)
        return;
    window->SetBaseWidget(widget.object);
    nUIScene::ReleaseNewWidget(widget.object);
}

NativeRef<objectTypeWidget> WindowGetChild(SpriteArg item, int32_t id)
{
    nUIWindow* window = dynamic_cast<nUIWindow*>(item.object);
    nWidget* root = window ? window->GetBaseWidget() : nullptr;
    // Null when the item is not a window or has no base widget; otherwise FindChild's result for
    // id.
    return NativeRef<objectTypeWidget>{root ? root->FindChild(id) : nullptr};
}

nPicture* WindowGetBackgroundPicture(WindowArg window)
{
    return window->GetBackgroundPicture();
}

void WindowSetBackgroundPicture(WindowArg window, nPicture& picture)
{
    window->SetBackgroundPicture(&picture);
}

// Red in the lowest byte, alpha in the highest.
void WindowSetBackgroundColor(WindowArg window, uint32_t color)
{
    for (int channel = 0; channel < 4; ++channel)
        window->backgroundColor[channel] = float((color >> (8 * channel)) & 0xFFu) * kByteToUnit;
    window->Invalidate();
}

void WindowForceLayout(SpriteArg)
{
}

void WindowInvalidate(WindowArg window)
{
    window->Invalidate();
}

// The texture the window's picture is uploaded into (none before its render
// set-up), never the picture itself.
nRenderTexture* WindowGetCacheTexture(WindowArg window)
{
    return window->GetTexture();
}

// What only windows have.
const NativeFunctionRow kUIWindowNatives[] = {
    Native<WindowSetTitle>("WindowSetTitle", ".xs"),
    Native<WindowGetTitle>("WindowGetTitle", ".x"),
    Native<WindowSetBaseWidget>("WindowSetBaseWidget", ".xx"),
    Native<WindowGetChild>("WindowGetChild", ".xn"),
    Native<WindowGetBackgroundPicture>("WindowGetBackgroundPicture", ".x"),
    Native<WindowSetBackgroundPicture>("WindowSetBackgroundPicture", ".xx"),
    Native<WindowSetBackgroundColor>("WindowSetBackgroundColor", ".xn"),
    Native<WindowForceLayout>("WindowForceLayout", ".x"),
    Native<WindowInvalidate>("WindowInvalidate", ".x"),
    Native<WindowGetCacheTexture>("WindowGetCacheTexture", ".x"),
};

} // namespace

void RegisterUIWindowNatives(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kUIWindowNatives);
}

} // namespace ui_natives
