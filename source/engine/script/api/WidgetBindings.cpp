/*
 * Script natives that create UI widgets in a scene, place them in sizers and containers, set their
 * layout fields and event handlers, and delete them. A new widget is held by its scene through
 * HoldNewWidget until SizerAddWidget or ContainerAddWidget attaches it; ReleaseNewWidget then
 * drops that hold, and UIDeleteWidget drops it as well. The typed argument readers check objects
 * before a body runs, and the *OrNull forms let a null object through, which the bodies test for.
 * RegisterUIWidgetNatives installs the table in a VM.
 */
#include "script/api/UIBindings.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/nMatrix3.h"
#include "resources/nPicture.h"
#include "scene/nScene.h"
#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/ZedezivVM.h"
#include "script/api/Matrix3Class.h"
#include "script/api/UIArgs.h"
#include "script/nCObject.h"
#include "video/nRenderData.h"
#include "video/nResourceFactories.h"

namespace ui_natives {

namespace {

// A coordinate truncated toward zero, saturated (NaN gives 0).
int32_t Truncate(float value)
{
    if (std::isnan(value))
        return 0;
    // Clamping is done in double, since INT32_MAX has no exact float value. For example, 3e9 gives
    // 2147483647 and -2.7 gives -2.
    return int32_t(std::clamp(double(value), double(INT32_MIN), double(INT32_MAX)));
}

// A new widget is held by the scene it was made for until it is attached,
// and its references die with it.
template <int32_t Type, typename Widget, typename... Args>
NativeRef<Type> NewWidget(NativeCallContext& ctx, nUIScene* scene, Args... args)
{
    // A null scene, which the UISceneOrNull forms allow, yields a null reference and makes no
    // widget.
    if (!scene)
        return NativeRef<Type>{nullptr};
    // A failed allocation yields a null reference rather than an exception.
    Widget* widget = new (std::nothrow) Widget(args...);
    if (widget)
    {
        WatchFromScript(ctx, widget);
        scene->HoldNewWidget(widget);
    }
    return NativeRef<Type>{widget};
}


// Detached from the window whose base it is, if any.
void LeaveWindows(nUIScene& scene, nWidget* widget)
{
    // Every item of the scene is checked, and only the windows whose base is this widget are
    // cleared.
    for (const nSharedPtr<nUIItem>& item : scene.GetItems())
        if (nUIWindow* window = dynamic_cast<nUIWindow*>(item.Get()); window && window->GetBaseWidget() == widget)
            window->SetBaseWidget(nullptr);
}

// Detaches the widget from its parent (and its cell), from any window of the
// scene it is base of and from the scene's hold, and invalidates its
// references; cursors and a running dispatch keep it until they let go.
void UIDeleteWidget(NativeCallContext& ctx, UISceneArg scene, AnyWidgetArg widget)
{
    // This keeps the widget alive through the steps below, since detaching it and dropping the
    // scene's hold may remove what kept it alive.
    nSharedPtr<nWidget> held(widget.object);
    widget->SetParent(nullptr);
    LeaveWindows(*scene, widget.object);
    nUIScene::ReleaseNewWidget(widget.object);
    // Invalidation goes through the VM. When the VM is not a ZedezivVM, references are not
    // invalidated here.
    if (ZedezivVM* vm = ZedezivVM::FromSquirrel(ctx.GetVM()))
        vm->InvalidateObject(static_cast<nSharedObject*>(widget.object));
}

NativeRef<objectTypeCanvasWidget> UIAddCanvasWidget(NativeCallContext& ctx, UISceneArg scene, int32_t id,
                                                    int32_t width, int32_t height)
{
    return NewWidget<objectTypeCanvasWidget, nCanvasWidget>(ctx, scene.object, id, width, height);
}

NativeRef<objectTypeSizerWidget> UIAddHorizontalSizerWidget(NativeCallContext& ctx, UISceneOrNull scene, int32_t id)
{
    return NewWidget<objectTypeSizerWidget, nHSizerWidget>(ctx, scene.object, id);
}

NativeRef<objectTypeSizerWidget> UIAddVerticalSizerWidget(NativeCallContext& ctx, UISceneOrNull scene, int32_t id)
{
    return NewWidget<objectTypeSizerWidget, nVSizerWidget>(ctx, scene.object, id);
}

NativeRef<objectTypeContainerWidget> UIAddContainerWidget(NativeCallContext& ctx, UISceneOrNull scene, int32_t id)
{
    return NewWidget<objectTypeContainerWidget, nContainerWidget>(ctx, scene.object, id);
}

NativeRef<objectTypeSpacerWidget> UIAddSpacerWidget(NativeCallContext& ctx, UISceneOrNull scene, int32_t id)
{
    return NewWidget<objectTypeSpacerWidget, nSpacerWidget>(ctx, scene.object, id);
}

NativeRef<objectTypeBitmapWidget> UIAddBitmapWidget(NativeCallContext& ctx, UISceneArg scene, int32_t id)
{
    return NewWidget<objectTypeBitmapWidget, nBitmapWidget>(ctx, scene.object, id);
}

NativeRef<objectTypeTextWidget> UIAddTextWidget(NativeCallContext& ctx, UISceneArg scene, int32_t id,
                                                const char* text, FontArg font)
{
    return NewWidget<objectTypeTextWidget, nTextWidget>(ctx, scene.object, id, text, font.object);
}

nPicture* CanvasWidgetLock(CanvasArg canvas)
{
    return canvas->GetPicture();
}

void CanvasWidgetUnlock(CanvasArg canvas)
{
    canvas->Invalidate();
}

void SizerSetDrawDelimiter(SizerOrNull, bool)
{
}

void SizerSetBorderSize(SizerOrNull sizer, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // A null sizer makes the call a no-op.
    if (!sizer.object)
        return;
    sizer->borderLeft = float(left);
    sizer->borderTop = float(top);
    sizer->borderRight = float(right);
    sizer->borderBottom = float(bottom);
    // Invalidate follows the changed borders so the sizer takes them into account.
    sizer->Invalidate();
}

// A link the tree refuses (a loop, too deep) is logged and leaves the
// widget where it was.
AnyWidgetRef SizerAddWidget(SizerOrNull sizer, AnyWidgetArg widget)
{
    // The scene drops its hold only when the link succeeds; a refused widget stays held by the
    // scene. The caller gets back the reference it passed in.
    if (sizer.object && widget->SetParent(sizer.object))
        nUIScene::ReleaseNewWidget(widget.object);
    return widget.AsItCame();
}

AnyWidgetRef ContainerAddWidget(ContainerOrNull container, AnyWidgetArg widget, float x, float y, float width,
                                float height)
{
    // The rectangle's corners are x, y and x + width, y + height. For example, 10.7, 5, 20, 8
    // gives (10, 5, 30, 13).
    if (container.object &&
        container->AddWidget(widget.object, nRect(Truncate(x), Truncate(y), Truncate(x + width), Truncate(y + height))))
        nUIScene::ReleaseNewWidget(widget.object);
    return widget.AsItCame();
}

// Moves the cell to (x, y), its size kept.
NativeResult<void> ContainerWidgetSetPosition(ContainerArg container, AnyWidgetArg widget, float x, float y)
{
    nContainerCell* cell = container->FindCell(widget.object);
    if (!cell)
        return NativeFail("Widget not in container");
    // The size is taken in 64 bits so that subtracting the corners cannot overflow, and fit
    // saturates the new far corner. For example, a 100-wide cell moved to x = 2147483600 gets x1 =
    // INT32_MAX.
    const int64_t width = int64_t(cell->x1) - cell->x0, height = int64_t(cell->y1) - cell->y0;
    auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    cell->x0 = Truncate(x);
    cell->y0 = Truncate(y);
    cell->x1 = fit(cell->x0 + width);
    cell->y1 = fit(cell->y0 + height);
    container->Invalidate();
    return {};
}

void BitmapSetPicture(BitmapArg bitmap, nPicture& picture)
{
    bitmap->SetPicture(&picture);
}

NativeResult<NativeRef<objectTypeBitmapWidget>> WidgetToBitmap(NativeRef<objectTypeWidget> widget)
{
    // Only a bitmap widget is retyped, and it stays the same object.
    if (widget->GetKind() != nWidget::KindBitmap)
        return NativeFail("Invalid widget cast.");
    return NativeRef<objectTypeBitmapWidget>{widget.object};
}

void WidgetSetEventHandler(HandlerWidgetArg widget, int32_t event, ScriptHandleArg handler)
{
    // A handler set this way has no context; the other form passes the context handle as well.
    widget->handlers.SetEventHandler(event, handler.NewHandle(), nullptr);
}

void WidgetSetEventHandlerWithContext(HandlerWidgetArg widget, int32_t event, ScriptHandleArg context,
                                      ScriptHandleArg handler)
{
    // Scripts pass the context before the handler, as the typemask ".xn.c" shows.
    widget->handlers.SetEventHandler(event, handler.NewHandle(), context.NewHandle());
}

void WidgetSetSensitive(AnyWidgetArg widget, bool sensitive)
{
    // The flag is stored as 1 or 0.
    widget->handlers.sensitive = sensitive ? 1 : 0;
}

nScriptRect WidgetGetRect(AnyWidgetArg widget)
{
    const nRect& r = widget->GetRect();
    // The script rect carries the start corner and the end corner, not a size.
    return nScriptRect{r.sx, r.sy, r.ex, r.ey};
}

void WidgetSetHAlign(AnyWidgetArg widget, int32_t align)
{
    widget->hAlign = align;
    widget->Invalidate();
}

void WidgetSetVAlign(AnyWidgetArg widget, int32_t align)
{
    widget->vAlign = align;
    widget->Invalidate();
}

void WidgetSetHidden(AnyWidgetArg widget, bool hidden)
{
    widget->SetHidden(hidden);
}

bool WidgetIsHidden(AnyWidgetArg widget)
{
    return widget->IsHidden();
}

void WidgetSetFormattingSize(AnyWidgetArg widget, float a, float b)
{
    // The two values go into the widget's x and y weights, followed by a relayout.
    widget->weightX = a;
    widget->weightY = b;
    widget->Invalidate();
}

NativeRef<objectTypeWidget> CastToWidget(AnyWidgetArg widget)
{
    // Any widget kind is retyped to the base Widget reference without a check, unlike
    // WidgetToBitmap.
    return NativeRef<objectTypeWidget>{widget.object};
}

// Widgets: creation, layout, events.
const NativeFunctionRow kUIWidgetNatives[] = {
    Native<UIDeleteWidget>("UIDeleteWidget", ".xx"),
    Native<UIAddCanvasWidget>("UIAddCanvasWidget", ".xnnn"),
    Native<UIAddHorizontalSizerWidget>("UIAddHorizontalSizerWidget", ".xn"),
    Native<UIAddVerticalSizerWidget>("UIAddVerticalSizerWidget", ".xn"),
    Native<UIAddContainerWidget>("UIAddContainerWidget", ".xn"),
    Native<UIAddSpacerWidget>("UIAddSpacerWidget", ".xn"),
    Native<UIAddBitmapWidget>("UIAddBitmapWidget", ".xn"),
    Native<UIAddTextWidget>("UIAddTextWidget", ".xnsx"),
    Native<CanvasWidgetLock>("CanvasWidgetLock", ".x"),
    Native<CanvasWidgetUnlock>("CanvasWidgetUnlock", ".x"),
    Native<SizerSetDrawDelimiter>("SizerSetDrawDelimiter", ".xb"),
    Native<SizerSetBorderSize>("SizerSetBorderSize", ".xnnnn"),
    Native<SizerAddWidget>("SizerAddWidget", ".xx"),
    Native<ContainerAddWidget>("ContainerAddWidget", ".xxnnnn"),
    Native<ContainerWidgetSetPosition>("ContainerWidgetSetPosition", ".xxnn"),
    Native<BitmapSetPicture>("BitmapSetPicture", ".xx"),
    Native<WidgetToBitmap>("WidgetToBitmap", ".x"),
    Native<WidgetSetEventHandler>("WidgetSetEventHandler", ".xnc"),
    Native<WidgetSetEventHandlerWithContext>("WidgetSetEventHandlerWithContext", ".xn.c"),
    Native<WidgetSetSensitive>("WidgetSetSensitive", ".xb"),
    Native<WidgetGetRect>("WidgetGetRect", ".x"),
    Native<WidgetSetHAlign>("WidgetSetHAlign", ".xn"),
    Native<WidgetSetVAlign>("WidgetSetVAlign", ".xn"),
    Native<WidgetSetHidden>("WidgetSetHidden", ".xb"),
    Native<WidgetIsHidden>("WidgetIsHidden", ".x"),
    Native<WidgetSetFormattingSize>("WidgetSetFormattingSize", ".xnn"),
    Native<CastToWidget>("CastToWidget", ".x"),
};

} // namespace

void RegisterUIWidgetNatives(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kUIWidgetNatives);
}

} // namespace ui_natives
