#include "script/api/Matrix4Class.h"

#include <new>

#include "core/Log.h"
#include "script/api/Matrix3Class.h"
#include "script/api/MatrixMethods.h"

using Bv::Log;

template <>
struct MatrixTraits<nMatrix4>
{
    static constexpr int kSize = 4;
    static constexpr const char* kCreateFailed = "Failed to create Matrix4 instance.";
    static constexpr const char* kWrongCount = "Matrix4() wrong parameter count";
    static constexpr const char* kInvalidParameters = "Matrix4() invalid parameters";
    static const NativeClassDescriptor& Class() { return g_matrix4Class; }
    static nMatrix4* NewPayload(const nMatrix4& m) { return new (std::nothrow) nMatrix4(m); }
    static SQInteger ReleaseHook(SQUserPointer payload, SQInteger)
    {
        delete static_cast<nMatrix4*>(payload);
        return 0;
    }
    // Scripts' rows and columns write 1.0 into the fourth element.
    static void SetColumn(nMatrix4& m, int i, const nVector& v) { m.SetColumn(i, v, true); }
    static void SetRow(nMatrix4& m, int i, const nVector& v) { m.SetRow(i, v, true); }
    // Constructor columns keep their vector's w.
    static void SetConstructorColumn(nMatrix4& m, int j, const nVector& v) { m.SetColumn(j, v, false); }
};

namespace {

using Methods = MatrixMethods<nMatrix4>;

SQInteger AsMatrix3(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMatrix4* m = nullptr;
    if (!Methods::This(vm, m))
        return SQ_ERROR;
    return PushMatrix3(vm, nMatrix3::FromMatrix4(*m)) ? 1 : ctx.ThrowError("Failed to create Matrix3 instance.");
}

SQInteger Inverse(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMatrix4* m = nullptr;
    if (!Methods::This(vm, m))
        return SQ_ERROR;
    return Methods::Return(ctx, nMatrix4::InverseTransform(*m));
}

SQInteger Print(HSQUIRRELVM vm)
{
    nMatrix4* m = nullptr;
    if (!Methods::This(vm, m))
        return SQ_ERROR;
    const char* name = "Matrix";
    if (sq_gettop(vm) == 2 && SQ_FAILED(sq_getstring(vm, 2, &name)))
        name = "";
    // The name is text, never a format. Each row shows a storage column,
    // as GetRow gives it, with 1.0 in place of its fourth element.
    Log::Out() << "Dumping matrix '" << name << "':\n";
    for (int i = 0; i < 4; ++i)
    {
        const nVector row = m->GetColumn(i);
        Log::Out() << "Row " << i << ": { " << row.x << ", " << row.y << ", " << row.z << ", " << 1.0f << "}\n";
    }
    return 0;
}

SQInteger RotationFromMatrix3(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMatrix4* m = nullptr;
    if (!Methods::This(vm, m))
        return SQ_ERROR;
    const nMatrix3* rotation = Matrix3PayloadAt(vm, 2);
    if (!rotation)
        return ctx.ThrowError("Invalid instance type");
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            (*m)(r, c) = (*rotation)(r, c);
    }
    return ctx.ReturnNone();
}

// The axes and the position: a storage column, negated for the opposite
// directions.
template <int Column, bool Negated>
SQInteger Axis(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMatrix4* m = nullptr;
    if (!Methods::This(vm, m))
        return SQ_ERROR;
    const nVector axis = m->GetColumn(Column);
    return Methods::ReturnVector(ctx, Negated ? axis.Negate() : axis);
}

const NativeMethod kMethods[] = {
    {"_SCypeof", Methods::Typeof, 1, nullptr},
    {"constructor", Methods::Constructor, -1, ". n|x n|x n|x n|x nnnn nnnn"},
    {"_get", Methods::Get, 2, "xs"},
    {"_set", Methods::Set, 3, "xsn"},
    {"_mul", Methods::Multiply, 2, "xx"},
    {"GetRow", Methods::GetLine<true>, 2, "xi"},
    {"SetRow", Methods::SetLine<true>, 3, "xix"},
    {"GetColumn", Methods::GetLine<false>, 2, "xi"},
    {"SetColumn", Methods::SetLine<false>, 3, "xix"},
    {"AsMatrix3", AsMatrix3, 1, "x"},
    {"GetInverseMatrix", Inverse, 1, "x"},
    {"Print", Print, -1, "x"},
    {"RotationFromMatrix3", RotationFromMatrix3, 2, "xx"},
    {"GetFront", Axis<2, false>, 1, "x"},
    {"GetBack", Axis<2, true>, 1, "x"},
    {"GetRight", Axis<0, false>, 1, "x"},
    {"GetLeft", Axis<0, true>, 1, "x"},
    {"GetUp", Axis<1, false>, 1, "x"},
    {"GetDown", Axis<1, true>, 1, "x"},
    {"GetPosition", Axis<3, false>, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

const NativeClassDescriptor g_matrix4Class = {"Matrix4", nullptr, kMethods};

void DeclareMatrix4Class(HSQUIRRELVM vm)
{
    DeclareNativeClass(vm, g_matrix4Class);
}

bool PushMatrix4(HSQUIRRELVM vm, const nMatrix4& m)
{
    return Methods::PushCopy(vm, m);
}

SquirrelObject MakeMatrix4Object(HSQUIRRELVM vm, const nMatrix4& m)
{
    return Methods::MakeObject(vm, m);
}

const nMatrix4* Matrix4PayloadAt(HSQUIRRELVM vm, SQInteger index)
{
    return InstancePayloadAs<nMatrix4>(vm, index, g_matrix4Class);
}
