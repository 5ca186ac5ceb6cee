/*
 * Instantiates the shared matrix methods for nMatrix3 and adds the ones only Matrix3 has:
 * inversion, widening to Matrix4, building from a direction, quaternion interpolation and Euler
 * decomposition. MatrixTraits<nMatrix3> gives the shared templates their size, error texts, class
 * descriptor, and payload allocation and release. Each instance owns a heap copy of its matrix,
 * freed by ReleaseHook, and the exported helpers push, wrap or read that copy.
 */
#include "script/api/Matrix3Class.h"

#include <new>

#include "core/nMath.h"
#include "core/nQuaternion.h"
#include "script/api/Matrix4Class.h"
#include "script/api/MatrixMethods.h"

template <>
struct MatrixTraits<nMatrix3>
{
    static constexpr int kSize = 3;
    static constexpr const char* kWrongCount = "Matrix3() wrong parameter count";
    static constexpr const char* kInvalidParameters = "Matrix3() invalid parameters";
    static constexpr const NativeClassDescriptor& kClass = g_matrix3Class;
    // nothrow new gives null when memory runs out, which PushCopy turns into a false return.
    static nMatrix3* NewPayload(const nMatrix3& m) { return new (std::nothrow) nMatrix3(m); }
    // Frees the payload the instance owned. The second argument is not used.
    static SQInteger ReleaseHook(SQUserPointer payload, SQInteger)
    {
        delete static_cast<nMatrix3*>(payload);
        return 0;
    }
    static void SetColumn(nMatrix3& m, int i, const nVector& v) { m.SetColumn(i, v); }
    static void SetRow(nMatrix3& m, int i, const nVector& v) { m.SetRow(i, v); }
    static void SetConstructorColumn(nMatrix3& m, int j, const nVector& v) { m.SetColumn(j, v); }
};

namespace {

using namespace matrix_methods;
using Matrix3Self = Self<nMatrix3>;

// A singular matrix leaves its adjugate, undivided.
nMatrix3 GetInverseMatrix(Matrix3Self m)
{
    nMatrix3 inverse;
    nMatrix3::Inverse(*m, inverse);
    return inverse;
}

nMatrix4 AsMatrix4(Matrix3Self m)
{
    return nMatrix4::FromMatrix3(*m);
}

// What it is called on is not read: the class itself will do.
NativeResult<nMatrix3> FromOrthonormalBasis(NativeCallContext& ctx, NativeUnread)
{
    // The receiver is slot 1, the direction Vector slot 2 and an optional up Vector slot 3. A
    // count of 1 passes a null up to FromDirection.
    const SQInteger count = ctx.GetArgCount();
    if (count > 2)
        return NativeFail("Matrix3::FromOrthonormalBasis() wrong parameter count");
    HSQUIRRELVM vm = ctx.GetVM();
    const nVector* direction = VectorPayloadAt(vm, 2);
    const nVector* up = count == 2 ? VectorPayloadAt(vm, 3) : nullptr;
    if (!direction || (count == 2 && !up))
        return NativeFail(NativeTexts::kInvalidInstanceType);
    return nMatrix3::FromDirection(*direction, up);
}

nMatrix3 SlerpTo(Matrix3Self m, float t, const nMatrix3& other)
{
    // Both rotations are converted to quaternions and back: t 0 gives this matrix's rotation, t 1
    // the other's.
    const nQuaternion q = nQuaternion::Slerp(nQuaternion::FromMatrix3(*m), nQuaternion::FromMatrix3(other), t);
    return nQuaternion::ToMatrix3(q);
}

// The order code is optional; unknown codes give the default order.
nVector AsEuler(NativeCallContext& ctx, Matrix3Self m)
{
    // The code is read from the first argument only when exactly one argument is given.
    const int32_t code = ctx.GetArgCount() == 1 ? NumberAsI32(ArgAt(ctx, 1)) : int32_t(nDefaultRotationOrder);
    return ComputedVector(nMatrix3::ToEuler(*m, RotationOrderFromCode(code)));
}

// Each row gives the script name, a parameter count and a check string. A negative count means at
// least that many, as in Squirrel, and the all-null row ends the table.
const NativeMethod kMethods[] = {
    Method<Typeof<nMatrix3>>("_SCypeof", 1, nullptr),
    Method<Construct<nMatrix3>>("constructor", -1, ". n|x n|x n|x nnn nnn"),
    Method<GetElement<nMatrix3>>("_get", 2, "xs"),
    Method<SetElement<nMatrix3>>("_set", 3, "xsn"),
    Method<Multiply<nMatrix3>>("_mul", 2, "xx"),
    Method<GetRow<nMatrix3>>("GetRow", 2, "xi"),
    Method<SetRow<nMatrix3>>("SetRow", 3, "xix"),
    Method<GetColumn<nMatrix3>>("GetColumn", 2, "xi"),
    Method<SetColumn<nMatrix3>>("SetColumn", 3, "xix"),
    Method<GetInverseMatrix>("GetInverseMatrix", 1, "x"),
    Method<AsMatrix4>("AsMatrix4", 1, "x"),
    Method<FromOrthonormalBasis>("FromOrthonormalBasis", -2, ".xx"),
    Method<SlerpTo>("SlerpTo", 3, "xnx"),
    Method<AsEuler>("AsEuler", -1, "xi"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

const NativeClassDescriptor g_matrix3Class = {"Matrix3", nullptr, kMethods};

void DeclareMatrix3Class(HSQUIRRELVM vm)
{
    DeclareNativeClass(vm, g_matrix3Class);
}

bool PushMatrix3(HSQUIRRELVM vm, const nMatrix3& m)
{
    return matrix_methods::PushCopy(vm, m);
}

SquirrelObject MakeMatrix3Object(HSQUIRRELVM vm, const nMatrix3& m)
{
    return matrix_methods::MakeObject(vm, m);
}

const nMatrix3* Matrix3PayloadAt(HSQUIRRELVM vm, SQInteger index)
{
    return InstancePayloadAs<nMatrix3>(vm, index, g_matrix3Class);
}
