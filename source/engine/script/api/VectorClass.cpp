/*
 * Exposes nVector to scripts as the class "Vector" by way of the native functions in kMethods.
 * Each native gets its receiver through VectorSelf and reads Vector operands through
 * VectorPayloadAt. Every result vector goes back through ComputedVector, and a failure goes back
 * as NativeFail text. Construct and Cloned attach the payload that VectorPayloadAt later finds by
 * the class tag in g_vectorScriptClass. MakeVectorObject lets other native code hand a vector to
 * scripts as a held object.
 */
#include "script/api/VectorClass.h"

#include "core/Log.h"
#include "core/nMath.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "script/NativeFunction.h"
#include "script/NativeTexts.h"
#include "script/NativeValues.h"
#include "script/api/Matrix3Class.h"
#include "script/api/Matrix4Class.h"
#include "script/api/ValueClassArgs.h"

using Bv::Log;

namespace {

using VectorSelf = ValueSelf<nVector, g_vectorScriptClass>;

const nVector* VectorOf(const NativeArg& value)
{
    // Null when the value is not a Vector instance, or is one without a payload; callers test for
    // null before they read.
    return VectorPayloadAt(value.vm, value.index);
}

// The element a key names, or -1. A number key is truncated to an integer
// (saturating, NaN giving 0); a string stands for its first character, and
// only a one-character string when whole is asked for.
int ElementOfKey(const NativeArg& key, bool oneCharacter)
{
    if (IsNumber(key))
    {
        // For example, key 2.7 gives 2, which is z, while 4 or -1 falls outside 0..3 and gives -1.
        const int32_t index = NumberAsI32(key);
        return index >= 0 && index <= 3 ? int(index) : -1;
    }
    const SQChar* text = nullptr;
    if (SQ_FAILED(sq_getstring(key.vm, key.index, &text)))
        return -1;
    // _set passes false and _get passes true, so v.red = 1 writes element 0 while reading v.red is
    // refused.
    if (oneCharacter && sq_getsize(key.vm, key.index) != 1)
        return -1;
    switch (text[0])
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

// The number forms shared by the constructor and Set: up to four numbers,
// missing ones 0 and w 1.
nVector FromNumbers(NativeCallContext& ctx)
{
    // Argument n fills element n-1, so Vector(1.0, 2.0) gives (1, 2, 0, 1) and four arguments also
    // set w. Callers refuse more than four arguments before this runs, which keeps the index
    // within 0..3.
    nVector v(0.0f, 0.0f, 0.0f, 1.0f);
    for (int arg = 1; arg <= ctx.GetArgCount(); ++arg)
        v[arg - 1] = NumberOr0(ctx, arg);
    return v;
}

const char* Typeof(NativeUnread)
{
    return "Vector";
}

NativeResult<void> Construct(NativeCallContext& ctx, NativeUnread)
{
    // This check runs before FromNumbers so that a fifth argument can never index past w.
    if (ctx.GetArgCount() > 4)
        return NativeFail("Vector wrong parameters");
    nVector value;
    const NativeArg first = ArgAt(ctx, 1);
    // A single instance argument is copied. An instance of another class fails here, before any
    // payload is looked up.
    if (ctx.GetArgCount() == 1 && first.GetType() == OT_INSTANCE)
    {
        if (!IsInstanceOf(first.vm, first.index, g_vectorScriptClass))
            return NativeFail(NativeTexts::kInvalidInstanceType);
        const nVector* source = VectorOf(first);
        // This is the case of a Vector instance that carries no payload.
        if (!source)
            return NativeFail("Vector() invalid instance type");
        value = *source;
    }
    else
        value = FromNumbers(ctx);
    // The new payload gets VectorReleaseHook as its release hook. This is the payload that
    // VectorPayloadAt later finds.
    return AttachPayload(ctx, g_vectorScriptClass, NewVectorPayload(value), VectorReleaseHook);
}

NativeResult<void> Cloned(NativeCallContext& ctx, NativeUnread, const nVector& source)
{
    // The clone gets a payload of its own, built from the source's value, with the same release
    // hook as a constructed Vector.
    return AttachPayload(ctx, g_vectorScriptClass, NewVectorPayload(source), VectorReleaseHook);
}

KeyedElement SetElement(VectorSelf v, NativeArg key, NativeArg value)
{
    // Assignment accepts longer string keys by their first character; any key still unknown
    // returns the empty result, and nothing is written.
    const int element = ElementOfKey(key, false);
    if (element < 0)
        return {};
    (*v)[element] = NumberOr0(value);
    // The result carries the value stored in the element, so v.y = 5 yields 5.
    return {true, (*v)[element]};
}

KeyedElement GetElement(VectorSelf v, NativeArg key)
{
    const int element = ElementOfKey(key, true);
    if (element < 0)
        return {};
    return {true, (*v)[element]};
}

// The right operand of + and -: a Vector, or a float f as (f, f, f); an
// integer is refused.
bool VectorOrFloat(const NativeArg& operand, nVector& out)
{
    // Only a float widens here: v + 1.0 adds 1 to each of x, y and z, while v + 1 fails.
    if (operand.GetType() == OT_FLOAT)
    {
        const float f = NumberOr0(operand);
        out = nVector(f, f, f);
        return true;
    }
    const nVector* given = VectorOf(operand);
    if (given)
        out = *given;
    return given != nullptr;
}

NativeResult<nVector> Add(VectorSelf v, NativeArg operand)
{
    nVector other;
    if (!VectorOrFloat(operand, other))
        return NativeFail("Vector + operator: Invalid argument type.\n");
    return ComputedVector(*v + other);
}

NativeResult<nVector> Subtract(VectorSelf v, NativeArg operand)
{
    nVector other;
    if (!VectorOrFloat(operand, other))
        return NativeFail("Vector - operator: Invalid argument type.\n");
    return ComputedVector(*v - other);
}

NativeResult<nVector> Multiply(VectorSelf v, NativeArg operand)
{
    // A number is tested first, then a Vector, then each matrix kind. For example, (1, 2, 3) * (2,
    // 0, 1) gives (2, 0, 3), with w left to the three-argument constructor.
    if (IsNumber(operand))
        return ComputedVector(*v * NumberOr0(operand));
    if (const nVector* o = VectorOf(operand))
        return ComputedVector(nVector(v->x * o->x, v->y * o->y, v->z * o->z));
    if (const nMatrix3* m = Matrix3PayloadAt(operand.vm, operand.index))
        return ComputedVector(nMatrix3::Transform(*m, *v));
    if (const nMatrix4* m = Matrix4PayloadAt(operand.vm, operand.index))
        return ComputedVector(nMatrix4::TransformPoint(*m, *v));
    return NativeFail("Vector * operator: Invalid argument type.\n");
}

// A zero divisor gives 0 in its component rather than an infinity that
// would flow on into transforms, physics and the renderer.
float Quotient(float a, float b)
{
    // For example, (4, 6, 8) / (2, 0, 4) gives (2, 0, 2).
    return b == 0.0f ? 0.0f : a / b;
}

NativeResult<nVector> Divide(VectorSelf v, NativeArg operand)
{
    // As with + and -, an integer divisor fails (v / 2), while v / 2.0 goes to the core's scalar
    // division.
    if (operand.GetType() == OT_FLOAT)
        return ComputedVector(*v / NumberOr0(operand));
    if (const nVector* o = VectorOf(operand))
        return ComputedVector(nVector(Quotient(v->x, o->x), Quotient(v->y, o->y), Quotient(v->z, o->z)));
    return NativeFail("Vector / operator: Invalid argument type.\n");
}

bool Compare(VectorSelf v, const nVector& o)
{
    // Only x, y and z are compared, so two vectors that differ only in w compare equal.
    return nMath::FloatEquals(v->x, o.x) && nMath::FloatEquals(v->y, o.y) && nMath::FloatEquals(v->z, o.z);
}

NativeResult<void> SetValues(NativeCallContext& ctx, VectorSelf v)
{
    if (ctx.GetArgCount() > 4)
        return NativeFail("Vector Set() wrong parameters");
    *v = FromNumbers(ctx);
    return {};
}

// M v for a Matrix3; for a Matrix4 its upper 3x4 part, with the
// translation or, for a rotation, without.
NativeResult<nVector> ApplyMatrix(VectorSelf v, NativeArg matrix)
{
    if (const nMatrix3* m = Matrix3PayloadAt(matrix.vm, matrix.index))
        return ComputedVector(nMatrix3::Transform(*m, *v));
    if (const nMatrix4* m = Matrix4PayloadAt(matrix.vm, matrix.index))
        return ComputedVector(nMatrix4::TransformPoint(*m, *v));
    return NativeFail("Vector::ApplyMatrix(): Invalid parameter");
}

NativeResult<nVector> ApplyRotationMatrix(VectorSelf v, NativeArg matrix)
{
    if (const nMatrix3* m = Matrix3PayloadAt(matrix.vm, matrix.index))
        return ComputedVector(nMatrix3::Transform(*m, *v));
    // For a Matrix4 this uses direction transform rather than point transform, so the translation
    // is left out.
    if (const nMatrix4* m = Matrix4PayloadAt(matrix.vm, matrix.index))
        return ComputedVector(nMatrix4::TransformDirection(*m, *v));
    return NativeFail("Vector::ApplyRotationMatrix(): Invalid parameter");
}

nVector AddReal(VectorSelf v, float n)
{
    // Unlike +, the "n" typemask lets an integer through, so v.AddReal(1) works where v + 1 fails.
    return ComputedVector(*v + nVector(n, n, n));
}

nVector SubReal(VectorSelf v, float n)
{
    return ComputedVector(*v - nVector(n, n, n));
}

nVector MulReal(VectorSelf v, float n)
{
    return ComputedVector(*v * n);
}

// The core's division gives the zero vector for 0.
nVector DivReal(VectorSelf v, float n)
{
    return ComputedVector(*v / n);
}

// A bound of Clamp: a Vector's x, y, z, or a number n as (n, n, n).
struct ClampBound
{
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, nullptr, "ifnx"};

    nVector value;

    static bool Read(NativeCallContext& ctx, int arg, ClampBound& out)
    {
        const NativeArg given = ArgAt(ctx, arg);
        // A non-number bound is read as a Vector, and a failed read returns false to the binding.
        if (!IsNumber(given))
            return ctx.Vector(arg, out.value);
        const float n = NumberOr0(given);
        out.value = nVector(n, n, n);
        return true;
    }
};

nVector Clamp(VectorSelf v, ClampBound low, ClampBound high)
{
    nVector r;
    for (int i = 0; i < 3; ++i)
    {
        // The low bound is tested first, so it wins when low > high.
        const float value = (*v)[i];
        // For example, value 5 with bounds 0 and 3 gives 3, and value 3 with low 4 and high 2
        // gives 4.
        r[i] = low.value[i] > value ? low.value[i] : (value > high.value[i] ? high.value[i] : value);
    }
    return ComputedVector(r);
}

// The core keeps w in its unchanged copy and gives 1 when it scales.
nVector ClampMagnitude(VectorSelf v, float length)
{
    return v->ClampLength(length);
}

nVector Reverse(VectorSelf v)
{
    return ComputedVector(v->Negate());
}

// The bound of Min and Max: one Vector, or a float (then b and c are 0), or
// a float and two numbers.
bool MinMaxBound(NativeCallContext& ctx, nVector& out)
{
    const SQInteger count = ctx.GetArgCount();
    const NativeArg first = ArgAt(ctx, 1);
    // Min(1.0) compares against (1, 0, 0) and Min(1.0, 2, 3) against (1, 2, 3). An integer first
    // argument, or two arguments, fails the parse.
    if (count == 1 && first.GetType() == OT_INSTANCE)
    {
        const nVector* given = VectorOf(first);
        if (given)
            out = *given;
        return given != nullptr;
    }
    if ((count == 1 || count == 3) && first.GetType() == OT_FLOAT)
    {
        const bool three = count == 3;
        out = nVector(NumberOr0(first), three ? NumberOr0(ctx, 2) : 0.0f, three ? NumberOr0(ctx, 3) : 0.0f);
        return true;
    }
    return false;
}

NativeResult<nVector> Min(NativeCallContext& ctx, VectorSelf v)
{
    nVector bound;
    if (!MinMaxBound(ctx, bound))
        return NativeFail("Vector Min(): Invalid parameter list.\n");
    nVector r;
    for (int i = 0; i < 3; ++i)
        r[i] = (*v)[i] < bound[i] ? (*v)[i] : bound[i];
    return ComputedVector(r);
}

NativeResult<nVector> Max(NativeCallContext& ctx, VectorSelf v)
{
    nVector bound;
    if (!MinMaxBound(ctx, bound))
        return NativeFail("Vector Max(): Invalid parameter list.\n");
    nVector r;
    for (int i = 0; i < 3; ++i)
        r[i] = (*v)[i] > bound[i] ? (*v)[i] : bound[i];
    return ComputedVector(r);
}

float Dot(VectorSelf v, const nVector& o)
{
    return nVector::Dot(*v, o);
}

nVector Cross(VectorSelf v, const nVector& o)
{
    return ComputedVector(nVector::Cross(*v, o));
}

float Len(VectorSelf v)
{
    return v->Length();
}

float Len2(VectorSelf v)
{
    return v->LengthSquared();
}

float AngleWithVector(VectorSelf v, const nVector& o)
{
    // The dot product is not divided by the lengths, so the result is the angle between them only
    // for unit vectors.
    return nMath::SafeAcos(nVector::Dot(*v, o));
}

nVector Normalize(NativeCallContext& ctx, VectorSelf v)
{
    const nVector unit = v->Normalize();
    // An optional argument sets the length: Normalize(3.0) on (0, 4, 0) gives (0, 3, 0).
    return ComputedVector(ctx.GetArgCount() >= 1 ? unit * NumberOr0(ctx, 1) : unit);
}

float Dist(VectorSelf v, const nVector& o)
{
    return nVector::Distance(*v, o);
}

float Dist2(VectorSelf v, const nVector& o)
{
    // The squared distance skips the square root and is enough for comparing distances.
    return (*v - o).LengthSquared();
}

// t = 1 gives this vector, t = 0 the other.
nVector Lerp(VectorSelf v, float t, const nVector& o)
{
    return ComputedVector(nVector::Lerp(o, *v, t));
}

// What it is called on is not read: the class itself will do.
nVector Randomize(NativeCallContext& ctx, NativeUnread)
{
    // With one argument the range passed is (0, n); with two it is (a, b).
    const bool range = ctx.GetArgCount() >= 2;
    nVector r;
    r.Randomize(range ? NumberOr0(ctx, 1) : 0.0f, NumberOr0(ctx, range ? 2 : 1));
    return ComputedVector(r);
}

NativeResult<bool> IsEqual(NativeCallContext& ctx, VectorSelf v)
{
    if (ctx.GetArgCount() > 2)
        return NativeFail("Vector::IsEqual() wrong parameter count");
    const nVector* o = VectorOf(ArgAt(ctx, 1));
    if (!o)
        return NativeFail(NativeTexts::kInvalidInstanceType);
    // Squared tolerance is compared with the squared distance, strictly. With tolerance 0.1 and an
    // offset of (0.05, 0, 0), 0.0025 < 0.01 gives true; the default tolerance is 0.0001.
    const float tolerance = ctx.GetArgCount() == 2 ? NumberOr0(ctx, 2) : 0.0001f;
    return tolerance * tolerance > (*v - *o).LengthSquared();
}

void Print(NativeCallContext& ctx, VectorSelf v)
{
    const char* name = "Vector";
    // Stack slot 2 is the first argument. A non-string argument prints an empty name, and no
    // argument keeps "Vector".
    if (ctx.GetArgCount() == 1 && SQ_FAILED(sq_getstring(ctx.GetVM(), 2, &name)))
        name = "";
    // The name is text, never a format.
    Log::Out() << name << ": { " << v->x << ", " << v->y << ", " << v->z << ", " << v->w << "}\n";
}

// Each row gives a script name, a parameter count (a negative count is a minimum, the receiver
// included) and a typemask in which "." accepts any receiver. Scale reuses MulReal, and the null
// row ends the table.
const NativeMethod kMethods[] = {
    Method<Typeof>("_SCypeof", 1, nullptr),
    Method<Construct>("constructor", -1, ".n|xnnn"),
    Method<Cloned>("_cloned", 2, ".x"),
    // The typemask leaves the value unchecked: any value reads as a number,
    // 0 for others.
    Method<SetElement>("_set", 3, "xs|n"),
    Method<GetElement>("_get", 2, "xs|n"),
    Method<Add>("_add", 2, "xx|n"),
    Method<Subtract>("_sub", 2, "xx|n"),
    Method<Multiply>("_mul", 2, "xx|n"),
    Method<Divide>("_div", 2, "xx|n"),
    Method<Compare>("_cmp", 2, "xx"),
    Method<SetValues>("Set", -1, "xnnnn"),
    Method<ApplyMatrix>("ApplyMatrix", 2, "xx"),
    Method<ApplyRotationMatrix>("ApplyRotationMatrix", 2, "xx"),
    Method<AddReal>("AddReal", 2, "xn"),
    Method<MulReal>("MulReal", 2, "xn"),
    Method<SubReal>("SubReal", 2, "xn"),
    Method<DivReal>("DivReal", 2, "xn"),
    Method<MulReal>("Scale", 2, "xn"),
    Method<Clamp>("Clamp", 3, "x x|n x|n"),
    Method<ClampMagnitude>("ClampMagnitude", 2, "xn"),
    Method<Reverse>("Reverse", 1, "x"),
    Method<Min>("Min", -2, "xn|xnn"),
    Method<Max>("Max", -2, "xn|xnn"),
    Method<Dot>("Dot", 2, "xx"),
    Method<Cross>("Cross", 2, "xx"),
    Method<Len>("Len", 1, "x"),
    Method<Len2>("Len2", 1, "x"),
    Method<AngleWithVector>("AngleWithVector", 2, "xx"),
    Method<Normalize>("Normalize", -1, "xn"),
    Method<Dist>("Dist", 2, "xx"),
    Method<Dist2>("Dist2", 2, "xx"),
    Method<Lerp>("Lerp", 3, "xnx"),
    Method<Randomize>("Randomize", -2, ".nn"),
    Method<IsEqual>("IsEqual", -2, "xxn"),
    Method<Print>("Print", -1, "x"),
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

const NativeClassDescriptor g_vectorScriptClass = {"Vector", nullptr, kMethods, &g_bareVectorClass};

SquirrelObject MakeVectorObject(HSQUIRRELVM vm, const nVector& v)
{
    SquirrelObject object(vm);
    // When the push fails, nothing is on the stack, so nothing is taken or popped.
    if (PushVector(vm, v))
    {
        // The object takes the new instance from the stack top, and the pop then leaves the stack
        // as it was.
        object.TakeStackValue(-1);
        sq_pop(vm, 1);
    }
    return object;
}

const nVector* VectorPayloadAt(HSQUIRRELVM vm, SQInteger index)
{
    return InstancePayloadAs<nVector>(vm, index, g_vectorScriptClass);
}
