/*
 * Binds free script functions that convert between directions, rotation matrices, Euler angles and
 * composed 4x4 transforms. Two local argument readers turn script instances into plain values.
 * Direction copies a Vector's x, y and z, and RotationArg copies a Matrix3 after checking its
 * class. Each native body is then pure math, and its result goes back through the binding layer's
 * return traits.
 */
#include "script/api/MathBindings.h"

#include "core/nMath.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "script/NativeFunction.h"
#include "script/api/Matrix3Class.h"
#include "script/api/Matrix4Class.h"
#include "script/api/ValueClassArgs.h"
#include "script/api/VectorClass.h"

namespace {

// A "Vector" argument read as x, y, z: its w becomes 1.
struct Direction
{
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, "Vector", NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, Direction& out)
    {
        // Argument arg sits at stack slot arg + 1, one above it, because slot 1 holds the
        // receiver.
        const nVector* v = VectorPayloadAt(ctx.GetVM(), SQInteger(arg) + 1);
        if (!v)
        {
            ctx.ThrowError(NativeTexts::kInvalidInstanceType);
            return false;
        }
        out.v = nVector(v->x, v->y, v->z);
        return true;
    }
    nVector v;
};

// A "Matrix3" argument; unlike the class's own reader, one that holds no
// matrix fails with the class methods' "Internal failure".
struct RotationArg
{
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, "Matrix3", NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, RotationArg& out)
    {
        const SQInteger index = SQInteger(arg) + 1;
        // The class test comes first, so a value of the wrong type and a Matrix3 holding no matrix
        // report different errors.
        if (!IsInstanceOf(ctx.GetVM(), index, g_matrix3Class))
        {
            ctx.ThrowError(NativeTexts::kInvalidInstanceType);
            return false;
        }
        const nMatrix3* m = Matrix3PayloadAt(ctx.GetVM(), index);
        if (!m)
        {
            ctx.ThrowError("Internal failure");
            return false;
        }
        out.m = *m;
        return true;
    }
    nMatrix3 m;
};

nVector Angles(nVector angles)
{
    // Every Euler result leaves with w set to 1, whatever ToEuler put there.
    angles.w = 1.0f;
    return angles;
}

nVector MatrixToEuler(RotationArg rotation, int32_t order)
{
    return Angles(nMatrix3::ToEuler(rotation.m, RotationOrderFromCode(order)));
}

nMatrix4 TransformationMatrix(Direction position, Direction angles, Direction scale, Direction offset)
{
    // ComposeEuler takes the offset by address. Here one is always supplied, read like the other
    // three with w 1.
    return nMatrix4::ComposeEuler(position.v, angles.v, scale.v, &offset.v);
}

// The rotation whose Z axis is the direction, with or without an up vector.
nMatrix3 RotationMatrixFromDirection(Direction direction)
{
    return nMatrix3::FromDirection(direction.v, nullptr);
}

nMatrix3 RotationMatrixFromDirectionAndUp(Direction direction, Direction up)
{
    return nMatrix3::FromDirection(direction.v, &up.v);
}

nVector EulerFromDirection(Direction direction)
{
    // The angles come from building the rotation and then decomposing it in the default order.
    // They therefore match MatrixToEuler applied to RotationMatrixFromDirection's result with that
    // order's code.
    return Angles(nMatrix3::ToEuler(RotationMatrixFromDirection(direction), nDefaultRotationOrder));
}

nVector EulerFromDirectionAndUp(Direction direction, Direction up)
{
    return Angles(nMatrix3::ToEuler(RotationMatrixFromDirectionAndUp(direction, up), nDefaultRotationOrder));
}

const NativeFunctionRow kNatives[] = {
    Native<MatrixToEuler>("MatrixToEuler", ".xi"),
    Native<TransformationMatrix>("TransformationMatrix", ".xxxx"),
    Native<RotationMatrixFromDirection>("RotationMatrixFromDirection", ".x"),
    Native<RotationMatrixFromDirectionAndUp>("RotationMatrixFromDirectionAndUp", ".xx"),
    Native<EulerFromDirection>("EulerFromDirection", ".x"),
    Native<EulerFromDirectionAndUp>("EulerFromDirectionAndUp", ".xx"),
};

} // namespace

void RegisterMathBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kNatives);
}
