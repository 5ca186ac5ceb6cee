#include "audio/WAVSampleReader.h"

#include <cstdint>
#include <cstring>

#include "audio/nSample.h"
#include "core/Log.h"
#include "core/nByteCursor.h"

namespace {

constexpr uint16_t kTagPCM = 1;
constexpr uint16_t kTagExtensible = 0xFFFE;
// Bytes of an extensible "fmt " up to the first two bytes of its sub-format.
constexpr uint32_t kExtensibleFormatSize = 26;

// A chunk id is four printable characters; anything else after an odd chunk
// means its writer left out the pad byte.
bool IsPlausibleId(const uint8_t* bytes, uint64_t size, uint64_t at)
{
    nByteCursor in(bytes, size);
    const uint8_t* id = nullptr;
    if (!in.Seek(at) || !in.Take(4, id))
        return false;
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E)
            return false;
    return true;
}

// Where the chunk after one ending at `end` starts. RIFF pads odd chunks to
// an even size, but some writers do not: take the pad byte unless only the
// unpadded position holds an id.
uint64_t NextChunk(const uint8_t* bytes, uint64_t size, uint64_t end, uint64_t chunkSize)
{
    if ((chunkSize & 1) == 0)
        return end;
    if (IsPlausibleId(bytes, size, end + 1) || !IsPlausibleId(bytes, size, end))
        return end + 1;
    return end;
}

struct WAVFormat
{
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bits = 0;
    uint16_t subFormat = 0;
};

bool IsIntegerPCM(const WAVFormat& format)
{
    if (format.tag == kTagPCM)
        return true;
    return format.tag == kTagExtensible && format.subFormat == kTagPCM;
}

bool IsUsableLayout(const WAVFormat& format)
{
    // Up to 32-bit containers; the rate must fit the int the mixer passes on.
    return format.channels > 0 && format.sampleRate > 0 && format.sampleRate <= uint32_t(INT32_MAX) &&
           format.bits > 0 && format.bits <= 32 && format.bits % 8 == 0;
}

void LogUnsupported(const char* path)
{
    Bv::Log::Error() << "Unsupported PCM format in sample '" << path << "'.\n";
}

} // namespace

WAVResult ReadWAVSample(const uint8_t* bytes, uint64_t size, const char* path, nSample& sample)
{
    sample.Free();
    if (!path)
        path = "";
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return WAVResult::NotWAV;

    WAVFormat format;
    bool hasFormat = false;
    bool hasData = false;
    nByteCursor in(bytes, size);
    in.Skip(12);
    while (in.Holds(8))
    {
        const uint8_t* id = nullptr;
        uint32_t declared = 0;
        in.Take(4, id);
        in.ReadU32(declared);
        const uint64_t chunkSize = declared;
        const uint64_t body = in.GetPosition();
        const uint64_t left = in.GetRemaining();
        if (std::memcmp(id, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || left < 16)
            {
                Bv::Log::Error() << "Mangled WAV 'format' chunk in '" << path << "'.\n";
                return WAVResult::Failed;
            }
            if (chunkSize > 16)
                Bv::Log::Warning() << "Unexpected WAV 'format' chunk size. Found " << int64_t(chunkSize)
                                   << ", expected 16.\n";
            // Byte rate and block align are derived, not read; an
            // extensible chunk's size, valid bits and channel mask likewise.
            nByteCursor f(bytes + body, chunkSize < left ? chunkSize : left);
            f.ReadU16(format.tag);
            f.ReadU16(format.channels);
            f.ReadU32(format.sampleRate);
            f.Skip(6);
            f.ReadU16(format.bits);
            format.subFormat = 0;
            if (format.tag == kTagExtensible && f.Holds(kExtensibleFormatSize - 16))
            {
                f.Skip(8);
                f.ReadU16(format.subFormat);
            }
            if (!IsIntegerPCM(format) || !IsUsableLayout(format))
            {
                LogUnsupported(path);
                return WAVResult::Failed;
            }
            hasFormat = true;
        }
        else if (std::memcmp(id, "data", 4) == 0)
        {
            if (!hasFormat)
            {
                Bv::Log::Error() << "WAV data with no format in '" << path << "'.\n";
                return WAVResult::Failed;
            }
            if (chunkSize > left)
            {
                Bv::Log::Error() << "mangled WAV 'data' chunk in '" << path << "'.\n";
                return WAVResult::Failed;
            }
            // Whole frames only: a trailing partial frame is skipped.
            const uint64_t block = uint64_t(format.channels) * (format.bits / 8);
            const uint64_t frames = chunkSize / block;
            if (frames * block > uint64_t(INT32_MAX) || frames > UINT32_MAX)
            {
                Bv::Log::Error() << "failed to allocate WAV data chunk for '" << path << "'.\n";
                return WAVResult::Failed;
            }
            const nSampleFormat layout{format.channels, int32_t(format.sampleRate), format.bits};
            uint8_t* pcm = sample.Allocate(layout, uint32_t(frames));
            if (!pcm)
            {
                Bv::Log::Error() << "failed to allocate WAV data chunk for '" << path << "'.\n";
                return WAVResult::Failed;
            }
            std::memcpy(pcm, bytes + body, size_t(frames * block));
            hasData = true;
        }
        in.Seek(NextChunk(bytes, size, body + (chunkSize < left ? chunkSize : left), chunkSize));
    }

    if (hasFormat)
        Bv::Log::Out() << "Sample format: " << int32_t(format.sampleRate / 1000) << "KHz@" << int32_t(format.bits) << "bit, "
              << int32_t(format.channels) << " channel(s).\n";
    if (!hasData)
    {
        Bv::Log::Error() << "No WAV 'data' chunk in '" << path << "'.\n";
        sample.Free();
        return WAVResult::Failed;
    }
    return WAVResult::Read;
}
