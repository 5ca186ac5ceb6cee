#include "script/api/ServiceNatives.h"

#include <cstring>

#include "core/Clock.h"
#include "core/MD5.h"
#include "core/SHA1.h"
#include "core/nString.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/base/ObjectType.h"

namespace {

// The next update measures from now and the smoothing starts afresh; the
// total, scale, pause state and fixed step stay.
SQInteger ClockReset(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    // Shared objects travel by their nSharedObject address.
    nSharedObject* clock = nullptr;
    if (!ctx.Ref(1, objectTypeClock, clock))
        return ctx.Fail();
    static_cast<Bv::Clock*>(clock)->Reset();
    return ctx.ReturnNone();
}

// The mixer keeps no duration for its samples: the answer is always -1
// once the reference is checked.
SQInteger SoundGetDuration(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    void* sound = nullptr;
    if (!ctx.Ref(1, objectTypeSound, sound))
        return ctx.Fail();
    return ctx.ReturnInt(-1);
}

// Digests cover the text up to its first zero byte.
SQInteger MD5(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    const char* text = nullptr;
    if (!ctx.String(1, text))
        return ctx.Fail();
    char hex[33];
    MD5HexOfText(text, hex);
    return ctx.ReturnString(hex);
}

SQInteger SHA1(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    const char* text = nullptr;
    if (!ctx.String(1, text))
        return ctx.Fail();
    const nString hex = SHA1HexOfString(nString(text));
    return ctx.ReturnString(hex.GetText());
}

const NativeFunctionRow kClock[] = {
    {"ClockReset", ".x", ClockReset},
};
const NativeFunctionRow kSound[] = {
    {"SoundGetDuration", ".x", SoundGetDuration},
};
const NativeFunctionRow kDigests[] = {
    {"MD5", ".s", MD5},
    {"SHA1", ".s", SHA1},
};

} // namespace

void MD5HexOfText(const char* text, char hex[33])
{
    MD5Context context;
    MD5Init(&context);
    const size_t length = std::strlen(text);
    if (length > 0)
        MD5Update(&context, text, length);
    uint8_t digest[16];
    MD5Final(&context, digest);
    MD5DigestToHex(digest, hex);
}

void RegisterClockReset(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kClock);
}

void RegisterSoundDuration(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kSound);
}

void RegisterDigests(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kDigests);
}
