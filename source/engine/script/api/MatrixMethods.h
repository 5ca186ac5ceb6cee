#pragma once
// The methods "Matrix3" and "Matrix4" share, over a traits type per matrix
// (MatrixTraits<nMatrix3>, MatrixTraits<nMatrix4>): element access by
// name, products, and rows and columns as the scripts number them, where
// script row i is storage column i.

#include <squirrel.h>

#include "core/nVector.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/SquirrelObject.h"
#include "script/api/ValueClassArgs.h"
#include "script/api/VectorClass.h"

template <typename M>
struct MatrixTraits;

template <typename M>
struct MatrixMethods
{
    using Traits = MatrixTraits<M>;

    static bool This(HSQUIRRELVM vm, M*& out) { return GetThis(vm, Traits::Class(), out); }

    // A new instance holding a copy, left on the stack.
    static bool PushCopy(HSQUIRRELVM vm, const M& m)
    {
        M* payload = Traits::NewPayload(m);
        if (!payload)
            return false;
        if (PushNativeInstance(vm, Traits::Class().name, payload, Traits::ReleaseHook))
            return true;
        Traits::ReleaseHook(payload, 0);
        return false;
    }

    static SquirrelObject MakeObject(HSQUIRRELVM vm, const M& m)
    {
        SquirrelObject object(vm);
        if (PushCopy(vm, m))
        {
            object.TakeStackValue(-1);
            sq_pop(vm, 1);
        }
        return object;
    }

    static SQInteger Return(NativeCallContext& ctx, const M& m)
    {
        return PushCopy(ctx.GetVM(), m) ? 1 : ctx.ThrowError(Traits::kCreateFailed);
    }

    static SQInteger ReturnVector(NativeCallContext& ctx, nVector v)
    {
        v.w = 1.0f;
        return ctx.ReturnVector(v);
    }

    // A row or column index: an integer keeps its low 32 bits, then only
    // 0 to size - 1 address the matrix.
    static bool Index(NativeCallContext& ctx, int& out)
    {
        int32_t index = -1;
        if (!ctx.I32(1, index))
            return false;
        if (index < 0 || index >= Traits::kSize)
        {
            ctx.ThrowError("Index out of range.");
            return false;
        }
        out = int(index);
        return true;
    }

    static SQInteger Typeof(HSQUIRRELVM vm)
    {
        sq_pushstring(vm, Traits::Class().name, -1);
        return 1;
    }

    static SQInteger Get(HSQUIRRELVM vm)
    {
        M* m = nullptr;
        if (!This(vm, m))
            return SQ_ERROR;
        const int element = MatrixElementOfKey(vm, 2, Traits::kSize);
        if (element < 0)
            return FailMissingKey(vm);
        sq_pushfloat(vm, m->m[element]);
        return 1;
    }

    static SQInteger Set(HSQUIRRELVM vm)
    {
        M* m = nullptr;
        if (!This(vm, m))
            return SQ_ERROR;
        const int element = MatrixElementOfKey(vm, 2, Traits::kSize);
        if (element < 0)
            return FailMissingKey(vm);
        m->m[element] = NumberAt(vm, 3);
        sq_pushfloat(vm, m->m[element]);
        return 1;
    }

    static SQInteger Multiply(HSQUIRRELVM vm)
    {
        NativeCallContext ctx(vm);
        M* m = nullptr;
        if (!This(vm, m))
            return SQ_ERROR;
        const M* other = InstancePayloadAs<M>(vm, 2, Traits::Class());
        if (!other)
            return ctx.ThrowError("Invalid instance type");
        M product;
        M::Multiply(product, *m, *other);
        return Return(ctx, product);
    }

    // Rows read and write storage columns, columns storage rows.
    template <bool Row>
    static SQInteger GetLine(HSQUIRRELVM vm)
    {
        NativeCallContext ctx(vm);
        M* m = nullptr;
        int i = 0;
        if (!This(vm, m) || !Index(ctx, i))
            return SQ_ERROR;
        return ReturnVector(ctx, Row ? m->GetColumn(i) : m->GetRow(i));
    }

    template <bool Row>
    static SQInteger SetLine(HSQUIRRELVM vm)
    {
        NativeCallContext ctx(vm);
        M* m = nullptr;
        int i = 0;
        if (!This(vm, m) || !Index(ctx, i))
            return SQ_ERROR;
        const nVector* v = VectorPayloadAt(vm, 3);
        if (!v)
            return ctx.ThrowError("Invalid instance type");
        if (Row)
            Traits::SetColumn(*m, i, *v);
        else
            Traits::SetRow(*m, i, *v);
        return ctx.ReturnNone();
    }

    // Constructors: no argument the identity; one Vector per column; or the
    // elements column by column. Numbers that are not numbers read as 0.
    static SQInteger Constructor(HSQUIRRELVM vm)
    {
        const SQInteger params = sq_gettop(vm);
        M value;
        if (params == 1 + Traits::kSize)
        {
            for (int j = 0; j < Traits::kSize; ++j)
            {
                if (!IsInstanceOf(vm, 2 + j, g_vectorScriptClass))
                    return sq_throwerror(vm, "Invalid instance type");
                const nVector* column = VectorPayloadAt(vm, 2 + j);
                if (!column)
                    return sq_throwerror(vm, Traits::kInvalidParameters);
                Traits::SetConstructorColumn(value, j, *column);
            }
        }
        else if (params == 1 + Traits::kSize * Traits::kSize)
        {
            for (int j = 0; j < Traits::kSize; ++j)
            {
                for (int i = 0; i < Traits::kSize; ++i)
                    value.m[i * Traits::kSize + j] = NumberAt(vm, 2 + j * Traits::kSize + i);
            }
        }
        else if (params != 1)
            return sq_throwerror(vm, Traits::kWrongCount);
        M* payload = Traits::NewPayload(value);
        // Without memory the instance stays without a matrix: its methods
        // then report "Internal failure".
        if (!payload)
            return 0;
        return AttachPayload(vm, Traits::Class(), payload, Traits::ReleaseHook) ? 0 : SQ_ERROR;
    }
};
