#pragma once
// A whole sound file decoded to interleaved integer PCM in memory.

#include <cstdint>
#include <memory>

namespace Bv {
namespace IO {
class FileSystem;
}
} // namespace Bv

struct nSampleFormat
{
    int32_t channels = 2;
    int32_t sampleRate = 48000;
    int32_t bits = 16;
};

class nSample
{
public:
    nSample() = default;
    virtual ~nSample();
    nSample(const nSample&) = delete;
    nSample& operator=(const nSample&) = delete;

    // Frees the old PCM, takes the format and allocates room for the frames;
    // null (with a log line) when that cannot be had.
    uint8_t* Allocate(const nSampleFormat& format, uint32_t frames);
    // Takes an allocated buffer (new[]) holding `frames` frames of `format`.
    void Adopt(uint8_t* buffer, const nSampleFormat& format, uint32_t frames);
    void Free();

    // WAV first, then Ogg Vorbis. A file that cannot be opened fails quietly.
    bool Load(Bv::IO::FileSystem& files, const char* path);

    uint64_t GetByteSize() const { return uint64_t(channels) * bits * frames / 8; }
    nSampleFormat GetFormat() const { return {channels, sampleRate, bits}; }

    uint32_t frames = 0;
    std::unique_ptr<uint8_t[]> pcm;
    int32_t channels = 2;
    int32_t sampleRate = 48000;
    uint8_t bits = 16;
};
