/*
 * Script class "UV" wrapping one tVector2<float> payload per instance. The constructor and the
 * clone hook build a pair and attach it through AttachPayload with UVReleaseHook; _get and _set
 * map a key to u or v through ComponentOfKey, and Set replaces both components at once. Values are
 * read leniently, so any non-number becomes 0 rather than an error.
 */
#include "script/api/UVClass.h"

#include "script/NativeFunction.h"
#include "script/NativeTexts.h"
#include "script/NativeValues.h"
#include "script/api/ValueClassArgs.h"

namespace {

using UVSelf = ValueSelf<tVector2<float>, g_uvScriptClass>;

// The component a key names: 0 for u, 1 for v, -1 for none. A number key
// is truncated (saturating, NaN giving 0); a string stands for its first
// character, and only a one-character string when asked.
int ComponentOfKey(const NativeArg& key, bool oneCharacter)
{
    if (IsNumber(key))
    {
        const int32_t index = NumberAsI32(key);
        // Key 1.9 truncates to 1 and names v; 2 or -1 name nothing.
        return index == 0 || index == 1 ? int(index) : -1;
    }
    const SQChar* text = nullptr;
    // With oneCharacter, "uv" is refused; without it, "uv" names u, since only the first character
    // counts.
    if (SQ_FAILED(sq_getstring(key.vm, key.index, &text)) || (oneCharacter && sq_getsize(key.vm, key.index) != 1))
        return -1;
    if (text[0] == 'u' || text[0] == 'x')
        return 0;
    if (text[0] == 'v' || text[0] == 'y')
        return 1;
    return -1;
}

// (0, 0), (a, 0) or (a, b) from the numbers given.
tVector2<float> FromNumbers(NativeCallContext& ctx)
{
    const SQInteger count = ctx.GetArgCount();
    return tVector2<float>(count >= 1 ? NumberOr0(ctx, 1) : 0.0f, count >= 2 ? NumberOr0(ctx, 2) : 0.0f);
}

NativeResult<void> Attach(NativeCallContext& ctx, const tVector2<float>& value)
{
    return AttachPayload(ctx, g_uvScriptClass, NewUVPayload(value), UVReleaseHook);
}

const char* Typeof(NativeUnread)
{
    return "UV";
}

NativeResult<void> Construct(NativeCallContext& ctx, NativeUnread)
{
    if (ctx.GetArgCount() > 2)
        return NativeFail("Wrong parameter count");
    const NativeArg first = ArgAt(ctx, 1);
    // A single UV argument is copied; a single instance of another class fails instead of reading
    // as 0.
    if (ctx.GetArgCount() == 1 && first.GetType() == OT_INSTANCE)
    {
        const tVector2<float>* source = UVPayloadAt(first.vm, first.index);
        if (!source)
            return NativeFail(NativeTexts::kInvalidInstanceType);
        return Attach(ctx, *source);
    }
    // UV(3) gives (3, 0) and UV() gives (0, 0).
    return Attach(ctx, FromNumbers(ctx));
}

NativeResult<void> Cloned(NativeCallContext& ctx, NativeUnread, const tVector2<float>& source)
{
    return Attach(ctx, source);
}

KeyedElement SetElement(UVSelf uv, NativeArg key, NativeArg value)
{
    // Writes accept any key starting with u, x, v or y, while GetElement needs a single character,
    // so uv.ux = 3 sets u yet reading uv.ux finds no member.
    const int component = ComponentOfKey(key, false);
    if (component < 0)
        return {};
    float& slot = component == 0 ? uv->u : uv->v;
    slot = NumberOr0(value);
    // Returns the stored value, so writing a non-number stores 0 and answers 0.
    return {true, slot};
}

KeyedElement GetElement(UVSelf uv, NativeArg key)
{
    const int component = ComponentOfKey(key, true);
    if (component < 0)
        return {};
    return {true, component == 0 ? uv->u : uv->v};
}

NativeResult<void> SetValues(NativeCallContext& ctx, UVSelf uv)
{
    // More than two numbers fail; Set(5) gives (5, 0) and Set() resets to (0, 0).
    if (ctx.GetArgCount() > 2)
        return NativeFail("Wrong parameter count");
    *uv = FromNumbers(ctx);
    return {};
}

const NativeMethod kMethods[] = {
    Method<Typeof>("_SCypeof", 1, nullptr),
    Method<Construct>("constructor", -1, ".n|xn"),
    Method<Cloned>("_cloned", 2, ".x"),
    // The typemask leaves the value unchecked: any value reads as a number,
    // 0 for others.
    Method<SetElement>("_set", 3, "xs|n"),
    Method<GetElement>("_get", 2, "xs|n"),
    Method<SetValues>("Set", -1, "xnn"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

const NativeClassDescriptor g_uvScriptClass = {"UV", nullptr, kMethods, &g_bareUVClass};

const tVector2<float>* UVPayloadAt(HSQUIRRELVM vm, SQInteger index)
{
    return InstancePayloadAs<tVector2<float>>(vm, index, g_uvScriptClass);
}
