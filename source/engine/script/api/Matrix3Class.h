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
template <>
struct NativeArgTraits<nMatrix3>
{
    using Storage = nMatrix3;
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, "Matrix3"};
    static bool Read(NativeCallContext& ctx, int arg, nMatrix3& out)
    {
        if (!ctx.HasArg(arg))
            return false;
        const nMatrix3* m = Matrix3PayloadAt(ctx.GetVM(), SQInteger(arg) + 1);
        if (!m)
        {
            ctx.ThrowError(NativeTexts::kInvalidInstanceType);
            return false;
        }
        out = *m;
        return true;
    }
    static const nMatrix3& Get(Storage& s) { return s; }
};
template <>
struct NativeArgTraits<const nMatrix3&> : NativeArgTraits<nMatrix3>
{
};
template <>
struct NativeReturnTraits<nMatrix3>
{
    static SQInteger Push(NativeCallContext& ctx, const nMatrix3& m)
    {
        return PushMatrix3(ctx.GetVM(), m) ? 1 : ctx.ThrowError(NativeTexts::kFailedMatrix3);
    }
};
