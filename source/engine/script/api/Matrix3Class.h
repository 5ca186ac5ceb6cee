#pragma once

#include <squirrel.h>

#include "core/nMatrix3.h"
#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/NativeTexts.h"
#include "script/SquirrelObject.h"

// The script class "Matrix3": 3x3 rotations over nMatrix3, row-major,
// columns the axes.
extern const NativeClassDescriptor g_matrix3Class;

// Declares the class; the registration's slot for it.
void DeclareMatrix3Class(HSQUIRRELVM vm);
// A new "Matrix3" holding a copy, left on the stack; false with nothing
// pushed when it cannot be made.
bool PushMatrix3(HSQUIRRELVM vm, const nMatrix3& m);
// The same, held by the returned object and popped; the object holds null
// on failure.
SquirrelObject MakeMatrix3Object(HSQUIRRELVM vm, const nMatrix3& m);
// The matrix of a "Matrix3" instance at a stack index; null for any other
// value and for a Matrix3 that holds none.
const nMatrix3* Matrix3PayloadAt(HSQUIRRELVM vm, SQInteger index);

// "Matrix3" as a native's parameter and result.
struct Matrix3ScriptValue
{
    using Value = nMatrix3;
    static constexpr const char* kName = "Matrix3";
    static constexpr const char* kFailure = NativeTexts::kFailedMatrix3;
    static const nMatrix3* PayloadAt(HSQUIRRELVM vm, SQInteger index) { return Matrix3PayloadAt(vm, index); }
    static bool Push(HSQUIRRELVM vm, const nMatrix3& m) { return PushMatrix3(vm, m); }
};
template <>
struct NativeArgTraits<nMatrix3> : NativePayloadArg<Matrix3ScriptValue>
{
};
template <>
struct NativeArgTraits<const nMatrix3&> : NativePayloadArg<Matrix3ScriptValue>
{
};
template <>
struct NativeReturnTraits<nMatrix3> : NativePayloadReturn<Matrix3ScriptValue>
{
};
