#pragma once
// A sound decoded piece by piece while it plays.

#include <cstdint>

namespace Bv {
namespace IO {
class FileSystem;
}
} // namespace Bv

class nAudioStream
{
public:
    nAudioStream() = default;
    nAudioStream(const nAudioStream&) = delete;
    nAudioStream& operator=(const nAudioStream&) = delete;

    // Moves so that the next Read starts at that time; false when the time
    // lies past the end.
    virtual bool Seek(int32_t milliseconds) = 0;
    virtual bool IsEOF() = 0;
    // Interleaved signed 16-bit samples into buffer (GetBufferSize bytes);
    // the number of bytes written, 0 once nothing more can be decoded.
    virtual int32_t Read(void* buffer) = 0;
    virtual int32_t GetBufferSize() = 0;
    virtual bool Open(Bv::IO::FileSystem& files, const char* path) = 0;
    virtual void Close() = 0;
    virtual ~nAudioStream() = default;

    int32_t channels = 2;
    int32_t sampleRate = 48000;
    int32_t bits = 16;
};
