/*
 * Instantiates the shared matrix methods for nMatrix4 and adds those only Matrix4 has: narrowing
 * to Matrix3, inversion as a transform, logging, replacing the rotation block, and reading the
 * axes and position. MatrixTraits<nMatrix4> supplies the shared templates' size, error texts,
 * class descriptor, payload allocation and release. It also supplies the column and row writers
 * that decide the fourth element. Each instance owns a heap copy freed by ReleaseHook.
 */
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
    static constexpr const char* kWrongCount = "Matrix4() wrong parameter count";
    static constexpr const char* kInvalidParameters = "Matrix4() invalid parameters";
    static constexpr const NativeClassDescriptor& kClass = g_matrix4Class;
    // A null from nothrow new makes PushCopy report failure instead of throwing.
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

using namespace matrix_methods;
using Matrix4Self = Self<nMatrix4>;

nMatrix3 AsMatrix3(Matrix4Self m)
{
    return nMatrix3::FromMatrix4(*m);
}

nMatrix4 GetInverseMatrix(Matrix4Self m)
{
    // The result is a new Matrix4; the instance itself is not changed.
    return nMatrix4::InverseTransform(*m);
}

void Print(NativeCallContext& ctx, Matrix4Self m)
{
    const char* name = "Matrix";
    // A non-string argument makes sq_getstring fail, leaving an empty label. Without an argument
    // the label stays "Matrix".
    if (ctx.GetArgCount() == 1 && SQ_FAILED(sq_getstring(ctx.GetVM(), 2, &name)))
        name = "";
    // The name is text, never a format. Each row shows a storage column,
    // as GetRow gives it, with 1.0 in place of its fourth element.
    Log::Out() << "Dumping matrix '" << name << "':\n";
    for (int i = 0; i < 4; ++i)
    {
        const nVector row = m->GetColumn(i);
        Log::Out() << "Row " << i << ": { " << row.x << ", " << row.y << ", " << row.z << ", " << 1.0f << "}\n";
    }
}

// The 3x3 part only; the translation and the bottom row stay.
void RotationFromMatrix3(Matrix4Self m, const nMatrix3& rotation)
{
    // Both types index by (row, column) the same way, so the 3x3 lands element for element in rows
    // and columns 0 to 2.
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            (*m)(r, c) = rotation(r, c);
    }
}

// The axes and the position are storage columns, negated for the opposite
// directions.
nVector GetFront(Matrix4Self m)
{
    // For the identity, GetFront gives x, y, z of (0, 0, 1), GetBack gives (0, 0, -1) and GetRight
    // gives (1, 0, 0).
    return ComputedVector(m->GetColumn(2));
}

nVector GetBack(Matrix4Self m)
{
    return ComputedVector(m->GetColumn(2).Negate());
}

nVector GetRight(Matrix4Self m)
{
    return ComputedVector(m->GetColumn(0));
}

nVector GetLeft(Matrix4Self m)
{
    return ComputedVector(m->GetColumn(0).Negate());
}

nVector GetUp(Matrix4Self m)
{
    return ComputedVector(m->GetColumn(1));
}

nVector GetDown(Matrix4Self m)
{
    return ComputedVector(m->GetColumn(1).Negate());
}

nVector GetPosition(Matrix4Self m)
{
    // The translation is storage column 3, read like the axes.
    return ComputedVector(m->GetColumn(3));
}

// Only the constructor and Print take a variable argument count. Every other method has a fixed
// one, with the receiver counted.
const NativeMethod kMethods[] = {
    Method<Typeof<nMatrix4>>("_SCypeof", 1, nullptr),
    Method<Construct<nMatrix4>>("constructor", -1, ". n|x n|x n|x n|x nnnn nnnn"),
    Method<GetElement<nMatrix4>>("_get", 2, "xs"),
    Method<SetElement<nMatrix4>>("_set", 3, "xsn"),
    Method<Multiply<nMatrix4>>("_mul", 2, "xx"),
    Method<GetRow<nMatrix4>>("GetRow", 2, "xi"),
    Method<SetRow<nMatrix4>>("SetRow", 3, "xix"),
    Method<GetColumn<nMatrix4>>("GetColumn", 2, "xi"),
    Method<SetColumn<nMatrix4>>("SetColumn", 3, "xix"),
    Method<AsMatrix3>("AsMatrix3", 1, "x"),
    Method<GetInverseMatrix>("GetInverseMatrix", 1, "x"),
    Method<Print>("Print", -1, "x"),
    Method<RotationFromMatrix3>("RotationFromMatrix3", 2, "xx"),
    Method<GetFront>("GetFront", 1, "x"),
    Method<GetBack>("GetBack", 1, "x"),
    Method<GetRight>("GetRight", 1, "x"),
    Method<GetLeft>("GetLeft", 1, "x"),
    Method<GetUp>("GetUp", 1, "x"),
    Method<GetDown>("GetDown", 1, "x"),
    Method<GetPosition>("GetPosition", 1, "x"),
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
    return matrix_methods::PushCopy(vm, m);
}

SquirrelObject MakeMatrix4Object(HSQUIRRELVM vm, const nMatrix4& m)
{
    return matrix_methods::MakeObject(vm, m);
}

// Checked against g_matrix4Class, so a Matrix3 at the index gives null rather than being read as a
// 4x4.
const nMatrix4* Matrix4PayloadAt(HSQUIRRELVM vm, SQInteger index)
{
    return InstancePayloadAs<nMatrix4>(vm, index, g_matrix4Class);
}
