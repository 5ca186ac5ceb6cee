#pragma once

#include <cstdint>

#include <squirrel.h>

#include "core/nMinMax.h"
#include "core/nSharedObject.h"
#include "core/nVector.h"
#include "core/tVector2.h"
#include "script/NativeValues.h"

class SquirrelObject;
class nMItem;

namespace native_detail {
struct ReferencePush;
}

// What a native reads and returns. Arguments are numbered from 1, the first
// one the script passed ("this" is 0). A failed read has set the script
// error and left the stack as it was, so a native reads
//     if (!ctx.Ref(1, objectTypeItem, item) || !ctx.Vector(2, v)) return ctx.Fail();
// and then does its work.
class NativeCallContext
{
public:
    explicit NativeCallContext(HSQUIRRELVM vm) : m_vm(vm), m_paramCount(sq_gettop(vm)) {}

    HSQUIRRELVM GetVM() const { return m_vm; }
    // Parameters of the call, "this" included.
    SQInteger GetParamCount() const { return m_paramCount; }
    // Script arguments ("this" excluded).
    SQInteger GetArgCount() const { return m_paramCount - 1; }

    // An engine object of the type; fails on another class, a reference
    // without a record, another type ("Native reference to ... expected")
    // and a null object ("Object is null").
    bool Ref(int arg, int32_t type, void*& out);
    // The same, a null object accepted.
    bool RefOrNull(int arg, int32_t type, void*& out);
    template <typename T>
    bool Ref(int arg, int32_t type, T*& out)
    {
        void* object = nullptr;
        if (!Ref(arg, type, object))
            return false;
        out = static_cast<T*>(object);
        return true;
    }
    template <typename T>
    bool RefOrNull(int arg, int32_t type, T*& out)
    {
        void* object = nullptr;
        if (!RefOrNull(arg, type, object))
            return false;
        out = static_cast<T*>(object);
        return true;
    }
    // A shared object of the type, by the nSharedObject address its
    // references carry (not the derived address, which may differ).
    template <typename T>
    bool Shared(int arg, int32_t type, T*& out)
    {
        nSharedObject* object = nullptr;
        if (!Ref(arg, type, object))
            return false;
        out = static_cast<T*>(object);
        return true;
    }
    // An item of the type, by the address every item reference carries.
    bool Item(int arg, int32_t type, nMItem*& out) { return Ref(arg, type, out); }
    // Integers keep their low 32 bits; floats truncate, saturating.
    bool I32(int arg, int32_t& out);
    bool U32(int arg, uint32_t& out);
    bool I64(int arg, int64_t& out);
    bool Float(int arg, float& out);
    bool Bool(int arg, bool& out);
    bool String(int arg, const char*& out);
    bool Vector(int arg, nVector& out);
    bool UV(int arg, tVector2<float>& out);
    bool Rect(int arg, nScriptRect& out);

    // Each pushes the result and gives the native's return value.
    SQInteger ReturnNone() const { return 0; }
    SQInteger ReturnI32(int32_t value);
    SQInteger ReturnU32(uint32_t value);
    SQInteger ReturnInt(int64_t value);
    SQInteger ReturnBool(bool value);
    SQInteger ReturnFloat(float value);
    SQInteger ReturnString(const char* text);
    SQInteger ReturnVector(const nVector& value);
    SQInteger ReturnMinMax(const nMinMax& value);
    SQInteger ReturnRect(const nScriptRect& value);
    SQInteger ReturnObject(const SquirrelObject& value);

    // The text becomes the script error; no length limit.
    SQInteger ThrowError(const char* text);
    SQInteger ThrowErrorF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // For a read that failed: its error stands.
    SQInteger Fail() const { return SQ_ERROR; }

    SQInteger ReturnUV(const tVector2<float>& value);

    // False, with the VM's parameter-count error set, when the call has no
    // such argument.
    bool HasArg(int arg);

private:
    // References are pushed by the adapter's results alone (NativeFunction.h),
    // which keep what they name alive until the push and know its kind.
    friend struct native_detail::ReferencePush;
    SQInteger ReturnRef(void* stand, int32_t type, bool managed);

    SQInteger Index(int arg) const { return SQInteger(arg) + 1; }

    HSQUIRRELVM m_vm;
    SQInteger m_paramCount;
};
