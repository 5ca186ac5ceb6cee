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
    static constexpr const char* kCreateFailed = "Failed to create Matrix3 instance.";
    static constexpr const char* kWrongCount = "Matrix3() wrong parameter count";
    static constexpr const char* kInvalidParameters = "Matrix3() invalid parameters";
    static const NativeClassDescriptor& Class() { return g_matrix3Class; }
    static nMatrix3* NewPayload(const nMatrix3& m) { return new (std::nothrow) nMatrix3(m); }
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

using Methods = MatrixMethods<nMatrix3>;

SQInteger Inverse(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMatrix3* m = nullptr;
    if (!Methods::This(vm, m))
        return SQ_ERROR;
    // A singular matrix leaves its adjugate, undivided.
    nMatrix3 inverse;
    nMatrix3::Inverse(*m, inverse);
    return Methods::Return(ctx, inverse);
}

SQInteger AsMatrix4(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMatrix3* m = nullptr;
    if (!Methods::This(vm, m))
        return SQ_ERROR;
    return PushMatrix4(vm, nMatrix4::FromMatrix3(*m)) ? 1 : ctx.ThrowError("Failed to create Matrix4 instance.");
}

SQInteger FromOrthonormalBasis(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    const SQInteger params = sq_gettop(vm);
    if (params > 3)
        return ctx.ThrowError("Matrix3::FromOrthonormalBasis() wrong parameter count");
    const nVector* direction = VectorPayloadAt(vm, 2);
    const nVector* up = params == 3 ? VectorPayloadAt(vm, 3) : nullptr;
    if (!direction || (params == 3 && !up))
        return ctx.ThrowError("Invalid instance type");
    return Methods::Return(ctx, nMatrix3::FromDirection(*direction, up));
}

SQInteger SlerpTo(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMatrix3* m = nullptr;
    if (!Methods::This(vm, m))
        return SQ_ERROR;
    const nMatrix3* other = Matrix3PayloadAt(vm, 3);
    if (!other)
        return ctx.ThrowError("Invalid instance type");
    const nQuaternion q = nQuaternion::Slerp(nQuaternion::FromMatrix3(*m), nQuaternion::FromMatrix3(*other),
                                             NumberAt(vm, 2));
    return Methods::Return(ctx, nQuaternion::ToMatrix3(q));
}

SQInteger AsEuler(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMatrix3* m = nullptr;
    if (!Methods::This(vm, m))
        return SQ_ERROR;
    int32_t code = nDefaultRotationOrder;
    if (sq_gettop(vm) == 2 && !ctx.I32(1, code))
        return SQ_ERROR;
    return Methods::ReturnVector(ctx, nMatrix3::ToEuler(*m, RotationOrderFromCode(code)));
}

const NativeMethod kMethods[] = {
    {"_SCypeof", Methods::Typeof, 1, nullptr},
    {"constructor", Methods::Constructor, -1, ". n|x n|x n|x nnn nnn"},
    {"_get", Methods::Get, 2, "xs"},
    {"_set", Methods::Set, 3, "xsn"},
    {"_mul", Methods::Multiply, 2, "xx"},
    {"GetRow", Methods::GetLine<true>, 2, "xi"},
    {"SetRow", Methods::SetLine<true>, 3, "xix"},
    {"GetColumn", Methods::GetLine<false>, 2, "xi"},
    {"SetColumn", Methods::SetLine<false>, 3, "xix"},
    {"GetInverseMatrix", Inverse, 1, "x"},
    {"AsMatrix4", AsMatrix4, 1, "x"},
    {"FromOrthonormalBasis", FromOrthonormalBasis, -2, ".xx"},
    {"SlerpTo", SlerpTo, 3, "xnx"},
    {"AsEuler", AsEuler, -1, "xi"},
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
    return Methods::PushCopy(vm, m);
}

SquirrelObject MakeMatrix3Object(HSQUIRRELVM vm, const nMatrix3& m)
{
    return Methods::MakeObject(vm, m);
}

const nMatrix3* Matrix3PayloadAt(HSQUIRRELVM vm, SQInteger index)
{
    return InstancePayloadAs<nMatrix3>(vm, index, g_matrix3Class);
}
