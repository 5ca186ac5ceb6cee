/*
 * Reads a native's arguments off the Squirrel stack and pushes its results, turning each failure
 * into a script error. Script argument n sits at stack index n+1, behind "this" at index 1. Every
 * reader first checks the argument against the parameter count taken when the context was made.
 * The scalar and reference readers write their output only on success. Each Return here pushes one
 * value and gives 1, or throws and gives the error code. The adapter's table results are built
 * here as a fresh script table.
 */
#include "script/NativeCallContext.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>

#include "script/NativeFunction.h"
#include "script/NativeTexts.h"
#include "script/SquirrelObject.h"
#include "script/nCObject.h"

bool NativeCallContext::HasArg(int arg)
{
    // Arg 0 ("this") always fails. For f(a, b) the count is 3, so arg 2 (index 3) passes and arg 3
    // (index 4) fails.
    if (arg >= 1 && Index(arg) <= m_paramCount)
        return true;
    sq_throwerror(m_vm, "wrong number of parameters");
    return false;
}

bool NativeCallContext::RefOrNull(int arg, int32_t type, void*& out)
{
    if (!HasArg(arg))
        return false;
    void* object = nullptr;
    // out is left untouched on any failure, including a rejected type.
    if (!GetNativeReference(m_vm, Index(arg), type, &object))
        return false;
    out = object;
    return true;
}

bool NativeCallContext::Ref(int arg, int32_t type, void*& out)
{
    void* object = nullptr;
    if (!RefOrNull(arg, type, object))
        return false;
    // A reference whose object is null passes RefOrNull and is rejected only here.
    if (!object)
    {
        sq_throwerror(m_vm, NativeTexts::kObjectIsNull);
        return false;
    }
    out = object;
    return true;
}

bool NativeCallContext::I64(int arg, int64_t& out)
{
    if (!HasArg(arg))
        return false;
    const SQInteger index = Index(arg);
    switch (sq_gettype(m_vm, index))
    {
    case OT_INTEGER: {
        SQInteger value = 0;
        sq_getinteger(m_vm, index, &value);
        out = value;
        return true;
    }
    // Floats go through ScriptFloatToI64 and bools give 0 or 1; strings and every other type fail.
    case OT_FLOAT: {
        SQFloat value = 0.0f;
        sq_getfloat(m_vm, index, &value);
        out = ScriptFloatToI64(value);
        return true;
    }
    case OT_BOOL: {
        SQBool value = SQFalse;
        sq_getbool(m_vm, index, &value);
        out = value ? 1 : 0;
        return true;
    }
    default:
        sq_throwerror(m_vm, "integer expected");
        return false;
    }
}

bool NativeCallContext::I32(int arg, int32_t& out)
{
    // A float is converted straight to 32 bits rather than through I64. Every other case, a
    // missing argument included, is left to I64.
    if (HasArg(arg) && sq_gettype(m_vm, Index(arg)) == OT_FLOAT)
    {
        SQFloat value = 0.0f;
        sq_getfloat(m_vm, Index(arg), &value);
        out = ScriptFloatToI32(value);
        return true;
    }
    int64_t value = 0;
    if (!I64(arg, value))
        return false;
    out = ScriptIntegerToI32(value);
    return true;
}

bool NativeCallContext::U32(int arg, uint32_t& out)
{
    // The same split as I32, with the unsigned conversions.
    if (HasArg(arg) && sq_gettype(m_vm, Index(arg)) == OT_FLOAT)
    {
        SQFloat value = 0.0f;
        sq_getfloat(m_vm, Index(arg), &value);
        out = ScriptFloatToU32(value);
        return true;
    }
    int64_t value = 0;
    if (!I64(arg, value))
        return false;
    out = ScriptIntegerToU32(value);
    return true;
}

bool NativeCallContext::Float(int arg, float& out)
{
    if (!HasArg(arg))
        return false;
    // Squirrel's own read takes an integer too, converted as float(value):
    // one call into the VM per argument, not two.
    SQFloat value = 0.0f;
    if (SQ_FAILED(sq_getfloat(m_vm, Index(arg), &value)))
    {
        sq_throwerror(m_vm, "float expected");
        return false;
    }
    out = value;
    return true;
}

bool NativeCallContext::Bool(int arg, bool& out)
{
    if (!HasArg(arg))
        return false;
    SQBool value = SQFalse;
    // sq_getbool accepts only a bool, so an integer 0 or 1 fails here, unlike in I64.
    if (SQ_FAILED(sq_getbool(m_vm, Index(arg), &value)))
    {
        sq_throwerror(m_vm, "bool expected");
        return false;
    }
    out = value != SQFalse;
    return true;
}

bool NativeCallContext::String(int arg, const char*& out)
{
    if (!HasArg(arg))
        return false;
    const SQChar* text = nullptr;
    // The pointer is the script string's own text, not a copy.
    if (SQ_FAILED(sq_getstring(m_vm, Index(arg), &text)))
    {
        sq_throwerror(m_vm, "string expected");
        return false;
    }
    out = text;
    return true;
}

bool NativeCallContext::Vector(int arg, nVector& out)
{
    if (!HasArg(arg))
        return false;
    // Any rejected value gets the one error kInvalidInstanceType.
    if (GetVectorArg(m_vm, Index(arg), out))
        return true;
    sq_throwerror(m_vm, NativeTexts::kInvalidInstanceType);
    return false;
}

bool NativeCallContext::UV(int arg, tVector2<float>& out)
{
    if (!HasArg(arg))
        return false;
    if (GetUVArg(m_vm, Index(arg), out))
        return true;
    sq_throwerror(m_vm, NativeTexts::kInvalidInstanceType);
    return false;
}

bool NativeCallContext::Rect(int arg, nScriptRect& out)
{
    // Sets no error of its own; whatever GetRectArg leaves stands.
    return HasArg(arg) && GetRectArg(m_vm, Index(arg), out);
}

SQInteger NativeCallContext::ReturnI32(int32_t value)
{
    sq_pushinteger(m_vm, SQInteger(value));
    return 1;
}

SQInteger NativeCallContext::ReturnU32(uint32_t value)
{
    sq_pushinteger(m_vm, SQInteger(value));
    return 1;
}

SQInteger NativeCallContext::ReturnInt(int64_t value)
{
    sq_pushinteger(m_vm, value);
    return 1;
}

SQInteger NativeCallContext::ReturnBool(bool value)
{
    sq_pushbool(m_vm, value ? SQTrue : SQFalse);
    return 1;
}

SQInteger NativeCallContext::ReturnFloat(float value)
{
    sq_pushfloat(m_vm, value);
    return 1;
}

SQInteger NativeCallContext::ReturnString(const char* text)
{
    // A null text returns script null rather than an empty string.
    if (text)
        sq_pushstring(m_vm, text, -1);
    else
        sq_pushnull(m_vm);
    return 1;
}

SQInteger NativeCallContext::ReturnVector(const nVector& value)
{
    return PushVector(m_vm, value) ? 1 : ThrowError(NativeTexts::kFailedVector);
}

SQInteger NativeCallContext::ReturnUV(const tVector2<float>& value)
{
    return PushUV(m_vm, value) ? 1 : ThrowError("Failed to create UV instance.");
}

SQInteger NativeCallContext::ReturnMinMax(const nMinMax& value)
{
    return PushMinMax(m_vm, value) ? 1 : ThrowError("Failed to create MinMax instance.");
}

SQInteger NativeCallContext::ReturnRect(const nScriptRect& value)
{
    return PushRect(m_vm, value) ? 1 : ThrowError("Failed to create Rect instance.");
}

SQInteger NativeCallContext::ReturnObject(const SquirrelObject& value)
{
    sq_pushobject(m_vm, value.GetObject());
    return 1;
}

SQInteger NativeCallContext::ReturnRef(void* stand, int32_t type, bool managed)
{
    return PushNativeReference(m_vm, stand, type, managed) ? 1 : ThrowError(NativeTexts::kCouldNotAllocateReference);
}

SQInteger NativeCallContext::ThrowError(const char* text)
{
    // A null text becomes an empty message.
    return sq_throwerror(m_vm, text ? text : "");
}

SQInteger NativeCallContext::ThrowErrorF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first pass only measures, and it consumes a copy because a va_list cannot be reused
    // after vsnprintf reads it; e.g. "bad %d" with 7 gives length 5.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length or zero leaves the message empty.
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return sq_throwerror(m_vm, text.c_str());
}

namespace {

// Pushes one slot's value; false, nothing pushed, when it cannot be made.
bool PushTableValue(HSQUIRRELVM vm, const NativeTable::Value& value)
{
    // Bool, float and string slots always push; vector and reference slots give their helper's
    // result; any other alternative pushes null.
    return std::visit(
        [vm](const auto& v) -> bool {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>)
                sq_pushbool(vm, v ? SQTrue : SQFalse);
            else if constexpr (std::is_same_v<V, float>)
                sq_pushfloat(vm, SQFloat(v));
            else if constexpr (std::is_same_v<V, std::string>)
                sq_pushstring(vm, v.c_str(), -1);
            else if constexpr (std::is_same_v<V, nVector>)
                return PushVector(vm, v);
            else if constexpr (std::is_same_v<V, NativeTable::Reference>)
                return PushNativeReference(vm, v.stand, v.type, false);
            else
                sq_pushnull(vm);
            return true;
        },
        value);
}

} // namespace

SQInteger native_detail::ReferencePush::Table(NativeCallContext& ctx, const NativeTable& table)
{
    HSQUIRRELVM vm = ctx.GetVM();
    const SQInteger top = sq_gettop(vm);
    // Each slot pushes key then value, and sq_newslot stores them in the new table at -3; an empty
    // NativeTable gives an empty script table.
    sq_newtable(vm);
    for (const NativeTable::Slot& slot : table)
    {
        sq_pushstring(vm, slot.key, -1);
        if (!PushTableValue(vm, slot.value) || SQ_FAILED(sq_newslot(vm, -3, SQFalse)))
        {
            // Resetting to the saved top removes the half-built table and any key left, before the
            // error is thrown.
            sq_settop(vm, top);
            return ctx.ThrowError(NativeTexts::kCouldNotAllocateReference);
        }
    }
    // The finished table stays on the stack as the one result.
    return 1;
}
