#pragma once

#include <squirrel.h>

#include "core/nMatrix4.h"
#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/NativeTexts.h"
#include "script/SquirrelObject.h"

// The script class "Matrix4": 4x4 transforms over nMatrix4, row-major,
// columns the X, Y, Z axes and the translation.
extern const NativeClassDescriptor g_matrix4Class;

// Declares the class; the registration's slot for it.
void DeclareMatrix4Class(HSQUIRRELVM vm);
// A new "Matrix4" holding a copy, left on the stack; false with nothing
// pushed when it cannot be made.
bool PushMatrix4(HSQUIRRELVM vm, const nMatrix4& m);
// The same, held by the returned object and popped; the object holds null
// on failure.
SquirrelObject MakeMatrix4Object(HSQUIRRELVM vm, const nMatrix4& m);
// The matrix of a "Matrix4" instance at a stack index; null for any other
// value and for a Matrix4 that holds none.
const nMatrix4* Matrix4PayloadAt(HSQUIRRELVM vm, SQInteger index);

// "Matrix4" as a native's parameter and result.
struct Matrix4ScriptValue
{
    using Value = nMatrix4;
    static constexpr const char* kName = "Matrix4";
    static constexpr const char* kFailure = NativeTexts::kFailedMatrix4;
    static const nMatrix4* PayloadAt(HSQUIRRELVM vm, SQInteger index) { return Matrix4PayloadAt(vm, index); }
    static bool Push(HSQUIRRELVM vm, const nMatrix4& m) { return PushMatrix4(vm, m); }
};
template <>
struct NativeArgTraits<nMatrix4> : NativePayloadArg<Matrix4ScriptValue>
{
};
template <>
struct NativeArgTraits<const nMatrix4&> : NativePayloadArg<Matrix4ScriptValue>
{
};
template <>
struct NativeReturnTraits<nMatrix4> : NativePayloadReturn<Matrix4ScriptValue>
{
};
