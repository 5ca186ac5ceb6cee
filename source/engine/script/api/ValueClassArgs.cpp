/*
 * Helpers shared by the value classes. Every payload lookup first checks that the stack slot holds
 * an instance and then asks sq_getinstanceup with the class's tag, so an instance of an unrelated
 * class is refused. InstancePayload and IsInstanceOf clear the error a refused lookup leaves,
 * while ReadInstancePayload raises its own message instead. AttachPayload swaps a constructor's
 * new payload in, and the number and key readers turn script values into floats, integers and
 * element indices without raising errors.
 */
#include "script/api/ValueClassArgs.h"

#include "core/nMath.h"
#include "script/NativeTexts.h"
#include "script/NativeValues.h"

namespace {

constexpr const char* kInternalFailure = "Internal failure";

SQUserPointer Tag(const NativeClassDescriptor& cls)
{
    return NativeClassTag(cls);
}

} // namespace

SQUserPointer InstancePayload(HSQUIRRELVM vm, SQInteger index, const NativeClassDescriptor& cls)
{
    // A non-instance returns null at once, leaving no failed lookup to clear.
    if (sq_gettype(vm, index) != OT_INSTANCE)
        return nullptr;
    SQUserPointer payload = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, index, &payload, Tag(cls))))
    {
        // The library sets its own message; the caller decides what to say.
        sq_reseterror(vm);
        return nullptr;
    }
    return payload;
}

bool IsInstanceOf(HSQUIRRELVM vm, SQInteger index, const NativeClassDescriptor& cls)
{
    SQUserPointer payload = nullptr;
    if (sq_gettype(vm, index) != OT_INSTANCE)
        return false;
    // A tag match is enough here, even when the payload is null.
    if (SQ_SUCCEEDED(sq_getinstanceup(vm, index, &payload, Tag(cls))))
        return true;
    sq_reseterror(vm);
    return false;
}

bool ReadInstancePayload(NativeCallContext& ctx, int arg, const NativeClassDescriptor& cls, SQUserPointer& out)
{
    HSQUIRRELVM vm = ctx.GetVM();
    // Arg n sits at stack index n + 1, so arg 0 is the instance at index 1.
    const SQInteger index = SQInteger(arg) + 1;
    SQUserPointer payload = nullptr;
    if (sq_gettype(vm, index) != OT_INSTANCE || SQ_FAILED(sq_getinstanceup(vm, index, &payload, Tag(cls))))
    {
        ctx.ThrowError(NativeTexts::kInvalidInstanceType);
        return false;
    }
    // A tag-matched instance can still hold no payload, as after AttachPayload was given a null
    // one for a new instance.
    if (!payload)
    {
        ctx.ThrowError(kInternalFailure);
        return false;
    }
    out = payload;
    return true;
}

NativeResult<void> AttachPayload(NativeCallContext& ctx, const NativeClassDescriptor& cls, SQUserPointer payload,
                                 SQRELEASEHOOK hook)
{
    // Nothing to attach: success, with the instance unchanged.
    if (!payload)
        return {};
    HSQUIRRELVM vm = ctx.GetVM();
    SQUserPointer old = nullptr;
    if (sq_gettype(vm, 1) != OT_INSTANCE || SQ_FAILED(sq_getinstanceup(vm, 1, &old, Tag(cls))))
    {
        // No instance took the new payload, so it is freed here.
        hook(payload, 0);
        return NativeFail(NativeTexts::kInvalidInstanceType);
    }
    sq_setinstanceup(vm, 1, payload);
    sq_setreleasehook(vm, 1, hook);
    // Every payload of the class is made by the class's one allocation, so
    // its hook frees what a re-run constructor replaces.
    if (old)
        hook(old, 0);
    return {};
}

float NumberOr0(const NativeArg& value)
{
    switch (value.GetType())
    {
    case OT_INTEGER: {
        SQInteger number = 0;
        sq_getinteger(value.vm, value.index, &number);
        // Large integers lose precision in float: 16777217 becomes 16777216.
        return float(number);
    }
    case OT_FLOAT: {
        SQFloat number = 0.0f;
        sq_getfloat(value.vm, value.index, &number);
        return number;
    }
    default:
        return 0.0f;
    }
}

bool IsNumber(const NativeArg& value)
{
    const SQObjectType type = value.GetType();
    return type == OT_INTEGER || type == OT_FLOAT;
}

int32_t NumberAsI32(const NativeArg& value)
{
    switch (value.GetType())
    {
    case OT_INTEGER: {
        SQInteger number = 0;
        sq_getinteger(value.vm, value.index, &number);
        return ScriptIntegerToI32(number);
    }
    case OT_FLOAT: {
        SQFloat number = 0.0f;
        sq_getfloat(value.vm, value.index, &number);
        return ScriptFloatToI32(number);
    }
    default:
        // Callers such as ComponentOfKey test IsNumber first, so this -1 is not mistaken for an
        // index.
        return -1;
    }
}

int MatrixElementOfKey(const NativeArg& key, int size)
{
    const SQChar* text = nullptr;
    // The length check guarantees that text[1] and text[2] exist.
    if (SQ_FAILED(sq_getstring(key.vm, key.index, &text)) || sq_getsize(key.vm, key.index) != 3 || text[0] != 'm')
        return -1;
    const int row = text[1] - '0';
    const int column = text[2] - '0';
    if (row < 0 || row >= size || column < 0 || column >= size)
        return -1;
    // With size 3, "m12" gives 1 * 3 + 2 = 5; "m30" and "m1x" give -1.
    return row * size + column;
}

int RotationOrderFromCode(int32_t code)
{
    // Codes from nRotationZYX through nRotationXZY, plus nRotationXYZ and nRotationXY, pass
    // through unchanged; any other code falls back to nDefaultRotationOrder.
    if ((code >= nRotationZYX && code <= nRotationXZY) || code == nRotationXYZ || code == nRotationXY)
        return code;
    return nDefaultRotationOrder;
}
