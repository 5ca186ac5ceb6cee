#include "script/api/MathBindings.h"

#include "core/nMath.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/api/Matrix3Class.h"
#include "script/api/Matrix4Class.h"
#include "script/api/ValueClassArgs.h"
#include "script/api/VectorClass.h"

namespace {

// Vector arguments are read as x, y, z: their w becomes 1.
bool Direction(NativeCallContext& ctx, int arg, nVector& out)
{
    const nVector* v = VectorPayloadAt(ctx.GetVM(), arg + 1);
    if (!v)
    {
        ctx.ThrowError("Invalid instance type");
        return false;
    }
    out = nVector(v->x, v->y, v->z);
    return true;
}

SQInteger ReturnAngles(NativeCallContext& ctx, nVector angles)
{
    angles.w = 1.0f;
    return ctx.ReturnVector(angles);
}

SQInteger MatrixToEuler(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    if (!IsInstanceOf(vm, 2, g_matrix3Class))
        return ctx.ThrowError("Invalid instance type");
    const nMatrix3* m = Matrix3PayloadAt(vm, 2);
    if (!m)
        return ctx.ThrowError("Internal failure");
    int32_t code = 0;
    if (!ctx.I32(2, code))
        return ctx.Fail();
    return ReturnAngles(ctx, nMatrix3::ToEuler(*m, RotationOrderFromCode(code)));
}

SQInteger TransformationMatrix(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector position, angles, scale, offset;
    if (!Direction(ctx, 1, position) || !Direction(ctx, 2, angles) || !Direction(ctx, 3, scale) ||
        !Direction(ctx, 4, offset))
        return ctx.Fail();
    const nMatrix4 m = nMatrix4::ComposeEuler(position, angles, scale, &offset);
    return PushMatrix4(vm, m) ? 1 : ctx.ThrowError("Failed to create Matrix4 instance.");
}

// The rotation whose Z axis is the direction, with or without an up vector.
bool RotationFromArgs(NativeCallContext& ctx, bool withUp, nMatrix3& out)
{
    nVector direction, up;
    if (!Direction(ctx, 1, direction) || (withUp && !Direction(ctx, 2, up)))
        return false;
    out = nMatrix3::FromDirection(direction, withUp ? &up : nullptr);
    return true;
}

template <bool WithUp>
SQInteger RotationMatrixFromDirection(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMatrix3 m;
    if (!RotationFromArgs(ctx, WithUp, m))
        return ctx.Fail();
    return PushMatrix3(vm, m) ? 1 : ctx.ThrowError("Failed to create Matrix3 instance.");
}

template <bool WithUp>
SQInteger EulerFromDirection(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMatrix3 m;
    if (!RotationFromArgs(ctx, WithUp, m))
        return ctx.Fail();
    return ReturnAngles(ctx, nMatrix3::ToEuler(m, nDefaultRotationOrder));
}

const NativeFunctionRow kNatives[] = {
    {"MatrixToEuler", ".xi", MatrixToEuler},
    {"TransformationMatrix", ".xxxx", TransformationMatrix},
    {"RotationMatrixFromDirection", ".x", RotationMatrixFromDirection<false>},
    {"RotationMatrixFromDirectionAndUp", ".xx", RotationMatrixFromDirection<true>},
    {"EulerFromDirection", ".x", EulerFromDirection<false>},
    {"EulerFromDirectionAndUp", ".xx", EulerFromDirection<true>},
};

} // namespace

void RegisterMathBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kNatives);
}
