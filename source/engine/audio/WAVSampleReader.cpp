#include "audio/WAVSampleReader.h"

#include <cstdint>
#include <cstring>

#include "audio/nSample.h"
#include "core/Log.h"

namespace {

constexpr uint16_t kTagPCM = 1;
constexpr uint16_t kTagExtensible = 0xFFFE;
// Bytes of an extensible "fmt " up to the first two bytes of its sub-format.
constexpr uint32_t kExtensibleFormatSize = 26;

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A chunk id is four printable characters; anything else after an odd chunk
// means its writer left out the pad byte.
bool IsPlausibleId(const uint8_t* bytes, uint64_t size, uint64_t at)
{
    if (at + 4 > size)
        return false;
    for (int i = 0; i < 4; ++i)
        if (bytes[at + i] < 0x20 || bytes[at + i] > 0x7E)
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
    Bv::Log::Out() << "[!] Unsupported PCM format in sample '" << path << "'.\n";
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
    uint64_t at = 12;
    while (at + 8 <= size)
    {
        const uint8_t* id = bytes + at;
        const uint64_t chunkSize = U32(bytes + at + 4);
        const uint64_t body = at + 8;
        const uint64_t left = size - body;
        if (std::memcmp(id, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || left < 16)
            {
                Bv::Log::Out() << "[!] Mangled WAV 'format' chunk in '" << path << "'.\n";
                return WAVResult::Failed;
            }
            if (chunkSize > 16)
                Bv::Log::Out() << "[*] Unexpected WAV 'format' chunk size. Found " << int64_t(chunkSize) << ", expected 16.\n";
            const uint8_t* f = bytes + body;
            format.tag = U16(f);
            format.channels = U16(f + 2);
            format.sampleRate = U32(f + 4);
            format.bits = U16(f + 14);
            format.subFormat = 0;
            if (format.tag == kTagExtensible && chunkSize >= kExtensibleFormatSize && left >= kExtensibleFormatSize)
                format.subFormat = U16(f + 24);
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
                Bv::Log::Out() << "[!] WAV data with no format in '" << path << "'.\n";
                return WAVResult::Failed;
            }
            if (chunkSize > left)
            {
                Bv::Log::Out() << "[!] mangled WAV 'data' chunk in '" << path << "'.\n";
                return WAVResult::Failed;
            }
            // Whole frames only: a trailing partial frame is skipped.
            const uint64_t block = uint64_t(format.channels) * (format.bits / 8);
            const uint64_t frames = chunkSize / block;
            if (frames * block > uint64_t(INT32_MAX) || frames > UINT32_MAX)
            {
                Bv::Log::Out() << "[!] failed to allocate WAV data chunk for '" << path << "'.\n";
                return WAVResult::Failed;
            }
            const nSampleFormat layout{format.channels, int32_t(format.sampleRate), format.bits};
            uint8_t* pcm = sample.Allocate(layout, uint32_t(frames));
            if (!pcm)
            {
                Bv::Log::Out() << "[!] failed to allocate WAV data chunk for '" << path << "'.\n";
                return WAVResult::Failed;
            }
            std::memcpy(pcm, bytes + body, size_t(frames * block));
            hasData = true;
        }
        at = NextChunk(bytes, size, body + (chunkSize < left ? chunkSize : left), chunkSize);
    }

    if (hasFormat)
        Bv::Log::Out() << "Sample format: " << int32_t(format.sampleRate / 1000) << "KHz@" << int32_t(format.bits) << "bit, "
              << int32_t(format.channels) << " channel(s).\n";
    if (!hasData)
    {
        Bv::Log::Out() << "[!] No WAV 'data' chunk in '" << path << "'.\n";
        sample.Free();
        return WAVResult::Failed;
    }
    return WAVResult::Read;
}
