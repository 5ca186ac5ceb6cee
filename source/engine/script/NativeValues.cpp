#include "script/NativeValues.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "script/NativeBinding.h"

namespace {

constexpr const char* kVectorKeys[4] = {"x", "y", "z", "w"};
constexpr const char* kUVKeys[2] = {"u", "v"};

SQInteger ReleaseFloatBlock(SQUserPointer block, SQInteger)
{
    std::free(block);
    return 0;
}

float* NewFloatBlock(int count)
{
    return static_cast<float*>(std::calloc(size_t(count), sizeof(float)));
}

// The member index of a "x"/"y"/... or integer key, or -1.
int MemberIndex(HSQUIRRELVM vm, SQInteger index, const char* const* keys, int count)
{
    if (sq_gettype(vm, index) == OT_INTEGER)
    {
        SQInteger i = -1;
        sq_getinteger(vm, index, &i);
        return i >= 0 && i < count ? int(i) : -1;
    }
    const SQChar* key = nullptr;
    if (SQ_FAILED(sq_getstring(vm, index, &key)))
        return -1;
    for (int i = 0; i < count; ++i)
    {
        if (std::strcmp(key, keys[i]) == 0)
            return i;
    }
    return -1;
}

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

// The shared body of the two value classes, by their member count.
template <int Count>
struct FloatClass
{
    static const NativeClassDescriptor& Descriptor();
    static const char* const* Keys() { return Count == 4 ? kVectorKeys : kUVKeys; }

    static float* Block(HSQUIRRELVM vm, SQInteger index)
    {
        SQUserPointer block = nullptr;
        if (SQ_FAILED(sq_getinstanceup(vm, index, &block, const_cast<NativeClassDescriptor*>(&Descriptor()))))
            return nullptr;
        return static_cast<float*>(block);
    }

    static SQInteger Typeof(HSQUIRRELVM vm)
    {
        sq_pushstring(vm, Descriptor().name, -1);
        return 1;
    }

    static SQInteger Constructor(HSQUIRRELVM vm)
    {
        float* block = NewFloatBlock(Count);
        if (!block)
            return sq_throwerror(vm, "Out of memory");
        const SQInteger top = sq_gettop(vm);
        if (top == 2 && sq_gettype(vm, 2) == OT_INSTANCE)
        {
            const float* other = Block(vm, 2);
            if (!other)
            {
                std::free(block);
                return SQ_ERROR;
            }
            std::memcpy(block, other, sizeof(float) * Count);
        }
        else
        {
            for (SQInteger i = 2; i <= top && i - 2 < Count; ++i)
            {
                if (!ReadNumber(vm, i, block[i - 2]))
                {
                    std::free(block);
                    return sq_throwerror(vm, "Invalid argument");
                }
            }
        }
        if (SQ_FAILED(sq_setinstanceup(vm, 1, block)))
        {
            std::free(block);
            return SQ_ERROR;
        }
        sq_setreleasehook(vm, 1, ReleaseFloatBlock);
        return 0;
    }

    static SQInteger Cloned(HSQUIRRELVM vm)
    {
        const float* source = Block(vm, 2);
        float* block = source ? NewFloatBlock(Count) : nullptr;
        if (!block)
            return source ? sq_throwerror(vm, "Out of memory") : SQ_ERROR;
        std::memcpy(block, source, sizeof(float) * Count);
        sq_setinstanceup(vm, 1, block);
        sq_setreleasehook(vm, 1, ReleaseFloatBlock);
        return 0;
    }

    static SQInteger Get(HSQUIRRELVM vm)
    {
        float* block = Block(vm, 1);
        const int member = MemberIndex(vm, 2, Keys(), Count);
        if (!block || member < 0)
            return sq_throwerror(vm, "Invalid member");
        sq_pushfloat(vm, block[member]);
        return 1;
    }

    static SQInteger Set(HSQUIRRELVM vm)
    {
        float* block = Block(vm, 1);
        const int member = MemberIndex(vm, 2, Keys(), Count);
        float value = 0.0f;
        if (!block || member < 0 || !ReadNumber(vm, 3, value))
            return sq_throwerror(vm, "Invalid member");
        block[member] = value;
        sq_pushfloat(vm, value);
        return 1;
    }
};

template <>
const NativeClassDescriptor& FloatClass<4>::Descriptor()
{
    return g_vectorClass;
}

template <>
const NativeClassDescriptor& FloatClass<2>::Descriptor()
{
    return g_uvClass;
}

const NativeMethod kVectorMethods[] = {
    {"_SCypeof", FloatClass<4>::Typeof, 1, nullptr},
    {"constructor", FloatClass<4>::Constructor, -1, ".n|xnnn"},
    {"_cloned", FloatClass<4>::Cloned, 2, ".x"},
    {"_set", FloatClass<4>::Set, 3, "xs|n"},
    {"_get", FloatClass<4>::Get, 2, "xs|n"},
    {nullptr, nullptr, 0, nullptr},
};

const NativeMethod kUVMethods[] = {
    {"_SCypeof", FloatClass<2>::Typeof, 1, nullptr},
    {"constructor", FloatClass<2>::Constructor, -1, ".n|xn"},
    {"_cloned", FloatClass<2>::Cloned, 2, ".x"},
    {"_set", FloatClass<2>::Set, 3, "xs|n"},
    {"_get", FloatClass<2>::Get, 2, "xs|n"},
    {nullptr, nullptr, 0, nullptr},
};

// Sets a float member of the value on top through the language's own set
// (reaching "_set" of native classes); the stack is left as found.
bool SetFloatMember(HSQUIRRELVM vm, const char* key, float value)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushstring(vm, key, -1);
    sq_pushfloat(vm, value);
    const bool set = SQ_SUCCEEDED(sq_set(vm, -3));
    sq_settop(vm, top);
    return set;
}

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

template <typename T>
T SaturatingTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    // The maximum of a 64-bit type is not exact as a double: compare with
    // the first value past it.
    if (truncated >= std::ldexp(1.0, std::numeric_limits<T>::digits))
        return std::numeric_limits<T>::max();
    return T(truncated);
}

} // namespace

const NativeClassDescriptor g_vectorClass = {"Vector", nullptr, kVectorMethods};
const NativeClassDescriptor g_uvClass = {"UV", nullptr, kUVMethods};

int32_t ScriptIntegerToI32(SQInteger value)
{
    return int32_t(uint32_t(uint64_t(value)));
}

uint32_t ScriptIntegerToU32(SQInteger value)
{
    return uint32_t(uint64_t(value));
}

int32_t ScriptFloatToI32(double value)
{
    return SaturatingTruncate<int32_t>(value);
}

uint32_t ScriptFloatToU32(double value)
{
    return SaturatingTruncate<uint32_t>(value);
}

int64_t ScriptFloatToI64(double value)
{
    return SaturatingTruncate<int64_t>(value);
}

bool NewScriptVector(HSQUIRRELVM vm, float x, float y, float z, float w)
{
    if (!InstantiateScriptClass(vm, "Vector", true))
        return ReportBindingError(vm, "Failed to create Vector instance.");
    if (!SetFloatMember(vm, "x", x) || !SetFloatMember(vm, "y", y) || !SetFloatMember(vm, "z", z) ||
        !SetFloatMember(vm, "w", w))
    {
        sq_pop(vm, 1);
        return ReportBindingError(vm, "Failed to create Vector instance.");
    }
    return true;
}

bool PushVector(HSQUIRRELVM vm, const nVector& v)
{
    float* block = NewFloatBlock(4);
    if (!block)
        return false;
    std::memcpy(block, &v.x, sizeof(float) * 4);
    if (PushNativeInstance(vm, "Vector", block, ReleaseFloatBlock))
        return true;
    std::free(block);
    return false;
}

bool PushUV(HSQUIRRELVM vm, const tVector2<float>& uv)
{
    float* block = NewFloatBlock(2);
    if (!block)
        return false;
    block[0] = uv.u;
    block[1] = uv.v;
    if (PushNativeInstance(vm, "UV", block, ReleaseFloatBlock))
        return true;
    std::free(block);
    return false;
}

bool GetVectorArg(HSQUIRRELVM vm, SQInteger index, nVector& out)
{
    const float* block = FloatClass<4>::Block(vm, index);
    if (!block)
        return false;
    out.x = block[0];
    out.y = block[1];
    out.z = block[2];
    out.w = block[3];
    return true;
}

bool GetUVArg(HSQUIRRELVM vm, SQInteger index, tVector2<float>& out)
{
    const float* block = FloatClass<2>::Block(vm, index);
    if (!block)
        return false;
    out.u = block[0];
    out.v = block[1];
    return true;
}

bool PushMinMax(HSQUIRRELVM vm, const nMinMax& box)
{
    if (!InstantiateScriptClass(vm, "MinMax", true))
        return ReportBindingError(vm, "Failed to create MinMax instance.");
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
    int32_t values[4];
    for (int i = 0; i < 4; ++i)
    {
        sq_pushstring(vm, kKeys[i], -1);
        float value = 0.0f;
        const bool read = SQ_SUCCEEDED(sq_get(vm, at)) && ReadNumber(vm, -1, value);
        sq_settop(vm, top);
        if (!read)
        {
            sq_throwerror(vm, "Invalid Rect");
            return false;
        }
        values[i] = ScriptFloatToI32(value);
    }
    out = {values[0], values[1], values[2], values[3]};
    return true;
}
