#include "audio/OGGSampleReader.h"

#include <cstring>
#include <new>

#include "audio/nOGGStream.h"
#include "audio/nSample.h"
#include "core/Log.h"

namespace {

constexpr uint64_t kOutputStep = 16384;
// PCM a file may decode to: a few bytes of packets can ask for whole frames
// of up to 255 channels each. Music stays far below a thousand bytes of PCM
// per byte of file (digital silence compresses furthest); short files get
// a floor.
constexpr uint64_t kMaxPcmPerFileByte = 4096;
constexpr uint64_t kMinPcmLimit = uint64_t(64) << 20;

// The decoded PCM, doubled as it fills so a long file is copied a few times
// rather than once per step.
class PcmCollector
{
public:
    ~PcmCollector() { delete[] data; }

    bool Append(const uint8_t* bytes, int32_t count)
    {
        const uint64_t needed = size + uint64_t(count);
        if (needed > limit)
            return false;
        if (needed > capacity)
        {
            uint64_t grown = capacity * 2 > needed ? capacity * 2 : needed;
            grown = (grown + kOutputStep - 1) / kOutputStep * kOutputStep;
            // The mixer hands buffers to the device with an int size.
            if (needed > uint64_t(INT32_MAX))
                return false;
            if (grown > uint64_t(INT32_MAX))
                grown = uint64_t(INT32_MAX);
            uint8_t* next = new (std::nothrow) uint8_t[size_t(grown)];
            if (!next)
                return false;
            if (size > 0)
                std::memcpy(next, data, size_t(size));
            delete[] data;
            data = next;
            capacity = grown;
        }
        std::memcpy(data + size, bytes, size_t(count));
        size = needed;
        return true;
    }

    uint8_t* Take()
    {
        uint8_t* taken = data;
        data = nullptr;
        return taken;
    }

    uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t capacity = 0;
    uint64_t limit = 0;
};

} // namespace

bool ReadOGGSample(const uint8_t* bytes, uint64_t size, const char* path, nSample& sample)
{
    sample.Free();
    if (!path)
        path = "";
    nOGGStream stream;
    if (!stream.OpenMemory(bytes, size, path))
        return false;
    const int32_t bufferSize = stream.GetBufferSize();
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(bufferSize > 0 ? bufferSize : 1)];
    if (!buffer)
        return false;
    PcmCollector pcm;
    pcm.limit = size * kMaxPcmPerFileByte > kMinPcmLimit ? size * kMaxPcmPerFileByte : kMinPcmLimit;
    for (;;)
    {
        const int32_t got = stream.Read(buffer);
        // The stream answers 0 only once nothing more can be decoded.
        if (got <= 0)
            break;
        if (!pcm.Append(buffer, got))
        {
            Bv::Log::Out() << "[*] Failed to append pcm chunk to sample, output will be truncated.\n";
            break;
        }
    }
    delete[] buffer;
    if (pcm.size == 0)
        return false;
    Bv::Log::Out() << "OGG '" << path << "' -> PCM data size: " << int64_t(pcm.size) << " bytes.\n";
    const nSampleFormat format{stream.channels, stream.sampleRate, 16};
    const uint32_t frames = uint32_t(pcm.size / (uint64_t(stream.channels) * 2));
    sample.Adopt(pcm.Take(), format, frames);
    return true;
}
