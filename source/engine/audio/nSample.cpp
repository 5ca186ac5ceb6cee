/*
 * Owns an nSample's PCM buffer and fills it from a file. Load reads the whole file into memory,
 * offers it to the WAV reader and, only when that reader reports the bytes are not RIFF, to the
 * Ogg reader; each reader gets the sample itself. Free drops the buffer and frame count but leaves
 * the format fields as they were.
 */
#include "audio/nSample.h"

#include <new>

#include "audio/OGGSampleReader.h"
#include "audio/WAVSampleReader.h"
#include "core/Log.h"
#include "core/nArray.h"
#include "platform/io/FileSystem.h"

nSample::~nSample()
{
    Free();
}

void nSample::Free()
{
    pcm.reset();
    frames = 0;
}

uint8_t* nSample::Allocate(const nSampleFormat& format, uint32_t count)
{
    // Freed first, so after a failure the old PCM is gone and frames is 0, while the format fields
    // already hold the new format.
    Free();
    channels = format.channels;
    sampleRate = format.sampleRate;
    bits = uint8_t(format.bits);
    // Negative channels or bits count as zero, so the size comes out 0. Example: 2 channels, 16
    // bits, 1000 frames gives 2*16*1000/8 = 4000 bytes. The product is 64-bit, so it cannot wrap
    // before the INT32_MAX check.
    const uint64_t size = uint64_t(format.channels > 0 ? format.channels : 0) * uint64_t(format.bits > 0 ? format.bits : 0) * count / 8;
    // Buffers are handed to OpenAL with an int size.
    if (size > uint64_t(INT32_MAX))
    {
        Bv::Log::Error() << "Failed to allocate raw PCM sample buffer.\n";
        return nullptr;
    }
    // A zero-byte request still allocates one byte, so null only ever means failure.
    pcm.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    if (!pcm)
    {
        Bv::Log::Error() << "Failed to allocate raw PCM sample buffer.\n";
        return nullptr;
    }
    frames = count;
    return pcm.get();
}

void nSample::Adopt(uint8_t* buffer, const nSampleFormat& format, uint32_t count)
{
    Free();
    pcm.reset(buffer);
    channels = format.channels;
    sampleRate = format.sampleRate;
    bits = uint8_t(format.bits);
    frames = count;
}

bool nSample::Load(Bv::IO::FileSystem& files, const char* path)
{
    Free();
    nArray<char> bytes;
    if (!files.LoadFile(bytes, path, false))
        return false;
    const WAVResult wav = ReadWAVSample(reinterpret_cast<const uint8_t*>(bytes.GetData()), bytes.GetCount(), path, *this);
    if (wav == WAVResult::Read)
        return true;
    // A RIFF file has said what is wrong with it; only other files may be Ogg.
    if (wav == WAVResult::Failed)
        return false;
    if (ReadOGGSample(reinterpret_cast<const uint8_t*>(bytes.GetData()), bytes.GetCount(), path, *this))
        return true;
    Bv::Log::Error() << "No sample decoder for '" << (path ? path : "") << "'!\n";
    return false;
}
