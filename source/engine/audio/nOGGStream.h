#pragma once
// Ogg Vorbis decoded frame by frame through stb_vorbis's push interface,
// from a file or from bytes in memory.

#include <cstdint>
#include <memory>

#include "audio/nAudioStream.h"
#include "core/nString.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>
#undef STB_VORBIS_HEADER_ONLY

namespace Bv {
namespace IO {
class Handle;
}
} // namespace Bv

class nOGGStream : public nAudioStream
{
public:
    // The input starts at this size and grows while the decoder needs more
    // (headers with long comments), up to the cap; then the file is refused.
    static constexpr int32_t kInputCapacity = 16384;
    static constexpr int32_t kMaxInputCapacity = 1 << 20;
    // A seek to a sample at or below this rewinds to the start.
    static constexpr int64_t kRewindSamples = 1023;
    // A seek stops bisecting at a page that begins this many samples or
    // fewer before the target, or once the byte range is this narrow.
    static constexpr int64_t kSeekWindow = 24000;
    static constexpr int64_t kMinBisectBytes = 4096;

    nOGGStream();
    ~nOGGStream() override;

    bool Seek(int32_t milliseconds) override;
    bool IsEOF() override;
    int32_t Read(void* buffer) override;
    int32_t GetBufferSize() override;
    bool Open(Bv::IO::FileSystem& files, const char* path) override;
    void Close() override;

    // Decodes bytes the caller keeps alive while the stream is open.
    bool OpenMemory(const uint8_t* bytes, uint64_t size, const char* path);

    // Decodes straight into interleaved 16-bit frames, at most `room` of
    // them (a frame left over waits for the next call); the frames written,
    // 0 once nothing more decodes.
    int32_t ReadFrames(int16_t* out, int32_t room);

    int32_t GetMaxFrameSize() const { return info.max_frame_size; }
    int32_t GetInputCapacity() const { return inputCapacity; }

private:
    bool OpenDecoder(bool report);
    // From the first byte again, as just opened.
    bool Restart();
    void ReleaseSource();
    int32_t SourceRead(uint8_t* to, int32_t count);
    void SourceRewind();
    // Moves the source to a byte position (within its size).
    void SourceMoveTo(int64_t position);
    int64_t SourceSize();
    bool SourceExhausted();
    // Tops the input up from the source; `compact` first moves what is
    // held to the front.
    void Fill(bool compact);
    bool GrowInput();
    void Drop(int32_t count);
    // Samples per channel of the next frame, -1 once nothing more decodes.
    int32_t DecodeFrame(float**& output);
    // Writes up to `room` frames of the pending frame from pendingOffset.
    int32_t EmitPending(int16_t* out, int32_t room);
    // Decodes from the first page at or after a byte position until the
    // decoder knows where it is; the frame decoded last is pending and
    // start is its first sample. False when the file ends first.
    bool DecodeFrom(int64_t position, int64_t& start);
    // From the pending frame starting at start, decodes on to the frame
    // holding target and makes target the next sample read.
    bool DecodeOnTo(int64_t target, int64_t start);

    std::unique_ptr<Bv::IO::Handle> file;
    const uint8_t* memory = nullptr; // borrowed
    uint64_t memorySize = 0;
    uint64_t memoryPosition = 0;
    bool sourceDone = false;

    std::unique_ptr<uint8_t[]> input;
    int32_t inputCapacity = 0;
    int32_t inputStart = 0; // first byte the decoder has not consumed
    int32_t inputFill = 0;  // end of the bytes held
    stb_vorbis_info info{};
    struct VorbisCloser
    {
        void operator()(stb_vorbis* decoder) const { stb_vorbis_close(decoder); }
    };
    // Closed by Close, which says so, or by a restart.
    std::unique_ptr<stb_vorbis, VorbisCloser> decoder;
    bool ended = false;

    // A decoded frame not yet handed out: the decoder keeps its buffers until
    // the next decode call.
    float** pendingOutput = nullptr;
    int32_t pendingSamples = 0;
    int32_t pendingOffset = 0;

    nString path;
};
