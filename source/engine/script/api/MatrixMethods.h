#pragma once
// The methods "Matrix3" and "Matrix4" share, over a traits type per matrix
// (MatrixTraits<nMatrix3>, MatrixTraits<nMatrix4>): construction, element
// access by name, products, and rows and columns as the scripts number
// them, where script row i is storage column i.

#include <squirrel.h>

#include "core/nVector.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/NativeFunction.h"
#include "script/NativeTexts.h"
#include "script/SquirrelObject.h"
#include "script/api/ValueClassArgs.h"
#include "script/api/VectorClass.h"

template <typename M>
struct MatrixTraits;

namespace matrix_methods {

template <typename M>
using Self = ValueSelf<M, MatrixTraits<M>::kClass>;

// A row or column index: an integer keeps its low 32 bits, then only 0 to
// size - 1 address the matrix.
template <typename M>
struct LineIndex
{
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, nullptr, NativeLetters::kInteger};

    int value = 0;

    static bool Read(NativeCallContext& ctx, int arg, LineIndex& out)
    {
        int32_t index = -1;
        if (!ctx.I32(arg, index))
            return false;
        if (index < 0 || index >= MatrixTraits<M>::kSize)
        {
            ctx.ThrowError("Index out of range.");
            return false;
        }
        out.value = int(index);
        return true;
    }
};

// A new instance holding a copy, left on the stack.
template <typename M>
bool PushCopy(HSQUIRRELVM vm, const M& m)
{
    using Traits = MatrixTraits<M>;
    M* payload = Traits::NewPayload(m);
    if (!payload)
        return false;
    if (PushNativeInstance(vm, Traits::kClass.name, payload, Traits::ReleaseHook))
        return true;
    Traits::ReleaseHook(payload, 0);
    return false;
}

template <typename M>
SquirrelObject MakeObject(HSQUIRRELVM vm, const M& m)
{
    SquirrelObject object(vm);
    if (PushCopy(vm, m))
    {
        object.TakeStackValue(-1);
        sq_pop(vm, 1);
    }
    return object;
}

template <typename M>
const char* Typeof(NativeUnread)
{
    return MatrixTraits<M>::kClass.name;
}

// No argument the identity; one Vector per column; or the elements column
// by column. Numbers that are not numbers read as 0.
template <typename M>
NativeResult<void> Construct(NativeCallContext& ctx, NativeUnread)
{
    using Traits = MatrixTraits<M>;
    constexpr int kSize = Traits::kSize;
    const SQInteger count = ctx.GetArgCount();
    M value;
    if (count == kSize)
    {
        for (int j = 0; j < kSize; ++j)
        {
            const NativeArg column = ArgAt(ctx, 1 + j);
            if (!IsInstanceOf(column.vm, column.index, g_vectorScriptClass))
                return NativeFail(NativeTexts::kInvalidInstanceType);
            const nVector* v = VectorPayloadAt(column.vm, column.index);
            if (!v)
                return NativeFail(Traits::kInvalidParameters);
            Traits::SetConstructorColumn(value, j, *v);
        }
    }
    else if (count == kSize * kSize)
    {
        for (int j = 0; j < kSize; ++j)
        {
            for (int i = 0; i < kSize; ++i)
                value.m[i * kSize + j] = NumberOr0(ctx, 1 + j * kSize + i);
        }
    }
    else if (count != 0)
        return NativeFail(Traits::kWrongCount);
    return AttachPayload(ctx, Traits::kClass, Traits::NewPayload(value), Traits::ReleaseHook);
}

template <typename M>
KeyedElement GetElement(Self<M> m, NativeArg key)
{
    const int element = MatrixElementOfKey(key, MatrixTraits<M>::kSize);
    if (element < 0)
        return {};
    return {true, m->m[element]};
}

template <typename M>
KeyedElement SetElement(Self<M> m, NativeArg key, float value)
{
    const int element = MatrixElementOfKey(key, MatrixTraits<M>::kSize);
    if (element < 0)
        return {};
    m->m[element] = value;
    return {true, m->m[element]};
}

template <typename M>
M Multiply(Self<M> m, const M& other)
{
    M product;
    M::Multiply(product, *m, other);
    return product;
}

// Rows read and write storage columns, columns storage rows.
template <typename M>
nVector GetRow(Self<M> m, LineIndex<M> i)
{
    return ComputedVector(m->GetColumn(i.value));
}

template <typename M>
nVector GetColumn(Self<M> m, LineIndex<M> i)
{
    return ComputedVector(m->GetRow(i.value));
}

template <typename M>
void SetRow(Self<M> m, LineIndex<M> i, const nVector& v)
{
    MatrixTraits<M>::SetColumn(*m, i.value, v);
}

template <typename M>
void SetColumn(Self<M> m, LineIndex<M> i, const nVector& v)
{
    MatrixTraits<M>::SetRow(*m, i.value, v);
}

} // namespace matrix_methods
