#include "audio/nALStream.h"

#include <AL/al.h>

#include <new>

#include "audio/nAudioStream.h"
#include "core/Log.h"

nALStream::nALStream(uint32_t source, nAudioStream* decoder) : source(source), decoder(decoder) {}

nALStream::~nALStream()
{
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    if (hasBuffers)
        alDeleteBuffers(kBufferCount, buffers);
}

bool nALStream::Setup()
{
    format = decoder->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    bufferSize = decoder->GetBufferSize();
    buffer.reset(new (std::nothrow) uint8_t[bufferSize > 0 ? size_t(bufferSize) : 1]);
    if (!buffer)
        return false;
    alGetError();
    alGenBuffers(kBufferCount, buffers);
    if (alGetError() != AL_NO_ERROR)
        return false;
    hasBuffers = true;
    freeCount = kBufferCount;
    ALint looping = 0;
    alGetSourcei(source, AL_LOOPING, &looping);
    loop = looping == AL_TRUE;
    alSourcei(source, AL_LOOPING, AL_FALSE);
    return true;
}

bool nALStream::Update()
{
    alGetError();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (processed < 0 || processed > kBufferCount || kBufferCount - freeCount < processed)
    {
        Bv::Log::Error() << "AL stream update: internal error.\n";
        ended = true;
        return false;
    }
    for (ALint i = 0; i < processed; ++i)
    {
        alSourceUnqueueBuffers(source, 1, &buffers[readIndex]);
        ++freeCount;
        readIndex = (readIndex + 1) % kBufferCount;
    }

    // A read that brings nothing ends the fill: a looping stream rewinds
    // once, and a rewind that brings nothing either ends the stream, so a
    // starved or empty decoder can never hold the worker.
    bool rewound = false;
    while (freeCount > 0 && !ended)
    {
        const int32_t bytes = decoder->Read(buffer.get());
        if (bytes > 0)
        {
            alBufferData(buffers[writeIndex], format, buffer.get(), bytes, decoder->sampleRate);
            alSourceQueueBuffers(source, 1, &buffers[writeIndex]);
            --freeCount;
            writeIndex = (writeIndex + 1) % kBufferCount;
            rewound = false;
            continue;
        }
        if (loop && !rewound && decoder->Seek(0))
        {
            rewound = true;
            continue;
        }
        ended = true;
    }

    // Buffers queued on a source that ran dry are not played until it is
    // started again, ended stream or not.
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && !paused && freeCount < kBufferCount)
        alSourcePlay(source);
    return !ended;
}
