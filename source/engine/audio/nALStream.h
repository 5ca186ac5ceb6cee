#pragma once
// One stream playing on a source: its decoder and the ring of OpenAL
// buffers queued on the source. Lives on the OpenAL worker thread only.

#include <cstdint>
#include <memory>

class nAudioStream;

class nALStream
{
public:
    static constexpr int32_t kBufferCount = 32;

    // Takes the decoder; false from Setup leaves the stream to be deleted.
    nALStream(uint32_t source, nAudioStream* decoder);
    // Stops and detaches the source, then frees the buffers and the decoder.
    ~nALStream();
    nALStream(const nALStream&) = delete;
    nALStream& operator=(const nALStream&) = delete;

    // Generates the buffers and takes the loop flag off the source (a loop
    // mode set on the channel before the start makes the stream loop).
    bool Setup();
    // Unqueues played buffers, refills and queues them, and keeps the
    // source playing. False once the decoder has nothing more to give.
    bool Update();

    bool IsDone() const { return ended && freeCount == kBufferCount; }
    uint32_t GetSource() const { return source; }

    bool loop = false;
    // Set by a pause; an update never restarts a paused source.
    bool paused = false;
    // No more data: what is queued plays out, then the stream goes.
    bool ended = false;

private:
    uint32_t source;
    int32_t format = 0;
    // Declared before the buffer, so the buffer goes first.
    std::unique_ptr<nAudioStream> decoder;
    int32_t bufferSize = 0;
    std::unique_ptr<uint8_t[]> buffer;
    int32_t freeCount = 0;
    uint32_t buffers[kBufferCount] = {};
    bool hasBuffers = false;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
};
