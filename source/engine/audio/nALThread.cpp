/*
 * Opens the OpenAL device, a context and 64 sources, and runs the mixer commands that Execute
 * receives on this worker. Channel numbers index the sources array. Whether a channel is free
 * depends on three things kept here: its reserved mark, whether a stream in the streams list uses
 * its source, and the source's OpenAL state. Every command relies on the sources OpenDevice
 * generated, and CloseDevice undoes that in order: streams, then sources, context and device.
 * UpdateStreams feeds each stream and drops those that have played out.
 */
#include "audio/nALThread.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <new>

#include "audio/nALMixerData.h"
#include "audio/nALStream.h"
#include "audio/nMixerCommand.h"
#include "audio/nOGGStream.h"
#include "audio/nSample.h"
#include "core/Log.h"

namespace {

// Atomic so that SetFileSystem and a worker's constructor on different threads do not race; each
// worker copies the pointer once, when it is constructed.
std::atomic<Bv::IO::FileSystem*> g_files{nullptr};

// The listener gain the device gets for a master gain, and back; the
// listener gain never drops below its floor, so a mute reads back 0.0125.
constexpr float kListenerScale = 0.8f;
// The inverse of kListenerScale, so GetGain undoes SetGain: a master gain of 0.5 sets the listener
// to 0.4, which reads back as 0.4 * 1.25 = 0.5.
constexpr float kGainScale = 1.25f;
constexpr float kListenerFloor = 0.01f;
// Posted by nobody; it does nothing rather than count as unknown.
constexpr int32_t kReservedCommand = 21;

// Takes a null path, printed as empty.
void LogUnsupported(const char* path)
{
    Bv::Log::Error() << "Unsupported PCM format in sample '" << (path ? path : "") << "'.\n";
}

} // namespace

void nALThread::SetFileSystem(Bv::IO::FileSystem* fileSystem)
{
    g_files.store(fileSystem);
}

Bv::IO::FileSystem* nALThread::GetFileSystem()
{
    return g_files.load();
}

// Later calls to SetFileSystem do not change the file system of a worker that already exists.
nALThread::nALThread() : nMixerWorker("OpenAL Worker"), files(g_files.load()) {}

void nALThread::DeviceCloser::operator()(ALCdevice* openDevice) const
{
    alcCloseDevice(openDevice);
}

void nALThread::ContextDestroyer::operator()(ALCcontext* openContext) const
{
    alcDestroyContext(openContext);
}

nALThread::~nALThread()
{
    Join();
}

bool nALThread::OpenDevice()
{
    // A null name asks for the default device; the named software device is only the fallback.
    device.reset(alcOpenDevice(nullptr));
    if (!device)
        device.reset(alcOpenDevice("Generic Software"));
    if (!device)
    {
        Bv::Log::Error() << "OpenAL intialization failed.\n";
        return false;
    }
    const char* name = alcGetString(device.get(), ALC_DEVICE_SPECIFIER);
    Bv::Log::Headline() << "OpenAL ready on device '" << (name ? name : "") << "'.\n";
    context.reset(alcCreateContext(device.get(), nullptr));
    if (!context || alcMakeContextCurrent(context.get()) != ALC_TRUE)
    {
        Bv::Log::Error() << "OpenAL intialization failed.\n";
        // CloseDevice tolerates a null context, and hasSources is still false, so no sources are
        // deleted.
        CloseDevice();
        return false;
    }
    // The master gain starts at 1, so reading it back before any set agrees.
    alListenerf(AL_GAIN, kListenerScale);
    hasEAX = alIsExtensionPresent("EAX2.0") == AL_TRUE;
    if (hasEAX)
        Bv::Log::Out() << "Audio device supports EAX2.0.\n";
    // Cleared so that a reopened device starts with no channel locked.
    for (uint8_t& mark : reserved)
        mark = 0;
    // Clears any older error, so the check below sees only the error from generating the sources.
    alGetError();
    alGenSources(kChannelCount, sources);
    if (alGetError() != AL_NO_ERROR)
    {
        Bv::Log::Error() << "OpenAL intialization failed.\n";
        CloseDevice();
        return false;
    }
    hasSources = true;
    return true;
}

void nALThread::CloseDevice()
{
    Bv::Log::Out() << "AlThread::Close()\n";
    // Cleared first, while the context is still current, because each stream's destructor stops
    // its source and deletes its buffers through OpenAL.
    streams.clear();
    if (context)
    {
        if (hasSources)
            alDeleteSources(kChannelCount, sources);
        hasSources = false;
        // Not current any more before it goes, and gone before the device.
        alcMakeContextCurrent(nullptr);
        context.reset();
    }
    device.reset();
    hasEAX = false;
}

void nALThread::UpdateStreams()
{
    // An index loop, because erasing shifts the later streams down. A stream stays until Update
    // returns false and every buffer it queued has been unqueued, so an ended stream plays out
    // what it queued before it is removed.
    for (size_t i = 0; i < streams.size();)
    {
        nALStream& stream = *streams[i];
        if (!stream.Update() && stream.IsDone())
            streams.erase(streams.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

nALStream* nALThread::FindStream(int32_t channel)
{
    for (const std::unique_ptr<nALStream>& stream : streams)
        if (stream->GetSource() == sources[channel])
            return stream.get();
    return nullptr;
}

// A paused or playing source counts as busy; only the initial and stopped states are free.
bool nALThread::IsFree(int32_t channel)
{
    // A stream's source that ran dry reads stopped but is still the stream's.
    if (reserved[channel] || FindStream(channel))
        return false;
    ALint state = 0;
    alGetSourcei(sources[channel], AL_SOURCE_STATE, &state);
    return state == AL_INITIAL || state == AL_STOPPED;
}

// Restores pitch, gain and looping so that a new start does not inherit them from the channel's
// last use.
void nALThread::ResetSource(int32_t channel)
{
    const ALuint source = sources[channel];
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcei(source, AL_LOOPING, AL_FALSE);
}

int32_t nALThread::FindFreeChannel()
{
    for (int32_t channel = 0; channel < kChannelCount; ++channel)
        if (IsFree(channel))
        {
            ResetSource(channel);
            return channel;
        }
    return -1;
}

int32_t nALThread::TakeChannel()
{
    const int32_t free = FindFreeChannel();
    if (free >= 0)
        return free;
    // Steals the lowest unlocked channel even when it is playing; a stream on it is destroyed by
    // StopChannel.
    for (int32_t channel = 0; channel < kChannelCount; ++channel)
        if (!reserved[channel])
        {
            StopChannel(channel);
            ResetSource(channel);
            return channel;
        }
    return -1;
}

void nALThread::StopChannel(int32_t channel)
{
    const ALuint source = sources[channel];
    for (size_t i = 0; i < streams.size();)
    {
        // Erasing destroys the stream, whose destructor stops the source and detaches its buffers.
        if (streams[i]->GetSource() == source)
            streams.erase(streams.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    alSourceStop(source);
}

// Null only when no file system is set, the sample fails to load or the allocation fails. Any
// other failure still returns data with buffer 0; for example, a 24-bit sample matches no format,
// is logged, and its buffer is deleted.
nALMixerData* nALThread::UploadSample(const char* path)
{
    nSample sample;
    if (!files || !sample.Load(*files, path))
        return nullptr;
    nALMixerData* data = new (std::nothrow) nALMixerData();
    if (!data)
        return nullptr;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
    {
        Bv::Log::Error() << "Failed to generate sound buffer.\n";
        return data;
    }
    ALenum format = 0;
    if (sample.channels == 1 && sample.bits == 8)
        format = AL_FORMAT_MONO8;
    else if (sample.channels == 1 && sample.bits == 16)
        format = AL_FORMAT_MONO16;
    else if (sample.channels == 2 && sample.bits == 8)
        format = AL_FORMAT_STEREO8;
    else if (sample.channels == 2 && sample.bits == 16)
        format = AL_FORMAT_STEREO16;
    if (format == 0)
    {
        LogUnsupported(path);
        alDeleteBuffers(1, &buffer);
        return data;
    }
    const ALsizei size = ALsizei(sample.GetByteSize());
    alBufferData(buffer, format, sample.pcm.get(), size, sample.sampleRate);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &buffer);
        return data;
    }
    data->buffer = buffer;
    data->size = size;
    return data;
}

void nALThread::FreeSound(nMixerCommand& command)
{
    // Answers 1 whatever happens, even with no data or with buffer 0.
    nALMixerData* data = static_cast<nALMixerData*>(command.data.Get());
    if (data && data->buffer != 0)
    {
        // OpenAL refuses to delete a buffer a source still holds: stop and
        // detach every source playing it first.
        for (int32_t channel = 0; channel < kChannelCount; ++channel)
        {
            ALint attached = 0;
            alGetSourcei(sources[channel], AL_BUFFER, &attached);
            // Sources held by a stream are skipped; the buffers queued on them belong to the
            // stream.
            if (ALuint(attached) == data->buffer && !FindStream(channel))
            {
                alSourceStop(sources[channel]);
                alSourcei(sources[channel], AL_BUFFER, 0);
            }
        }
        alDeleteBuffers(1, &data->buffer);
        data->buffer = 0;
        data->size = 0;
    }
    command.AnswerInt(1);
}

void nALThread::StartSound(nMixerCommand& command)
{
    // No answer is given when there is no uploaded buffer or no channel can be had.
    const nALMixerData* data = static_cast<const nALMixerData*>(command.data.Get());
    if (!data || data->buffer == 0)
        return;
    const int32_t channel = command.channel == -1 ? TakeChannel() : command.channel;
    if (!IsChannel(channel))
        return;
    // Setting a buffer on a busy source fails: stop it (and any stream on
    // it) as a stop command does.
    StopChannel(channel);
    Bv::Log::Out() << "[V] AL start on channel " << channel << "\n";
    alSourcei(sources[channel], AL_BUFFER, ALint(data->buffer));
    alSourcePlay(sources[channel]);
    command.AnswerInt(channel);
}

void nALThread::StartStream(nMixerCommand& command)
{
    nOGGStream* decoder = new (std::nothrow) nOGGStream();
    if (!decoder)
        return;
    if (!files || !decoder->Open(*files, command.path.GetText()))
    {
        delete decoder;
        return;
    }
    // The device takes at most two channels.
    if (decoder->channels > 2)
    {
        LogUnsupported(command.path.GetText());
        delete decoder;
        return;
    }
    // With -1, TakeChannel has just reset the source, so the looping flag read below is false and
    // the stream does not loop; only an explicit channel carries a loop mode set earlier.
    const int32_t channel = command.channel == -1 ? TakeChannel() : command.channel;
    if (!IsChannel(channel))
    {
        delete decoder;
        return;
    }
    // The loop flag a start keeps is the one set on the channel beforehand.
    ALint looping = 0;
    alGetSourcei(sources[channel], AL_LOOPING, &looping);
    StopChannel(channel);
    // StopChannel only stops the source; the static buffer is detached here so that buffers can be
    // queued on the source.
    alSourcei(sources[channel], AL_BUFFER, 0);
    alSourcei(sources[channel], AL_LOOPING, looping);
    Bv::Log::Out() << "[V] AL stream on channel " << channel << "\n";
    std::unique_ptr<nALStream> stream(new (std::nothrow) nALStream(sources[channel], decoder));
    if (!stream)
    {
        // The stream was never built, so the decoder is not owned yet and is freed here.
        delete decoder;
        return;
    }
    // On failure the stream goes out of scope, and its destructor stops the source and deletes the
    // decoder and any buffers it generated.
    if (!stream->Setup())
        return;
    streams.push_back(std::move(stream));
    command.AnswerInt(channel);
}

void nALThread::LoadSound(nMixerCommand& command)
{
    // The caller has its slot at once; the sample fills it later.
    nMixerDataSlot* slot = new (std::nothrow) nMixerDataSlot();
    // The sample is loaded only when there is both a slot and a reply to pass it back through.
    const bool handedOver = slot && command.reply;
    command.AnswerSlot(slot);
    if (!handedOver)
        return;
    slot->Fill(UploadSample(command.path.GetText()));
}

void nALThread::Execute(nMixerCommand& command)
{
    switch (command.id)
    {
    case nMixerCommandId::LoadSound:
        LoadSound(command);
        return;
    case nMixerCommandId::FreeSound:
        FreeSound(command);
        return;
    case nMixerCommandId::StartSound:
        StartSound(command);
        return;
    case nMixerCommandId::StartStream:
        StartStream(command);
        return;
    case nMixerCommandId::LockChannel:
    {
        // Locks the lowest free channel, whose source FindFreeChannel has also reset; the answer
        // is -1 when none is free.
        const int32_t free = FindFreeChannel();
        if (free >= 0)
            reserved[free] = 1;
        command.AnswerInt(free);
        return;
    }
    case nMixerCommandId::Close:
        return;
    case nMixerCommandId::SetGain:
    {
        const float gain = command.floatValue * kListenerScale;
        alListenerf(AL_GAIN, gain > kListenerFloor ? gain : kListenerFloor);
        return;
    }
    case nMixerCommandId::GetGain:
    {
        ALfloat gain = 0.0f;
        alGetListenerf(AL_GAIN, &gain);
        command.AnswerFloat(gain * kGainScale);
        return;
    }
    default:
        break;
    }
    // Channel commands are tried here; a command that is neither known nor kReservedCommand gets a
    // warning.
    if (!ExecuteOnChannel(command) && int32_t(command.id) != kReservedCommand)
        Bv::Log::Warning() << "Unknown mixer command " << int32_t(command.id) << ".\n";
}

bool nALThread::ExecuteOnChannel(nMixerCommand& command)
{
    switch (command.id)
    {
    case nMixerCommandId::GetChannelState:
    case nMixerCommandId::PauseChannel:
    case nMixerCommandId::StopChannel:
    case nMixerCommandId::ResumeChannel:
    case nMixerCommandId::UnlockChannel:
    case nMixerCommandId::SetChannelGain:
    case nMixerCommandId::SetChannelPitch:
    case nMixerCommandId::SetChannelPanning:
    case nMixerCommandId::SetChannelLoopMode:
    case nMixerCommandId::GetChannelGain:
    case nMixerCommandId::GetChannelPitch:
    case nMixerCommandId::GetChannelLoopMode:
        break;
    default:
        return false;
    }
    const int32_t channel = command.channel;
    // A channel out of range still counts as handled, so no warning is logged, but no answer is
    // given.
    if (!IsChannel(channel))
        return true;
    const ALuint source = sources[channel];
    nALStream* stream = FindStream(channel);
    switch (command.id)
    {
    case nMixerCommandId::GetChannelState:
    {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        command.AnswerInt(state);
        return true;
    }
    case nMixerCommandId::PauseChannel:
        alSourcePause(source);
        // The flag stops Update from restarting the paused source when it refills.
        if (stream)
            stream->paused = true;
        return true;
    case nMixerCommandId::StopChannel:
        StopChannel(channel);
        return true;
    case nMixerCommandId::ResumeChannel:
        // Cleared before the play, so the next Update may restart the source if it runs dry.
        if (stream)
            stream->paused = false;
        alSourcePlay(source);
        return true;
    case nMixerCommandId::UnlockChannel:
        reserved[channel] = 0;
        return true;
    case nMixerCommandId::SetChannelGain:
        alSourcef(source, AL_GAIN, command.floatValue);
        return true;
    case nMixerCommandId::SetChannelPitch:
        alSourcef(source, AL_PITCH, command.floatValue);
        return true;
    case nMixerCommandId::SetChannelPanning:
        // No effect on this device.
        return true;
    case nMixerCommandId::SetChannelLoopMode:
        // Setup keeps a stream's source from looping, and Update rewinds the decoder instead.
        // Clearing ended lets the next Update read again: the decoder at its end gives 0 bytes, so
        // it seeks to 0 and refills.
        if (stream)
        {
            stream->loop = command.intValue == 1;
            // A stream that ran out may go round again.
            if (stream->loop)
                stream->ended = false;
        }
        else
        {
            alSourcei(source, AL_LOOPING, command.intValue == 1 ? AL_TRUE : AL_FALSE);
        }
        return true;
    case nMixerCommandId::GetChannelGain:
    {
        ALfloat gain = 0.0f;
        alGetSourcef(source, AL_GAIN, &gain);
        command.AnswerFloat(gain);
        return true;
    }
    case nMixerCommandId::GetChannelPitch:
    {
        ALfloat pitch = 0.0f;
        alGetSourcef(source, AL_PITCH, &pitch);
        command.AnswerFloat(pitch);
        return true;
    }
    case nMixerCommandId::GetChannelLoopMode:
    {
        // A stream keeps its loop flag itself; its source never loops.
        ALint looping = 0;
        alGetSourcei(source, AL_LOOPING, &looping);
        command.AnswerInt(stream ? (stream->loop ? 1 : 0) : (looping == AL_TRUE ? 1 : 0));
        return true;
    }
    default:
        return true;
    }
}
