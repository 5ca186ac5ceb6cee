#include "script/api/ServiceNatives.h"

#include <cstring>

#include "audio/nSound.h"
#include "core/Clock.h"
#include "core/MD5.h"
#include "core/SHA1.h"
#include "core/nString.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/ApiKinds.h"

namespace {

// A digest as the lower-case hexadecimal text scripts get.
struct HexDigest
{
    nString text;
};

} // namespace

template <>
struct NativeReturnTraits<HexDigest>
{
    static SQInteger Push(NativeCallContext& ctx, const HexDigest& digest)
    {
        return ctx.ReturnString(digest.text.GetText());
    }
};

namespace {

// The next update measures from now and the smoothing starts afresh; the
// total, scale, pause state and fixed step stay.
void ClockReset(Bv::Clock& clock)
{
    clock.Reset();
}

// The mixer keeps no duration for its samples: the answer is always -1
// once the reference is checked.
int64_t SoundGetDuration(nSound&)
{
    return -1;
}

// Digests cover the text up to its first zero byte.
HexDigest MD5(const char* text)
{
    char hex[33];
    MD5HexOfText(text, hex);
    return {nString(hex)};
}

HexDigest SHA1(const char* text)
{
    return {SHA1HexOfString(nString(text))};
}

const NativeFunctionRow kClock[] = {
    Native<ClockReset>("ClockReset", ".x"),
};
const NativeFunctionRow kSound[] = {
    Native<SoundGetDuration>("SoundGetDuration", ".x"),
};
const NativeFunctionRow kDigests[] = {
    Native<MD5>("MD5", ".s"),
    Native<SHA1>("SHA1", ".s"),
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
