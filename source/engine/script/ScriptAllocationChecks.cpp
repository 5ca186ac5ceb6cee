#include "script/ScriptAllocationChecks.h"

#include <cinttypes>
#include <cstdio>

#include "script/ScriptMemory.h"
#include "script/nSquirrelVM.h"

namespace {

// What one element of an array costs the runtime (a tagged value).
constexpr uint64_t kArrayElementBytes = 16;

// The script's size at index, checked; false with the error raised.
bool ReadSize(HSQUIRRELVM vm, SQInteger index, uint64_t elementBytes, const char* what)
{
    const int32_t account = nSquirrelVM::MemoryAccountOf(vm);
    const uint64_t ceiling = ScriptMemory::GetCeiling(account);
    double wanted = 0.0;
    SQInteger size = 0;
    if (sq_gettype(vm, index) == OT_FLOAT)
    {
        SQFloat value = 0;
        sq_getfloat(vm, index, &value);
        wanted = double(value);
        size = wanted >= 0.0 && wanted < double(INT64_MAX) ? SQInteger(wanted) : -1;
    }
    else if (SQ_SUCCEEDED(sq_getinteger(vm, index, &size)))
        wanted = double(size);
    char message[160];
    if (!(wanted >= 0.0))
        std::snprintf(message, sizeof message, "%s: size %.0f is negative", what, wanted);
    else if (uint64_t(size) > ceiling / elementBytes || !ScriptMemory::Fits(account, uint64_t(size) * elementBytes))
        std::snprintf(message, sizeof message, "%s: size %.0f passes the script memory ceiling (%" PRIu64 " bytes)",
                      what, wanted, ceiling);
    else
        return true;
    sq_throwerror(vm, message);
    return false;
}

// Calls the standard native kept as this closure's free variable (on top)
// with the same arguments; its result, if any, is returned.
SQInteger CallStandard(HSQUIRRELVM vm, bool keepResult)
{
    const SQInteger args = sq_gettop(vm) - 1;
    sq_push(vm, -1);
    for (SQInteger i = 1; i <= args; ++i)
        sq_push(vm, i);
    if (SQ_FAILED(sq_call(vm, args, keepResult ? SQTrue : SQFalse, SQFalse)))
        return SQ_ERROR;
    return keepResult ? 1 : 0;
}

SQInteger CheckedArray(HSQUIRRELVM vm)
{
    return ReadSize(vm, 2, kArrayElementBytes, "array") ? CallStandard(vm, true) : SQ_ERROR;
}

SQInteger CheckedArrayResize(HSQUIRRELVM vm)
{
    return ReadSize(vm, 2, kArrayElementBytes, "resize") ? CallStandard(vm, false) : SQ_ERROR;
}

SQInteger CheckedBlob(HSQUIRRELVM vm)
{
    if (sq_gettop(vm) > 2 && !ReadSize(vm, 2, 1, "blob"))
        return SQ_ERROR;
    return CallStandard(vm, false);
}

SQInteger CheckedBlobResize(HSQUIRRELVM vm)
{
    return ReadSize(vm, 2, 1, "resize") ? CallStandard(vm, false) : SQ_ERROR;
}

// Replaces the slot name of the container on top with the checked native,
// the standard one as its free variable and its argument checks kept.
void Replace(HSQUIRRELVM vm, const char* name, SQFUNCTION checked, SQInteger params, const char* typemask)
{
    sq_pushstring(vm, name, -1);
    if (SQ_FAILED(sq_rawget(vm, -2)))
        return;
    sq_newclosure(vm, checked, 1);
    sq_setnativeclosurename(vm, -1, name);
    sq_setparamscheck(vm, params, typemask);
    sq_pushstring(vm, name, -1);
    sq_push(vm, -2);
    sq_rawset(vm, -4);
    sq_pop(vm, 1);
}

} // namespace

void RegisterAllocationChecks(HSQUIRRELVM vm)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    Replace(vm, "array", CheckedArray, -2, ".n");
    sq_pushstring(vm, "blob", -1);
    if (SQ_SUCCEEDED(sq_rawget(vm, -2)) && sq_gettype(vm, -1) == OT_CLASS)
    {
        Replace(vm, "constructor", CheckedBlob, -1, "xn");
        Replace(vm, "resize", CheckedBlobResize, 2, "xn");
    }
    sq_settop(vm, top);
    if (SQ_SUCCEEDED(sq_getdefaultdelegate(vm, OT_ARRAY)))
        Replace(vm, "resize", CheckedArrayResize, -2, "an");
    sq_settop(vm, top);
}
