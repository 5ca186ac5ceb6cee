#pragma once
// What the value classes' methods share: their payload fetched under the
// class's type tag, "this" as a parameter that changes the payload in place,
// payloads attached by constructors and clones, lenient number reads and
// the silent failure of an unknown element key.

#include <cstdint>

#include <squirrel.h>

#include "core/nVector.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/NativeFunction.h"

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

// The payload of the instance at arg: false after "Invalid instance type"
// when it is not an instance of the class, after "Internal failure" when it
// holds none.
bool ReadInstancePayload(NativeCallContext& ctx, int arg, const NativeClassDescriptor& cls, SQUserPointer& out);

// "this" of a value class's method (Vector, UV, Matrix3, Matrix4): the
// payload of the instance, which the method reads or changes in place.
template <typename T, const NativeClassDescriptor& Class>
struct ValueSelf
{
    // Method rows carry no signature for the sweep, so no class name.
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, nullptr, NativeLetters::kInstance};

    T* value = nullptr; // borrowed: the script value's payload, for the call

    static bool Read(NativeCallContext& ctx, int arg, ValueSelf& out)
    {
        SQUserPointer payload = nullptr;
        if (!ReadInstancePayload(ctx, arg, Class, payload))
            return false;
        out.value = static_cast<T*>(payload);
        return true;
    }

    T& operator*() const { return *value; }
    T* operator->() const { return value; }
};

// Gives "this" a new payload with the class's release hook, freeing the one
// it held, for constructors and clones, which scripts can call on any
// value: fails with "Invalid instance type" (the new payload then freed)
// when "this" is not an instance of the class. A null payload (out of
// memory) leaves the instance as it is; a new one then holds none, and its
// methods report "Internal failure".
NativeResult<void> AttachPayload(NativeCallContext& ctx, const NativeClassDescriptor& cls, SQUserPointer payload,
                                 SQRELEASEHOOK hook);

// An integer or a float as a float; 0.0 for any other value.
float NumberOr0(const NativeArg& value);
bool IsNumber(const NativeArg& value);
// The argument as a raw value, for the optional arguments of methods that
// take a variable count; the call must have it.
inline NativeArg ArgAt(NativeCallContext& ctx, int arg)
{
    return NativeArg{ctx.GetVM(), SQInteger(arg) + 1};
}
inline float NumberOr0(NativeCallContext& ctx, int arg)
{
    return NumberOr0(ArgAt(ctx, arg));
}
// A number as a 32-bit integer: an integer keeps its low 32 bits, a float
// truncates, saturating, NaN giving 0; -1 for any other value.
int32_t NumberAsI32(const NativeArg& value);

// Vectors the classes compute carry w = 1, whatever a core operation leaves.
inline nVector ComputedVector(nVector v)
{
    v.w = 1.0f;
    return v;
}

// An element read or written by key: its value, or no element of that key,
// which fails with a null error so the VM reports the member as missing
// rather than a stale message.
struct KeyedElement
{
    bool found = false;
    float value = 0.0f;
};
template <>
struct NativeReturnTraits<KeyedElement>
{
    static SQInteger Push(NativeCallContext& ctx, const KeyedElement& element)
    {
        if (element.found)
            return ctx.ReturnFloat(element.value);
        sq_pushnull(ctx.GetVM());
        return sq_throwobject(ctx.GetVM());
    }
};

// The flat index (row * size + column) of a matrix element named "m<row><column>"
// with both below size; -1 for any other key.
int MatrixElementOfKey(const NativeArg& key, int size);

// Rotation-order codes as scripts give them: 0 to 3, 5 and 6 name orders,
// anything else is the default order 4.
int RotationOrderFromCode(int32_t code);
