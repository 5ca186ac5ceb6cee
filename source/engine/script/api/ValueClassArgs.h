#pragma once
// What the value classes' methods share: their payload fetched under the
// class's type tag, payloads attached by constructors and clones, lenient
// number reads and the silent failure of an unknown element key.

#include <cstdint>

#include <squirrel.h>

#include "script/NativeBinding.h"

// The payload of the instance at a stack index when it is an instance of
// the class or of a class derived from it; null otherwise, and for an
// instance that holds none. Leaves no error behind.
SQUserPointer InstancePayload(HSQUIRRELVM vm, SQInteger index, const NativeClassDescriptor& cls);
template <typename T>
T* InstancePayloadAs(HSQUIRRELVM vm, SQInteger index, const NativeClassDescriptor& cls)
{
    return static_cast<T*>(InstancePayload(vm, index, cls));
}

// True for an instance of the class or of a class derived from it, with or
// without a payload. Leaves no error behind.
bool IsInstanceOf(HSQUIRRELVM vm, SQInteger index, const NativeClassDescriptor& cls);

// The payload of "this" (stack slot 1): false after "Invalid instance type"
// when it is not an instance of the class, after "Internal failure" when it
// holds none.
bool GetThisPayload(HSQUIRRELVM vm, const NativeClassDescriptor& cls, SQUserPointer& out);
template <typename T>
bool GetThis(HSQUIRRELVM vm, const NativeClassDescriptor& cls, T*& out)
{
    SQUserPointer payload = nullptr;
    if (!GetThisPayload(vm, cls, payload))
        return false;
    out = static_cast<T*>(payload);
    return true;
}

// Gives "this" (stack slot 1) a new payload with the class's release hook,
// freeing the one it held, for constructors and clones, which scripts can
// call on any value. False after "Invalid instance type" when "this" is not
// an instance of the class (the payload is then freed).
bool AttachPayload(HSQUIRRELVM vm, const NativeClassDescriptor& cls, SQUserPointer payload, SQRELEASEHOOK hook);

// An integer or a float as a float; 0.0 for any other value.
float NumberAt(HSQUIRRELVM vm, SQInteger index);
bool IsNumberAt(HSQUIRRELVM vm, SQInteger index);

// A key that names no element: the method fails with a null error, so the
// VM reports the member as missing rather than a stale message.
SQInteger FailMissingKey(HSQUIRRELVM vm);

// The flat index (row * size + column) of a matrix element named "m<row><column>"
// with both below size; -1 for any other key.
int MatrixElementOfKey(HSQUIRRELVM vm, SQInteger index, int size);

// Rotation-order codes as scripts give them: 0 to 3, 5 and 6 name orders,
// anything else is the default order 4.
int RotationOrderFromCode(int32_t code);
