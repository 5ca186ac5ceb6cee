#include "script/api/MixerBindings.h"

#include <limits>

#include "audio/nMixer.h"
#include "audio/nSound.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/base/ObjectType.h"

namespace {

constexpr int32_t kChannelCount = 64;

// The mixer travels as a plain reference to the interface.
bool MixerArg(NativeCallContext& ctx, nMixer*& out)
{
    return ctx.Ref(1, objectTypeMixer, out);
}

// Sounds are counted references by their nSharedObject address.
bool SoundArg(NativeCallContext& ctx, int arg, nSound*& out)
{
    return ctx.Shared(arg, objectTypeSound, out);
}

// Script integers are 64-bit: a value past the mixer's 32 bits saturates
// instead of wrapping, so 2^32 - 1 never turns into -1 ("any channel") and
// 2^32 + 5 never into channel 5; the mixer ignores what stays out of range.
bool IntArg(NativeCallContext& ctx, int arg, int32_t& out)
{
    int64_t value = 0;
    if (!ctx.I64(arg, value))
        return false;
    if (value > std::numeric_limits<int32_t>::max())
        out = std::numeric_limits<int32_t>::max();
    else if (value < std::numeric_limits<int32_t>::min())
        out = std::numeric_limits<int32_t>::min();
    else
        out = int32_t(value);
    return true;
}

// Natives taking nothing after the mixer.
template <void (nMixer::*Operation)()>
SQInteger MixerCall(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    if (!MixerArg(ctx, mixer))
        return ctx.Fail();
    (mixer->*Operation)();
    return ctx.ReturnNone();
}

// Natives taking only a channel after the mixer.
template <void (nMixer::*Operation)(int32_t)>
SQInteger ChannelCall(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    int32_t channel = 0;
    if (!MixerArg(ctx, mixer) || !IntArg(ctx, 2, channel))
        return ctx.Fail();
    (mixer->*Operation)(channel);
    return ctx.ReturnNone();
}

// Natives taking a channel and a number.
template <void (nMixer::*Operation)(int32_t, float)>
SQInteger ChannelFloatCall(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    int32_t channel = 0;
    float value = 0.0f;
    if (!MixerArg(ctx, mixer) || !IntArg(ctx, 2, channel) || !ctx.Float(3, value))
        return ctx.Fail();
    (mixer->*Operation)(channel, value);
    return ctx.ReturnNone();
}

SQInteger MixerChannelGetState(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    int32_t channel = 0;
    if (!MixerArg(ctx, mixer) || !IntArg(ctx, 2, channel))
        return ctx.Fail();
    return ctx.ReturnI32(mixer->GetChannelState(channel));
}

SQInteger MixerChannelStopAll(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    if (!MixerArg(ctx, mixer))
        return ctx.Fail();
    for (int32_t channel = 0; channel < kChannelCount; ++channel)
        mixer->StopChannel(channel);
    return ctx.ReturnNone();
}

SQInteger MixerSetGain(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    float gain = 0.0f;
    if (!MixerArg(ctx, mixer) || !ctx.Float(2, gain))
        return ctx.Fail();
    mixer->SetGain(gain);
    return ctx.ReturnNone();
}

SQInteger MixerSoundStartFast(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    nSound* sound = nullptr;
    if (!MixerArg(ctx, mixer) || !SoundArg(ctx, 2, sound))
        return ctx.Fail();
    return ctx.ReturnBool(mixer->StartSoundFast(-1, sound->GetSlot()));
}

SQInteger MixerSoundStart(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    nSound* sound = nullptr;
    if (!MixerArg(ctx, mixer) || !SoundArg(ctx, 2, sound))
        return ctx.Fail();
    return ctx.ReturnI32(mixer->StartSound(-1, sound->GetSlot()));
}

SQInteger MixerStreamStartFast(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    const char* path = nullptr;
    if (!MixerArg(ctx, mixer) || !ctx.String(2, path))
        return ctx.Fail();
    return ctx.ReturnBool(mixer->StartStreamFast(-1, path));
}

SQInteger MixerStreamStart(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    const char* path = nullptr;
    if (!MixerArg(ctx, mixer) || !ctx.String(2, path))
        return ctx.Fail();
    return ctx.ReturnI32(mixer->StartStream(-1, path));
}

// "MixerMute" and "MixerUnmute": a master gain of 0 is silence, the mixer
// sets no floor under it.
// A whole-number gain: clang before 18 takes no float template argument.
template <int Gain>
SQInteger SetGainTo(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    if (!MixerArg(ctx, mixer))
        return ctx.Fail();
    mixer->SetGain(float(Gain));
    return ctx.ReturnNone();
}

SQInteger MixerChannelLock(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    if (!MixerArg(ctx, mixer))
        return ctx.Fail();
    return ctx.ReturnI32(mixer->LockChannel());
}

SQInteger MixerChannelStart(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    int32_t channel = 0;
    nSound* sound = nullptr;
    if (!MixerArg(ctx, mixer) || !IntArg(ctx, 2, channel) || !SoundArg(ctx, 3, sound))
        return ctx.Fail();
    return ctx.ReturnBool(mixer->StartSound(channel, sound->GetSlot()) != -1);
}

SQInteger MixerChannelStartStream(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    int32_t channel = 0;
    const char* path = nullptr;
    if (!MixerArg(ctx, mixer) || !IntArg(ctx, 2, channel) || !ctx.String(3, path))
        return ctx.Fail();
    return ctx.ReturnBool(mixer->StartStream(channel, path) != -1);
}

SQInteger MixerChannelSetLoopMode(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    int32_t channel = 0;
    int32_t mode = 0;
    if (!MixerArg(ctx, mixer) || !IntArg(ctx, 2, channel) || !IntArg(ctx, 3, mode))
        return ctx.Fail();
    mixer->SetChannelLoopMode(channel, nLoopMode(mode));
    return ctx.ReturnNone();
}

SQInteger MixerChannelSetLoopPosition(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMixer* mixer = nullptr;
    int32_t channel = 0;
    int32_t position = 0;
    if (!MixerArg(ctx, mixer) || !IntArg(ctx, 2, channel) || !IntArg(ctx, 3, position))
        return ctx.Fail();
    mixer->SetChannelLoopPosition(channel, position);
    return ctx.ReturnNone();
}

const NativeFunctionRow kMixer[] = {
    {"MixerChannelGetState", ".xi", MixerChannelGetState},
    {"MixerChannelStop", ".xi", ChannelCall<&nMixer::StopChannel>},
    {"MixerChannelPause", ".xi", ChannelCall<&nMixer::PauseChannel>},
    {"MixerChannelResume", ".xi", ChannelCall<&nMixer::ResumeChannel>},
    {"MixerChannelStopAll", ".x", MixerChannelStopAll},
    {"MixerSetGain", ".xn", MixerSetGain},
    {"MixerSoundStartFast", ".xx", MixerSoundStartFast},
    {"MixerSoundStart", ".xx", MixerSoundStart},
    {"MixerStreamStartFast", ".xs", MixerStreamStartFast},
    {"MixerStreamStart", ".xs", MixerStreamStart},
    {"MixerMute", ".x", SetGainTo<0>},
    {"MixerUnmute", ".x", SetGainTo<1>},
    {"MixerChannelLock", ".x", MixerChannelLock},
    {"MixerChannelUnlock", ".xi", ChannelCall<&nMixer::UnlockChannel>},
    {"MixerChannelUnlockAll", ".x", MixerCall<&nMixer::UnlockAllChannels>},
    {"MixerChannelStart", ".xix", MixerChannelStart},
    {"MixerChannelStartStream", ".xis", MixerChannelStartStream},
    {"MixerChannelSetGain", ".xin", ChannelFloatCall<&nMixer::SetChannelGain>},
    {"MixerChannelSetPitch", ".xin", ChannelFloatCall<&nMixer::SetChannelPitch>},
    {"MixerChannelSetPanning", ".xin", ChannelFloatCall<&nMixer::SetChannelPanning>},
    {"MixerChannelSetLoopMode", ".xii", MixerChannelSetLoopMode},
    {"MixerChannelSetLoopPosition", ".xii", MixerChannelSetLoopPosition},
};

const NativeConstantRow kMixerConstants[] = {
    IntegerConstant("LoopNone", nLoopNone),
    IntegerConstant("LoopRepeat", nLoopRepeat),
    IntegerConstant("ChannelStateInvalid", nChannelStateInvalid),
    IntegerConstant("ChannelStateStopped", nChannelStateStopped),
    IntegerConstant("ChannelStatePlaying", nChannelStatePlaying),
    IntegerConstant("ChannelStatePaused", nChannelStatePaused),
};

} // namespace

void RegisterMixerBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kMixer);
    RegisterConstants(vm, kMixerConstants);
}
