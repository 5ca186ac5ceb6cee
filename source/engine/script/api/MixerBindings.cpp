/*
 * Script natives that drive the mixer. Each native takes the mixer as its first argument and
 * passes the call straight to it. Channel numbers, loop modes and loop positions arrive through
 * MixerInt, which clamps them to 32 bits. Stream starts first check that the file can be read, so
 * a bad path fails at the call instead of inside the mixer thread. The two tables below list the
 * natives and constants, and RegisterMixerBindings installs both.
 */
#include "script/api/MixerBindings.h"

#include <limits>

#include "audio/nALThread.h"
#include "audio/nMixer.h"
#include "audio/nSound.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/io/FileSystem.h"
#include "script/NativeFunction.h"
#include "script/api/ApiKinds.h"
#include "script/base/ObjectType.h"

namespace {

// MixerChannelStopAll stops channels 0 through 63 one at a time; it never touches a channel at 64
// or above.
constexpr int32_t kChannelCount = 64;

// A channel, loop mode or loop position. Script integers are 64-bit: a value
// past the mixer's 32 bits saturates instead of wrapping, so 2^32 - 1 never
// turns into -1 ("any channel") and 2^32 + 5 never into channel 5; the mixer
// ignores what stays out of range.
struct MixerInt
{
    int32_t value = 0;

    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, nullptr, NativeLetters::kInteger};
    static bool Read(NativeCallContext& ctx, int arg, MixerInt& out)
    {
        int64_t value = 0;
        // A non-integer argument fails the read and leaves out untouched, so the native is not
        // called.
        if (!ctx.I64(arg, value))
            return false;
        // For example, 5000000000 becomes 2147483647 and -3000000000 becomes -2147483648.
        if (value > std::numeric_limits<int32_t>::max())
            out.value = std::numeric_limits<int32_t>::max();
        else if (value < std::numeric_limits<int32_t>::min())
            out.value = std::numeric_limits<int32_t>::min();
        else
            out.value = int32_t(value);
        return true;
    }
};

int32_t MixerChannelGetState(nMixer& mixer, MixerInt channel)
{
    return mixer.GetChannelState(channel.value);
}

void MixerChannelStop(nMixer& mixer, MixerInt channel)
{
    mixer.StopChannel(channel.value);
}

void MixerChannelPause(nMixer& mixer, MixerInt channel)
{
    mixer.PauseChannel(channel.value);
}

void MixerChannelResume(nMixer& mixer, MixerInt channel)
{
    mixer.ResumeChannel(channel.value);
}

void MixerChannelStopAll(nMixer& mixer)
{
    for (int32_t channel = 0; channel < kChannelCount; ++channel)
        mixer.StopChannel(channel);
}

void MixerSetGain(nMixer& mixer, float gain)
{
    mixer.SetGain(gain);
}

bool MixerSoundStartFast(nMixer& mixer, nSound& sound)
{
    // Channel -1 lets the mixer pick the channel.
    return mixer.StartSoundFast(-1, sound.GetSlot());
}

int32_t MixerSoundStart(nMixer& mixer, nSound& sound)
{
    // Returns the mixer's channel number or -1. MixerChannelStart treats -1 as failure.
    return mixer.StartSound(-1, sound.GetSlot());
}

// A stream whose file cannot be read (missing, a folder, an empty name) gets
// the stream's failure line here and is never posted: the mixer thread
// drops such a stream without a word, and a fast start would answer true.
bool StreamFileReads(const char* path)
{
    bool reads = false;
    // A null or empty path skips the open, so reads stays false and the error line is logged.
    if (path && *path)
    {
        // The file system the mixer reads streams through.
        Bv::IO::FileSystem* files = nALThread::GetFileSystem();
        // Falls back to the platform's file system when the mixer thread has none.
        if (!files)
            files = Bv::Platform::Get()->GetFileSystem();
        if (Bv::IO::Handle* file = files->Open(path, Bv::IO::OpenRead))
        {
            uint8_t first = 0;
            // A handle that opens but yields no first byte, such as a folder or an empty file,
            // counts as unreadable.
            reads = file->Read(&first, 1) == 1;
            // The handle is owned here and is deleted before the function returns.
            delete file;
        }
    }
    if (!reads)
        Bv::Log::Error() << "Failed to initialize decoder for OGG stream '" << (path ? path : "") << "'.\n";
    return reads;
}

bool MixerStreamStartFast(nMixer& mixer, const char* path)
{
    // The check short-circuits, so the mixer never receives a path that cannot be read.
    return StreamFileReads(path) && mixer.StartStreamFast(-1, path);
}

int32_t MixerStreamStart(nMixer& mixer, const char* path)
{
    // Gives -1 on an unreadable file, the same answer the mixer gives when a start fails.
    return StreamFileReads(path) ? mixer.StartStream(-1, path) : -1;
}

// A master gain of 0 is silence: the mixer sets no floor under it.
void MixerMute(nMixer& mixer)
{
    mixer.SetGain(0.0f);
}

void MixerUnmute(nMixer& mixer)
{
    mixer.SetGain(1.0f);
}

int32_t MixerChannelLock(nMixer& mixer)
{
    return mixer.LockChannel();
}

void MixerChannelUnlock(nMixer& mixer, MixerInt channel)
{
    mixer.UnlockChannel(channel.value);
}

void MixerChannelUnlockAll(nMixer& mixer)
{
    mixer.UnlockAllChannels();
}

bool MixerChannelStart(nMixer& mixer, MixerInt channel, nSound& sound)
{
    // Turns the mixer's channel answer into a bool: any value except -1 means the sound started.
    return mixer.StartSound(channel.value, sound.GetSlot()) != -1;
}

bool MixerChannelStartStream(nMixer& mixer, MixerInt channel, const char* path)
{
    return StreamFileReads(path) && mixer.StartStream(channel.value, path) != -1;
}

void MixerChannelSetGain(nMixer& mixer, MixerInt channel, float gain)
{
    mixer.SetChannelGain(channel.value, gain);
}

void MixerChannelSetPitch(nMixer& mixer, MixerInt channel, float pitch)
{
    mixer.SetChannelPitch(channel.value, pitch);
}

void MixerChannelSetPanning(nMixer& mixer, MixerInt channel, float panning)
{
    mixer.SetChannelPanning(channel.value, panning);
}

void MixerChannelSetLoopMode(nMixer& mixer, MixerInt channel, MixerInt mode)
{
    // The integer is cast directly to nLoopMode, to match the LoopNone and LoopRepeat constants
    // registered below.
    mixer.SetChannelLoopMode(channel.value, nLoopMode(mode.value));
}

void MixerChannelSetLoopPosition(nMixer& mixer, MixerInt channel, MixerInt position)
{
    mixer.SetChannelLoopPosition(channel.value, position.value);
}

// In each Squirrel type mask, "." is the call's environment, the first "x" is the mixer, and later
// letters are an instance (x), integer (i), number (n) or string (s).
const NativeFunctionRow kMixer[] = {
    Native<MixerChannelGetState>("MixerChannelGetState", ".xi"),
    Native<MixerChannelStop>("MixerChannelStop", ".xi"),
    Native<MixerChannelPause>("MixerChannelPause", ".xi"),
    Native<MixerChannelResume>("MixerChannelResume", ".xi"),
    Native<MixerChannelStopAll>("MixerChannelStopAll", ".x"),
    Native<MixerSetGain>("MixerSetGain", ".xn"),
    Native<MixerSoundStartFast>("MixerSoundStartFast", ".xx"),
    Native<MixerSoundStart>("MixerSoundStart", ".xx"),
    Native<MixerStreamStartFast>("MixerStreamStartFast", ".xs"),
    Native<MixerStreamStart>("MixerStreamStart", ".xs"),
    Native<MixerMute>("MixerMute", ".x"),
    Native<MixerUnmute>("MixerUnmute", ".x"),
    Native<MixerChannelLock>("MixerChannelLock", ".x"),
    Native<MixerChannelUnlock>("MixerChannelUnlock", ".xi"),
    Native<MixerChannelUnlockAll>("MixerChannelUnlockAll", ".x"),
    Native<MixerChannelStart>("MixerChannelStart", ".xix"),
    Native<MixerChannelStartStream>("MixerChannelStartStream", ".xis"),
    Native<MixerChannelSetGain>("MixerChannelSetGain", ".xin"),
    Native<MixerChannelSetPitch>("MixerChannelSetPitch", ".xin"),
    Native<MixerChannelSetPanning>("MixerChannelSetPanning", ".xin"),
    Native<MixerChannelSetLoopMode>("MixerChannelSetLoopMode", ".xii"),
    Native<MixerChannelSetLoopPosition>("MixerChannelSetLoopPosition", ".xii"),
};

// Exposes the loop-mode and channel-state values that scripts pass to or compare against the
// natives above.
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
    // Installs the natives first, then the constants.
    RegisterNatives(vm, kMixer);
    RegisterConstants(vm, kMixerConstants);
}
