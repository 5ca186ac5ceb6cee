#include "script/api/UVClass.h"

#include "script/NativeCallContext.h"
#include "script/NativeValues.h"
#include "script/api/ValueClassArgs.h"

namespace {

bool This(HSQUIRRELVM vm, tVector2<float>*& out)
{
    return GetThis(vm, g_uvScriptClass, out);
}

// The component a key names: 0 for u, 1 for v, -1 for none. A number key
// is truncated (saturating, NaN giving 0); a string stands for its first
// character, and only a one-character string when asked.
int ComponentOfKey(HSQUIRRELVM vm, bool oneCharacter)
{
    if (IsNumberAt(vm, 2))
    {
        NativeCallContext ctx(vm);
        int32_t key = -1;
        ctx.I32(1, key);
        return key == 0 || key == 1 ? int(key) : -1;
    }
    const SQChar* key = nullptr;
    if (SQ_FAILED(sq_getstring(vm, 2, &key)) || (oneCharacter && sq_getsize(vm, 2) != 1))
        return -1;
    if (key[0] == 'u' || key[0] == 'x')
        return 0;
    if (key[0] == 'v' || key[0] == 'y')
        return 1;
    return -1;
}

// (0, 0), (a, 0) or (a, b) from the numbers from stack index 2 on.
tVector2<float> FromNumbers(HSQUIRRELVM vm, SQInteger params)
{
    return tVector2<float>(params >= 2 ? NumberAt(vm, 2) : 0.0f, params >= 3 ? NumberAt(vm, 3) : 0.0f);
}

SQInteger Typeof(HSQUIRRELVM vm)
{
    sq_pushstring(vm, "UV", -1);
    return 1;
}

SQInteger Attach(HSQUIRRELVM vm, const tVector2<float>& value)
{
    tVector2<float>* payload = NewUVPayload(value);
    // Without memory the instance stays without a pair: its methods then
    // report "Internal failure".
    if (!payload)
        return 0;
    return AttachPayload(vm, g_uvScriptClass, payload, UVReleaseHook) ? 0 : SQ_ERROR;
}

SQInteger Constructor(HSQUIRRELVM vm)
{
    const SQInteger params = sq_gettop(vm);
    if (params > 3)
        return sq_throwerror(vm, "Wrong parameter count");
    if (params == 2 && sq_gettype(vm, 2) == OT_INSTANCE)
    {
        const tVector2<float>* source = UVPayloadAt(vm, 2);
        if (!source)
            return sq_throwerror(vm, "Invalid instance type");
        return Attach(vm, *source);
    }
    return Attach(vm, FromNumbers(vm, params));
}

SQInteger Cloned(HSQUIRRELVM vm)
{
    const tVector2<float>* source = UVPayloadAt(vm, 2);
    if (!source)
        return sq_throwerror(vm, "Invalid instance type");
    return Attach(vm, *source);
}

SQInteger Set(HSQUIRRELVM vm)
{
    tVector2<float>* uv = nullptr;
    if (!This(vm, uv))
        return SQ_ERROR;
    const int component = ComponentOfKey(vm, false);
    if (component < 0)
        return FailMissingKey(vm);
    float& slot = component == 0 ? uv->u : uv->v;
    slot = NumberAt(vm, 3);
    sq_pushfloat(vm, slot);
    return 1;
}

SQInteger Get(HSQUIRRELVM vm)
{
    tVector2<float>* uv = nullptr;
    if (!This(vm, uv))
        return SQ_ERROR;
    const int component = ComponentOfKey(vm, true);
    if (component < 0)
        return FailMissingKey(vm);
    sq_pushfloat(vm, component == 0 ? uv->u : uv->v);
    return 1;
}

SQInteger SetValues(HSQUIRRELVM vm)
{
    tVector2<float>* uv = nullptr;
    if (!This(vm, uv))
        return SQ_ERROR;
    const SQInteger params = sq_gettop(vm);
    if (params > 3)
        return sq_throwerror(vm, "Wrong parameter count");
    *uv = FromNumbers(vm, params);
    return 0;
}

const NativeMethod kMethods[] = {
    {"_SCypeof", Typeof, 1, nullptr},
    {"constructor", Constructor, -1, ".n|xn"},
    {"_cloned", Cloned, 2, ".x"},
    {"_set", Set, 3, "xs|n"},
    {"_get", Get, 2, "xs|n"},
    {"Set", SetValues, -1, "xnn"},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

const NativeClassDescriptor g_uvScriptClass = {"UV", nullptr, kMethods};

const tVector2<float>* UVPayloadAt(HSQUIRRELVM vm, SQInteger index)
{
    return InstancePayloadAs<tVector2<float>>(vm, index, g_uvScriptClass);
}
