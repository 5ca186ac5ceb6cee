/*
 * Turns script arguments into the interface classes the natives work on. ReadWidget serves both
 * widget readers and checks a reference's kind before its object; WindowArg narrows what SpriteArg
 * read, and ScriptHandleArg wraps a stack value in a new handle.
 */
#include "script/api/UIArgs.h"

#include "script/ZedezivVM.h"
#include "script/nCObject.h"
#include "script/nSquirrelObject.h"

namespace {

bool IsWidgetType(int32_t type)
{
    // Relies on the widget kinds being numbered contiguously from objectTypeWidget to
    // objectTypeCheckWidget.
    return type >= objectTypeWidget && type <= objectTypeCheckWidget;
}

// The widget at arg; false with the VM's error, "Object is not a widget" or
// "Widget is null" set.
bool ReadWidget(NativeCallContext& ctx, int arg, nWidget*& widget, int32_t& type)
{
    if (!ctx.HasArg(arg))
        return false;
    // Argument arg is read from stack slot arg + 1.
    const SQInteger index = SQInteger(arg) + 1;
    void* stand = nullptr;
    // Undefined as the wanted kind lets a reference of any kind through, so the kind test below
    // can give its own text.
    if (!GetNativeReference(ctx.GetVM(), index, objectTypeUndefined, &stand))
        return false;
    int32_t found = objectTypeUndefined;
    GetNativeReferenceType(ctx.GetVM(), index, &found);
    if (!IsWidgetType(found))
    {
        ctx.ThrowError("Object is not a widget");
        return false;
    }
    // The kind is tested first, so a null reference of a non-widget kind reports "Object is not a
    // widget".
    if (!stand)
    {
        ctx.ThrowError("Widget is null");
        return false;
    }
    widget = NativeObjectOf<objectTypeWidget>(stand);
    type = found;
    return true;
}

} // namespace

bool WindowArg::Read(NativeCallContext& ctx, int arg, WindowArg& out)
{
    SpriteArg sprite;
    if (!SpriteArg::Read(ctx, arg, sprite))
        return false;
    out.object = dynamic_cast<nUIWindow*>(sprite.object);
    if (!out.object)
    {
        ctx.ThrowError("Sprite is not a window");
        return false;
    }
    return true;
}

bool AnyWidgetArg::Read(NativeCallContext& ctx, int arg, AnyWidgetArg& out)
{
    return ReadWidget(ctx, arg, out.object, out.type);
}

bool HandlerWidgetArg::Read(NativeCallContext& ctx, int arg, HandlerWidgetArg& out)
{
    int32_t type = objectTypeUndefined;
    if (ReadWidget(ctx, arg, out.object, type))
        return true;
    // Sets "Null widget" after whatever text ReadWidget set.
    ctx.ThrowError("Null widget");
    return false;
}

nScriptObject* ScriptHandleArg::NewHandle() const
{
    HSQOBJECT object;
    sq_resetobject(&object);
    sq_getstackobj(value.vm, value.index, &object);
    return new nSquirrelObject(ZedezivVM::FromSquirrel(value.vm), object);
}

void WatchFromScript(NativeCallContext& ctx, nWidget* widget)
{
    // A null widget is skipped.
    if (widget)
        widget->SetScriptVM(ZedezivVM::FromSquirrel(ctx.GetVM()));
}
