#include "audio/OGGSampleReader.h"

#include <cstring>
#include <new>

#include "audio/nOGGStream.h"
#include "audio/nSample.h"
#include "core/Log.h"

namespace {

// PCM a file may decode to: a few bytes of packets can ask for whole frames
// of up to 255 channels each. Music stays far below a thousand bytes of PCM
// per byte of file (digital silence compresses furthest); short files get
// a floor.
constexpr uint64_t kMaxPcmPerFileByte = 4096;
constexpr uint64_t kMinPcmLimit = uint64_t(64) << 20;
// A granule claim is trusted for the first allocation only up to this much
// PCM per byte of file (low-bitrate music stays well under it); beyond, the
// buffer grows as frames really arrive.
constexpr uint64_t kMaxPresizePerFileByte = 256;
// How far from the end the last page is looked for.
constexpr uint64_t kLastPageSearch = 65536;
constexpr uint64_t kPageHeaderSize = 27;

// The granule position of the file's last page that has one: the frames the
// whole stream decodes to, give or take a frame. -1 when none is found (a
// cut file, or no Ogg pages at the end).
int64_t LastGranule(const uint8_t* bytes, uint64_t size)
{
    if (size < kPageHeaderSize)
        return -1;
    const uint64_t floor = size > kLastPageSearch ? size - kLastPageSearch : 0;
    for (uint64_t at = size - kPageHeaderSize + 1; at-- > floor;)
    {
        const uint8_t* page = bytes + at;
        if (page[0] != 'O' || page[1] != 'g' || page[2] != 'g' || page[3] != 'S' || page[4] != 0)
            continue;
        uint64_t granule = 0;
        for (int i = 7; i >= 0; --i)
            granule = (granule << 8) | page[6 + i];
        if (int64_t(granule) >= 0)
            return int64_t(granule);
    }
    return -1;
}

// The decoded PCM, decoded straight into its final buffer: sized from the
// last page's granule so a well-formed file needs no second allocation,
// doubled as it fills otherwise.
class PcmBuffer
{
public:
    ~PcmBuffer() { delete[] data; }

    // Room for at least `frames` more frames; false past the limit or when
    // memory runs out.
    bool Reserve(uint64_t frames)
    {
        const uint64_t needed = size + frames * frameBytes;
        if (needed <= capacity)
            return true;
        // The mixer hands buffers to the device with an int size.
        const uint64_t cap = limit < uint64_t(INT32_MAX) ? limit : uint64_t(INT32_MAX);
        if (needed > cap)
            return false;
        uint64_t grown = capacity * 2 > needed ? capacity * 2 : needed;
        if (grown > cap)
            grown = cap;
        uint8_t* next = new (std::nothrow) uint8_t[size_t(grown)];
        if (!next)
            return false;
        if (size > 0)
            std::memcpy(next, data, size_t(size));
        delete[] data;
        data = next;
        capacity = grown;
        return true;
    }

    int16_t* End() { return reinterpret_cast<int16_t*>(data + size); }
    int32_t RoomFrames() const
    {
        const uint64_t room = (capacity - size) / frameBytes;
        return room > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(room);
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
    uint64_t frameBytes = 2;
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
    const uint64_t frameSize = uint64_t(stream.GetMaxFrameSize() > 0 ? stream.GetMaxFrameSize() : 1);
    PcmBuffer pcm;
    pcm.frameBytes = uint64_t(stream.channels) * 2;
    pcm.limit = size * kMaxPcmPerFileByte > kMinPcmLimit ? size * kMaxPcmPerFileByte : kMinPcmLimit;
    // A frame of slack over the granule; an implausible claim is ignored.
    const int64_t granule = LastGranule(bytes, size);
    const bool plausible = granule >= 0 && uint64_t(granule) <= size * kMaxPresizePerFileByte / pcm.frameBytes;
    if (!plausible || !pcm.Reserve(uint64_t(granule) + frameSize))
        pcm.Reserve(frameSize);
    bool truncated = false;
    for (;;)
    {
        if (uint64_t(pcm.RoomFrames()) < frameSize && !pcm.Reserve(frameSize))
        {
            // What still fits is kept; the frame that does not is lost.
            if (pcm.RoomFrames() <= 0)
            {
                truncated = !stream.IsEOF();
                break;
            }
        }
        const int32_t got = stream.ReadFrames(pcm.End(), pcm.RoomFrames());
        // The stream answers 0 only once nothing more can be decoded.
        if (got <= 0)
            break;
        pcm.size += uint64_t(got) * pcm.frameBytes;
    }
    if (truncated)
        Bv::Log::Warning() << "Failed to append pcm chunk to sample, output will be truncated.\n";
    if (pcm.size == 0)
        return false;
    Bv::Log::Out() << "OGG '" << path << "' -> PCM data size: " << int64_t(pcm.size) << " bytes.\n";
    const nSampleFormat format{stream.channels, stream.sampleRate, 16};
    const uint32_t frames = uint32_t(pcm.size / pcm.frameBytes);
    sample.Adopt(pcm.Take(), format, frames);
    return true;
}
