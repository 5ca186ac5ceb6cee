#include "script/api/VectorClass.h"

#include <cstring>

#include "core/Log.h"
#include "core/nMath.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "script/NativeCallContext.h"
#include "script/NativeValues.h"
#include "script/api/Matrix3Class.h"
#include "script/api/Matrix4Class.h"
#include "script/api/ValueClassArgs.h"

using Bv::Log;

namespace {

const NativeClassDescriptor& Class()
{
    return g_vectorScriptClass;
}

// Results are new instances with w = 1, whatever a core operation leaves.
SQInteger Result(NativeCallContext& ctx, nVector v)
{
    v.w = 1.0f;
    return ctx.ReturnVector(v);
}

bool This(HSQUIRRELVM vm, nVector*& out)
{
    return GetThis(vm, Class(), out);
}

// The other Vector of a method: "Invalid instance type" for anything else.
bool Other(HSQUIRRELVM vm, SQInteger index, nVector& out)
{
    const nVector* other = VectorPayloadAt(vm, index);
    if (!other)
    {
        sq_throwerror(vm, "Invalid instance type");
        return false;
    }
    out = *other;
    return true;
}

// The element a key names, or -1. A number key is truncated to an integer
// (saturating, NaN giving 0); a string stands for its first character, and
// only a one-character string when whole is asked for.
int ElementOfKey(HSQUIRRELVM vm, bool oneCharacter)
{
    if (IsNumberAt(vm, 2))
    {
        NativeCallContext ctx(vm);
        int32_t key = -1;
        ctx.I32(1, key);
        return key >= 0 && key <= 3 ? int(key) : -1;
    }
    const SQChar* key = nullptr;
    if (SQ_FAILED(sq_getstring(vm, 2, &key)))
        return -1;
    if (oneCharacter && sq_getsize(vm, 2) != 1)
        return -1;
    switch (key[0])
    {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        return -1;
    }
}

// The number forms shared by the constructor and Set: up to four numbers
// from stack index 2 on, missing ones 0 and w 1.
nVector FromNumbers(HSQUIRRELVM vm, SQInteger params)
{
    nVector v(0.0f, 0.0f, 0.0f, 1.0f);
    for (SQInteger i = 2; i <= params; ++i)
        v[int(i - 2)] = NumberAt(vm, i);
    return v;
}

SQInteger Typeof(HSQUIRRELVM vm)
{
    sq_pushstring(vm, "Vector", -1);
    return 1;
}

SQInteger Constructor(HSQUIRRELVM vm)
{
    const SQInteger params = sq_gettop(vm);
    if (params > 5)
        return sq_throwerror(vm, "Vector wrong parameters");
    nVector value;
    if (params == 2 && sq_gettype(vm, 2) == OT_INSTANCE)
    {
        if (!IsInstanceOf(vm, 2, Class()))
            return sq_throwerror(vm, "Invalid instance type");
        const nVector* source = VectorPayloadAt(vm, 2);
        if (!source)
            return sq_throwerror(vm, "Vector() invalid instance type");
        value = *source;
    }
    else
        value = FromNumbers(vm, params);
    nVector* payload = NewVectorPayload(value);
    // Without memory the instance stays without a vector: its methods then
    // report "Internal failure".
    if (!payload)
        return 0;
    return AttachPayload(vm, Class(), payload, VectorReleaseHook) ? 0 : SQ_ERROR;
}

SQInteger Cloned(HSQUIRRELVM vm)
{
    const nVector* source = VectorPayloadAt(vm, 2);
    if (!source)
        return sq_throwerror(vm, "Invalid instance type");
    nVector* payload = NewVectorPayload(*source);
    if (!payload)
        return 0;
    return AttachPayload(vm, Class(), payload, VectorReleaseHook) ? 0 : SQ_ERROR;
}

SQInteger Set(HSQUIRRELVM vm)
{
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    const int element = ElementOfKey(vm, false);
    if (element < 0)
        return FailMissingKey(vm);
    (*v)[element] = NumberAt(vm, 3);
    sq_pushfloat(vm, (*v)[element]);
    return 1;
}

SQInteger Get(HSQUIRRELVM vm)
{
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    const int element = ElementOfKey(vm, true);
    if (element < 0)
        return FailMissingKey(vm);
    sq_pushfloat(vm, (*v)[element]);
    return 1;
}

// _add and _sub take a Vector or a float; an integer is refused.
template <bool Subtract>
SQInteger AddOrSubtract(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    nVector other;
    if (sq_gettype(vm, 2) == OT_FLOAT)
    {
        const float f = NumberAt(vm, 2);
        other = nVector(f, f, f);
    }
    else if (const nVector* given = VectorPayloadAt(vm, 2))
        other = *given;
    else
        return ctx.ThrowError(Subtract ? "Vector - operator: Invalid argument type.\n"
                                       : "Vector + operator: Invalid argument type.\n");
    return Result(ctx, Subtract ? *v - other : *v + other);
}

SQInteger Multiply(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    if (IsNumberAt(vm, 2))
        return Result(ctx, *v * NumberAt(vm, 2));
    if (const nVector* o = VectorPayloadAt(vm, 2))
        return Result(ctx, nVector(v->x * o->x, v->y * o->y, v->z * o->z));
    if (const nMatrix3* m = Matrix3PayloadAt(vm, 2))
        return Result(ctx, nMatrix3::Transform(*m, *v));
    if (const nMatrix4* m = Matrix4PayloadAt(vm, 2))
        return Result(ctx, nMatrix4::TransformPoint(*m, *v));
    return ctx.ThrowError("Vector * operator: Invalid argument type.\n");
}

// A zero divisor gives 0 in its component rather than an infinity that
// would flow on into transforms, physics and the renderer.
float Quotient(float a, float b)
{
    return b == 0.0f ? 0.0f : a / b;
}

SQInteger Divide(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    if (sq_gettype(vm, 2) == OT_FLOAT)
        return Result(ctx, *v / NumberAt(vm, 2));
    if (const nVector* o = VectorPayloadAt(vm, 2))
        return Result(ctx, nVector(Quotient(v->x, o->x), Quotient(v->y, o->y), Quotient(v->z, o->z)));
    return ctx.ThrowError("Vector / operator: Invalid argument type.\n");
}

SQInteger Compare(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    nVector o;
    if (!This(vm, v) || !Other(vm, 2, o))
        return SQ_ERROR;
    return ctx.ReturnBool(nMath::FloatEquals(v->x, o.x) && nMath::FloatEquals(v->y, o.y) &&
                          nMath::FloatEquals(v->z, o.z));
}

SQInteger SetValues(HSQUIRRELVM vm)
{
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    const SQInteger params = sq_gettop(vm);
    if (params > 5)
        return sq_throwerror(vm, "Vector Set() wrong parameters");
    *v = FromNumbers(vm, params);
    return 0;
}

// M v for a Matrix3; for a Matrix4 its upper 3x4 part, the translation
// added unless only the rotation is asked for.
template <bool RotationOnly>
SQInteger ApplyMatrix(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    if (const nMatrix3* m = Matrix3PayloadAt(vm, 2))
        return Result(ctx, nMatrix3::Transform(*m, *v));
    if (const nMatrix4* m = Matrix4PayloadAt(vm, 2))
        return Result(ctx, RotationOnly ? nMatrix4::TransformDirection(*m, *v) : nMatrix4::TransformPoint(*m, *v));
    return ctx.ThrowError(RotationOnly ? "Vector::ApplyRotationMatrix(): Invalid parameter"
                                       : "Vector::ApplyMatrix(): Invalid parameter");
}

enum class RealOp
{
    Add,
    Subtract,
    Multiply,
    Divide,
};

template <RealOp Op>
SQInteger WithReal(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    const float n = NumberAt(vm, 2);
    switch (Op)
    {
    case RealOp::Add:
        return Result(ctx, *v + nVector(n, n, n));
    case RealOp::Subtract:
        return Result(ctx, *v - nVector(n, n, n));
    case RealOp::Multiply:
        return Result(ctx, *v * n);
    case RealOp::Divide:
        // The core's division gives the zero vector for 0.
        return Result(ctx, *v / n);
    }
    return ctx.ReturnNone();
}

// A bound of Clamp: a Vector's x, y, z or a number n as (n, n, n).
bool Bound(HSQUIRRELVM vm, SQInteger index, nVector& out)
{
    if (IsNumberAt(vm, index))
    {
        const float n = NumberAt(vm, index);
        out = nVector(n, n, n);
        return true;
    }
    return Other(vm, index, out);
}

SQInteger Clamp(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    nVector low, high;
    if (!This(vm, v) || !Bound(vm, 2, low) || !Bound(vm, 3, high))
        return SQ_ERROR;
    nVector r;
    for (int i = 0; i < 3; ++i)
    {
        // The low bound is tested first, so it wins when low > high.
        const float value = (*v)[i];
        r[i] = low[i] > value ? low[i] : (value > high[i] ? high[i] : value);
    }
    return Result(ctx, r);
}

SQInteger ClampMagnitude(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    // The core keeps w in its unchanged copy and gives 1 when it scales.
    return ctx.ReturnVector(v->ClampLength(NumberAt(vm, 2)));
}

SQInteger Reverse(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    return Result(ctx, v->Negate());
}

// Min and Max: one Vector, or a float (then b and c are 0), or a float and
// two numbers.
template <bool Maximum>
SQInteger MinOrMax(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    const char* invalid =
        Maximum ? "Vector Max(): Invalid parameter list.\n" : "Vector Min(): Invalid parameter list.\n";
    const SQInteger params = sq_gettop(vm);
    nVector bound;
    if (params == 2 && sq_gettype(vm, 2) == OT_INSTANCE)
    {
        const nVector* given = VectorPayloadAt(vm, 2);
        if (!given)
            return ctx.ThrowError(invalid);
        bound = *given;
    }
    else if ((params == 2 || params == 4) && sq_gettype(vm, 2) == OT_FLOAT)
        bound = nVector(NumberAt(vm, 2), params == 4 ? NumberAt(vm, 3) : 0.0f, params == 4 ? NumberAt(vm, 4) : 0.0f);
    else
        return ctx.ThrowError(invalid);
    nVector r;
    for (int i = 0; i < 3; ++i)
        r[i] = Maximum ? ((*v)[i] > bound[i] ? (*v)[i] : bound[i]) : ((*v)[i] < bound[i] ? (*v)[i] : bound[i]);
    return Result(ctx, r);
}

enum class PairOp
{
    Dot,
    Cross,
    Angle,
    Distance,
    DistanceSquared,
};

template <PairOp Op>
SQInteger WithOther(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    nVector o;
    if (!This(vm, v) || !Other(vm, 2, o))
        return SQ_ERROR;
    switch (Op)
    {
    case PairOp::Dot:
        return ctx.ReturnFloat(nVector::Dot(*v, o));
    case PairOp::Cross:
        return Result(ctx, nVector::Cross(*v, o));
    case PairOp::Angle:
        return ctx.ReturnFloat(nMath::SafeAcos(nVector::Dot(*v, o)));
    case PairOp::Distance:
        return ctx.ReturnFloat(nVector::Distance(*v, o));
    case PairOp::DistanceSquared:
        return ctx.ReturnFloat((*v - o).LengthSquared());
    }
    return ctx.ReturnNone();
}

template <bool Squared>
SQInteger Length(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    return ctx.ReturnFloat(Squared ? v->LengthSquared() : v->Length());
}

SQInteger Normalize(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    const nVector unit = v->Normalize();
    return Result(ctx, sq_gettop(vm) >= 2 ? unit * NumberAt(vm, 2) : unit);
}

SQInteger Lerp(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    nVector o;
    if (!This(vm, v) || !Other(vm, 3, o))
        return SQ_ERROR;
    // t = 1 gives this vector, t = 0 the other.
    return Result(ctx, nVector::Lerp(o, *v, NumberAt(vm, 2)));
}

SQInteger Randomize(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    const bool range = sq_gettop(vm) >= 3;
    nVector r;
    r.Randomize(range ? NumberAt(vm, 2) : 0.0f, NumberAt(vm, range ? 3 : 2));
    return Result(ctx, r);
}

SQInteger IsEqual(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    const SQInteger params = sq_gettop(vm);
    if (params > 3)
        return ctx.ThrowError("Vector::IsEqual() wrong parameter count");
    nVector o;
    if (!Other(vm, 2, o))
        return SQ_ERROR;
    const float tolerance = params == 3 ? NumberAt(vm, 3) : 0.0001f;
    return ctx.ReturnBool(tolerance * tolerance > (*v - o).LengthSquared());
}

SQInteger Print(HSQUIRRELVM vm)
{
    nVector* v = nullptr;
    if (!This(vm, v))
        return SQ_ERROR;
    const char* name = "Vector";
    if (sq_gettop(vm) == 2 && SQ_FAILED(sq_getstring(vm, 2, &name)))
        name = "";
    // The name is text, never a format.
    Log::Out() << name << ": { " << v->x << ", " << v->y << ", " << v->z << ", " << v->w << "}\n";
    return 0;
}

const NativeMethod kMethods[] = {
    {"_SCypeof", Typeof, 1, nullptr},
    {"constructor", Constructor, -1, ".n|xnnn"},
    {"_cloned", Cloned, 2, ".x"},
    {"_set", Set, 3, "xs|n"},
    {"_get", Get, 2, "xs|n"},
    {"_add", AddOrSubtract<false>, 2, "xx|n"},
    {"_sub", AddOrSubtract<true>, 2, "xx|n"},
    {"_mul", Multiply, 2, "xx|n"},
    {"_div", Divide, 2, "xx|n"},
    {"_cmp", Compare, 2, "xx"},
    {"Set", SetValues, -1, "xnnnn"},
    {"ApplyMatrix", ApplyMatrix<false>, 2, "xx"},
    {"ApplyRotationMatrix", ApplyMatrix<true>, 2, "xx"},
    {"AddReal", WithReal<RealOp::Add>, 2, "xn"},
    {"MulReal", WithReal<RealOp::Multiply>, 2, "xn"},
    {"SubReal", WithReal<RealOp::Subtract>, 2, "xn"},
    {"DivReal", WithReal<RealOp::Divide>, 2, "xn"},
    {"Scale", WithReal<RealOp::Multiply>, 2, "xn"},
    {"Clamp", Clamp, 3, "x x|n x|n"},
    {"ClampMagnitude", ClampMagnitude, 2, "xn"},
    {"Reverse", Reverse, 1, "x"},
    {"Min", MinOrMax<false>, -2, "xn|xnn"},
    {"Max", MinOrMax<true>, -2, "xn|xnn"},
    {"Dot", WithOther<PairOp::Dot>, 2, "xx"},
    {"Cross", WithOther<PairOp::Cross>, 2, "xx"},
    {"Len", Length<false>, 1, "x"},
    {"Len2", Length<true>, 1, "x"},
    {"AngleWithVector", WithOther<PairOp::Angle>, 2, "xx"},
    {"Normalize", Normalize, -1, "xn"},
    {"Dist", WithOther<PairOp::Distance>, 2, "xx"},
    {"Dist2", WithOther<PairOp::DistanceSquared>, 2, "xx"},
    {"Lerp", Lerp, 3, "xnx"},
    {"Randomize", Randomize, -2, ".nn"},
    {"IsEqual", IsEqual, -2, "xxn"},
    {"Print", Print, -1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

const NativeClassDescriptor g_vectorScriptClass = {"Vector", nullptr, kMethods};

SquirrelObject MakeVectorObject(HSQUIRRELVM vm, const nVector& v)
{
    SquirrelObject object(vm);
    if (PushVector(vm, v))
    {
        object.TakeStackValue(-1);
        sq_pop(vm, 1);
    }
    return object;
}

const nVector* VectorPayloadAt(HSQUIRRELVM vm, SQInteger index)
{
    return InstancePayloadAs<nVector>(vm, index, Class());
}
