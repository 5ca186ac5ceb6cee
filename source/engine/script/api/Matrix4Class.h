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
template <>
struct NativeArgTraits<nMatrix4>
{
    using Storage = nMatrix4;
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, "Matrix4"};
    static bool Read(NativeCallContext& ctx, int arg, nMatrix4& out)
    {
        if (!ctx.HasArg(arg))
            return false;
        const nMatrix4* m = Matrix4PayloadAt(ctx.GetVM(), SQInteger(arg) + 1);
        if (!m)
        {
            ctx.ThrowError(NativeTexts::kInvalidInstanceType);
            return false;
        }
        out = *m;
        return true;
    }
    static const nMatrix4& Get(Storage& s) { return s; }
};
template <>
struct NativeArgTraits<const nMatrix4&> : NativeArgTraits<nMatrix4>
{
};
template <>
struct NativeReturnTraits<nMatrix4>
{
    static SQInteger Push(NativeCallContext& ctx, const nMatrix4& m)
    {
        return PushMatrix4(ctx.GetVM(), m) ? 1 : ctx.ThrowError(NativeTexts::kFailedMatrix4);
    }
};
