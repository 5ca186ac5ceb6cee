/*
 * Moves maths records between engine structs and the Squirrel stack. Vector and UV travel as
 * native instances whose payloads come from per-type block pools and go back through matching
 * release hooks; readers fetch a payload only through the bare classes' type tags. MinMax and Rect
 * are script classes: they are instantiated, then filled member by member through the language's
 * set, and a Rect is read back member by member with numeric conversion. The fill helpers restore
 * the stack height they found, and a maker that fails after instantiating pops its half-built
 * instance.
 */
#include "script/NativeValues.h"

#include <cmath>
#include <limits>
#include <new>

#include "core/nBlockPool.h"
#include "core/nMath.h"
#include "script/NativeBinding.h"

namespace {

// Integers are read as integers and converted, so a large one rounds to the nearest float
// (16777217 gives 16777216); anything sq_getfloat refuses gives false and leaves out untouched.
bool ReadNumber(HSQUIRRELVM vm, SQInteger index, float& out)
{
    if (sq_gettype(vm, index) == OT_INTEGER)
    {
        SQInteger i = 0;
        sq_getinteger(vm, index, &i);
        out = float(i);
        return true;
    }
    SQFloat f = 0.0f;
    if (SQ_FAILED(sq_getfloat(vm, index, &f)))
        return false;
    out = f;
    return true;
}

// Sets a float member of the value on top through the language's own set
// (reaching "_set" of native classes); the stack is left as found.
bool SetFloatMember(HSQUIRRELVM vm, const char* key, float value)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushstring(vm, key, -1);
    sq_pushfloat(vm, value);
    // The instance sits at -3, under the key and the value; resetting the top afterwards leaves
    // the stack as found whether or not the set popped them.
    const bool set = SQ_SUCCEEDED(sq_set(vm, -3));
    sq_settop(vm, top);
    return set;
}

// Gets the named member of the instance on top and sets its x, y and z; a missing member or any
// failed set gives false, and w is never written.
bool SetCorner(HSQUIRRELVM vm, const char* member, const nVector& corner)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushstring(vm, member, -1);
    bool set = SQ_SUCCEEDED(sq_get(vm, -2));
    set = set && SetFloatMember(vm, "x", corner.x) && SetFloatMember(vm, "y", corner.y) &&
          SetFloatMember(vm, "z", corner.z);
    sq_settop(vm, top);
    return set;
}

// Without the script API the classes exist, so natives can hand values out
// and read them back, but scripts cannot build them.
const NativeMethod kNoMethods[] = {
    {nullptr, nullptr, 0, nullptr},
};

// The payload of an instance of the class, null for anything else.
SQUserPointer Payload(HSQUIRRELVM vm, SQInteger index, const NativeClassDescriptor& cls)
{
    SQUserPointer payload = nullptr;
    // The tag check makes a Vector payload unreadable as a UV and the other way round, and any
    // value that is not a tagged instance, such as a table or a number, gives null.
    if (SQ_FAILED(sq_getinstanceup(vm, index, &payload, NativeClassTag(cls))))
        return nullptr;
    return payload;
}

// Scripts make a value instance per maths call, thousands a frame (a
// Vector per turned item): their payloads come from a pool of blocks kept
// for reuse, so a frame's script takes nothing from the heap.
template <class T>
struct PayloadPool
{
    using Pool = nBlockPool<sizeof(T), 1024, (alignof(T) > alignof(void*) ? alignof(T) : alignof(void*))>;

    // Copy-constructs the value in a pool block; the result is null when the pool gives no block.
    static T* New(const T& value)
    {
        void* memory = Pool::Allocate();
        return memory ? new (memory) T(value) : nullptr;
    }
    static void Delete(T* payload)
    {
        // Accepting null lets a release hook run on an empty payload; the destructor runs before
        // the block goes back to the pool.
        if (!payload)
            return;
        payload->~T();
        Pool::Free(payload);
    }
};

} // namespace

// Both descriptors carry the empty method list, so their instances have no script methods, only
// the type tag that readers check.
const NativeClassDescriptor g_bareVectorClass = {"Vector", nullptr, kNoMethods};
const NativeClassDescriptor g_bareUVClass = {"UV", nullptr, kNoMethods};

nVector* NewVectorPayload(const nVector& value)
{
    return PayloadPool<nVector>::New(value);
}

SQInteger VectorReleaseHook(SQUserPointer payload, SQInteger)
{
    PayloadPool<nVector>::Delete(static_cast<nVector*>(payload));
    return 0;
}

tVector2<float>* NewUVPayload(const tVector2<float>& value)
{
    return PayloadPool<tVector2<float>>::New(value);
}

SQInteger UVReleaseHook(SQUserPointer payload, SQInteger)
{
    PayloadPool<tVector2<float>>::Delete(static_cast<tVector2<float>*>(payload));
    return 0;
}

int32_t ScriptIntegerToI32(SQInteger value)
{
    // Going through uint64_t makes the narrowing keep the low 32 bits: 0x1FFFFFFFF and 4294967295
    // both give -1.
    return int32_t(uint32_t(uint64_t(value)));
}

uint32_t ScriptIntegerToU32(SQInteger value)
{
    return uint32_t(uint64_t(value));
}

int32_t ScriptFloatToI32(double value)
{
    // Truncates toward zero and saturates, as the header states: -2.7 gives -2 and 1e10 gives
    // 2147483647.
    return nMath::SaturatingTruncate<int32_t>(value);
}

uint32_t ScriptFloatToU32(double value)
{
    return nMath::SaturatingTruncate<uint32_t>(value);
}

int64_t ScriptFloatToI64(double value)
{
    return nMath::SaturatingTruncate<int64_t>(value);
}

bool NewScriptVector(HSQUIRRELVM vm, float x, float y, float z, float w)
{
    // The script constructor runs first, and the four sets then overwrite whatever it gave x, y, z
    // and w.
    if (!InstantiateScriptClass(vm, "Vector", true))
        return ReportBindingError(vm, "Failed to create Vector instance.");
    if (!SetFloatMember(vm, "x", x) || !SetFloatMember(vm, "y", y) || !SetFloatMember(vm, "z", z) ||
        !SetFloatMember(vm, "w", w))
    {
        // Pops the half-built instance so that a failure leaves nothing pushed.
        sq_pop(vm, 1);
        return ReportBindingError(vm, "Failed to create Vector instance.");
    }
    return true;
}

bool PushVector(HSQUIRRELVM vm, const nVector& v)
{
    nVector* payload = NewVectorPayload(v);
    if (!payload)
        return false;
    if (PushNativeInstance(vm, "Vector", payload, VectorReleaseHook))
        return true;
    // When the push fails, the payload goes back to the pool through the same hook an instance
    // would use.
    VectorReleaseHook(payload, 0);
    return false;
}

bool PushUV(HSQUIRRELVM vm, const tVector2<float>& uv)
{
    tVector2<float>* payload = NewUVPayload(uv);
    if (!payload)
        return false;
    if (PushNativeInstance(vm, "UV", payload, UVReleaseHook))
        return true;
    UVReleaseHook(payload, 0);
    return false;
}

bool GetVectorArg(HSQUIRRELVM vm, SQInteger index, nVector& out)
{
    // Copies the payload out, so the caller's value stays valid after the instance is released.
    const nVector* payload = static_cast<const nVector*>(Payload(vm, index, g_bareVectorClass));
    if (!payload)
        return false;
    out = *payload;
    return true;
}

bool GetUVArg(HSQUIRRELVM vm, SQInteger index, tVector2<float>& out)
{
    const tVector2<float>* payload = static_cast<const tVector2<float>*>(Payload(vm, index, g_bareUVClass));
    if (!payload)
        return false;
    out = *payload;
    return true;
}

bool PushMinMax(HSQUIRRELVM vm, const nMinMax& box)
{
    if (!InstantiateScriptClass(vm, "MinMax", true))
        return ReportBindingError(vm, "Failed to create MinMax instance.");
    // Both corners are filled in place on the new instance; a failure on either one drops the
    // whole instance.
    if (!SetCorner(vm, "min", box.min) || !SetCorner(vm, "max", box.max))
    {
        sq_pop(vm, 1);
        return ReportBindingError(vm, "Failed to create MinMax instance.");
    }
    return true;
}

bool PushRect(HSQUIRRELVM vm, const nScriptRect& rect)
{
    if (!InstantiateScriptClass(vm, "Rect", false))
        return ReportBindingError(vm, "Failed to create Rect instance.");
    if (!SetFloatMember(vm, "sx", float(rect.sx)) || !SetFloatMember(vm, "sy", float(rect.sy)) ||
        !SetFloatMember(vm, "ex", float(rect.ex)) || !SetFloatMember(vm, "ey", float(rect.ey)))
    {
        sq_pop(vm, 1);
        return ReportBindingError(vm, "Failed to create Rect instance.");
    }
    return true;
}

bool GetRectArg(HSQUIRRELVM vm, SQInteger index, nScriptRect& out)
{
    static const char* const kKeys[4] = {"sx", "sy", "ex", "ey"};
    const SQInteger top = sq_gettop(vm);
    // Positions from the top move as keys are pushed: use an absolute one.
    const SQInteger at = index < 0 ? top + index + 1 : index;
    // The values are collected first and out is written only after all four members are read, so a
    // failure leaves out as it was.
    int32_t values[4];
    for (int i = 0; i < 4; ++i)
    {
        sq_pushstring(vm, kKeys[i], -1);
        float value = 0.0f;
        // On success the member takes the key's place on top and is read at -1; in either case the
        // settop below drops whatever is left.
        const bool read = SQ_SUCCEEDED(sq_get(vm, at)) && ReadNumber(vm, -1, value);
        sq_settop(vm, top);
        if (!read)
        {
            sq_throwerror(vm, "Invalid Rect");
            return false;
        }
        // Fractions truncate, so 10.9 gives 10; an integer member passes through float first, so
        // 16777217 arrives as 16777216.
        values[i] = ScriptFloatToI32(value);
    }
    out = {values[0], values[1], values[2], values[3]};
    return true;
}
