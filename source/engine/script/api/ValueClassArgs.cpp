#include "script/api/ValueClassArgs.h"

#include "core/nMath.h"

namespace {

SQUserPointer Tag(const NativeClassDescriptor& cls)
{
    return const_cast<NativeClassDescriptor*>(&cls);
}

} // namespace

SQUserPointer InstancePayload(HSQUIRRELVM vm, SQInteger index, const NativeClassDescriptor& cls)
{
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
    if (SQ_SUCCEEDED(sq_getinstanceup(vm, index, &payload, Tag(cls))))
        return true;
    sq_reseterror(vm);
    return false;
}

bool GetThisPayload(HSQUIRRELVM vm, const NativeClassDescriptor& cls, SQUserPointer& out)
{
    SQUserPointer payload = nullptr;
    if (sq_gettype(vm, 1) != OT_INSTANCE || SQ_FAILED(sq_getinstanceup(vm, 1, &payload, Tag(cls))))
    {
        sq_throwerror(vm, "Invalid instance type");
        return false;
    }
    if (!payload)
    {
        sq_throwerror(vm, "Internal failure");
        return false;
    }
    out = payload;
    return true;
}

bool AttachPayload(HSQUIRRELVM vm, const NativeClassDescriptor& cls, SQUserPointer payload, SQRELEASEHOOK hook)
{
    SQUserPointer old = nullptr;
    if (sq_gettype(vm, 1) != OT_INSTANCE || SQ_FAILED(sq_getinstanceup(vm, 1, &old, Tag(cls))))
    {
        hook(payload, 0);
        sq_throwerror(vm, "Invalid instance type");
        return false;
    }
    sq_setinstanceup(vm, 1, payload);
    sq_setreleasehook(vm, 1, hook);
    // Every payload of the class is made by the class's one allocation, so
    // its hook frees what a re-run constructor replaces.
    if (old)
        hook(old, 0);
    return true;
}

float NumberAt(HSQUIRRELVM vm, SQInteger index)
{
    switch (sq_gettype(vm, index))
    {
    case OT_INTEGER: {
        SQInteger value = 0;
        sq_getinteger(vm, index, &value);
        return float(value);
    }
    case OT_FLOAT: {
        SQFloat value = 0.0f;
        sq_getfloat(vm, index, &value);
        return value;
    }
    default:
        return 0.0f;
    }
}

bool IsNumberAt(HSQUIRRELVM vm, SQInteger index)
{
    const SQObjectType type = sq_gettype(vm, index);
    return type == OT_INTEGER || type == OT_FLOAT;
}

SQInteger FailMissingKey(HSQUIRRELVM vm)
{
    sq_pushnull(vm);
    return sq_throwobject(vm);
}

int MatrixElementOfKey(HSQUIRRELVM vm, SQInteger index, int size)
{
    const SQChar* key = nullptr;
    if (SQ_FAILED(sq_getstring(vm, index, &key)) || sq_getsize(vm, index) != 3 || key[0] != 'm')
        return -1;
    const int row = key[1] - '0';
    const int column = key[2] - '0';
    if (row < 0 || row >= size || column < 0 || column >= size)
        return -1;
    return row * size + column;
}

int RotationOrderFromCode(int32_t code)
{
    if ((code >= nRotationZYX && code <= nRotationXZY) || code == nRotationXYZ || code == nRotationXY)
        return code;
    return nDefaultRotationOrder;
}
