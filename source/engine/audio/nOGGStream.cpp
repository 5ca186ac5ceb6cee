/*
 * Decodes an Ogg Vorbis stream into interleaved 16-bit samples with stb_vorbis's push-data API,
 * fed either from a file handle or from a caller's memory buffer through the Source helpers. Bytes
 * flow from the source into the input buffer, which is consumed from inputStart, filled to
 * inputFill, and grown up to a cap when headers or a frame do not fit. From there they go to the
 * decoder, and then to one pending float frame that EmitPending converts in pieces. Open or
 * OpenMemory must succeed before Read. Seek either restarts the decoder or bisects the bytes for a
 * nearby page, then decodes forward to the exact sample.
 */
#include "audio/nOGGStream.h"

#include <cstring>
#include <new>

#include "audio/OGGHeaderCheck.h"
#include "core/Log.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Handle.h"

namespace {

// stb_vorbis's own float to 16-bit rule, bit for bit: adding a magic
// number leaves x * 2^15 + 0.5, rounded down, in the float's low mantissa
// bits; then the clamp.
int16_t ToShort(float value)
{
    constexpr int kShift = 15;
    // 1.5 * 2^8 puts the sum's exponent at 2^8, where one mantissa step is 2^-15, so the scaled
    // sample lands in the low bits; the extra 2^-16 is the half step used for rounding.
    constexpr float kMagic = 1.5f * (1 << (23 - kShift)) + 0.5f / (1 << kShift);
    // Exactly the bits of 1.5 * 2^8 (biased exponent 135 and the mantissa's top bit), so
    // subtracting it leaves only the scaled sample, as a two's-complement integer.
    constexpr uint32_t kAddend = ((150 - kShift) << 23) + (1 << 22);
    const float shifted = value + kMagic;
    uint32_t bits;
    std::memcpy(&bits, &shifted, sizeof(bits));
    // Unsigned, so a wild value (huge, infinite, NaN) wraps instead of
    // overflowing; the clamp then catches it.
    const uint32_t v = bits - kAddend;
    // Adding 32768 maps -32768..32767 onto 0..65535, so one unsigned compare catches both
    // overflows: 1.0 gives v = 32768, which clamps to 32767, while -1.0 gives exactly -32768.
    if (v + 32768u > 65535u)
        return int32_t(v) < 0 ? -32768 : 32767;
    return int16_t(int32_t(v));
}

} // namespace

nOGGStream::nOGGStream() = default;

nOGGStream::~nOGGStream()
{
    Close();
    input.reset();
    ReleaseSource();
}

void nOGGStream::ReleaseSource()
{
    file.reset();
    memory = nullptr;
    memorySize = 0;
    memoryPosition = 0;
}

bool nOGGStream::Open(Bv::IO::FileSystem& files, const char* name)
{
    // Closing and releasing first lets one object be reopened on another stream.
    Close();
    ReleaseSource();
    path = name;
    file.reset(files.Open(name, Bv::IO::OpenRead));
    // A missing file fails quietly; only a decoder that cannot start is logged.
    if (!file)
        return false;
    return OpenDecoder(true);
}

bool nOGGStream::OpenMemory(const uint8_t* bytes, uint64_t size, const char* name)
{
    Close();
    ReleaseSource();
    path = name;
    // The caller's pointer is kept, not a copy, so its bytes must stay valid while the stream uses
    // them.
    memory = bytes;
    // A null buffer counts as empty, so no headers are found and the open fails.
    memorySize = bytes ? size : 0;
    return OpenDecoder(true);
}

int32_t nOGGStream::SourceRead(uint8_t* to, int32_t count)
{
    if (count <= 0)
        return 0;
    if (file)
    {
        const int32_t got = file->Read(to, count);
        // Negative results count as no bytes, which Fill takes as the end of the source.
        return got > 0 ? got : 0;
    }
    // Memory reads take at most what is left: with 100 bytes left and a count of 4096, 100 are
    // copied and the next read returns 0.
    const uint64_t left = memorySize - memoryPosition;
    const int32_t got = left < uint64_t(count) ? int32_t(left) : count;
    if (got > 0)
        std::memcpy(to, memory + memoryPosition, size_t(got));
    memoryPosition += uint64_t(got);
    return got;
}

void nOGGStream::SourceRewind()
{
    if (file)
        file->Seek(0, Bv::IO::SeekSet);
    memoryPosition = 0;
    // Clearing sourceDone lets the next Fill read again after an earlier end; SourceMoveTo does
    // the same.
    sourceDone = false;
}

void nOGGStream::SourceMoveTo(int64_t position)
{
    if (file)
        file->Seek(int32_t(position), Bv::IO::SeekSet);
    memoryPosition = uint64_t(position);
    sourceDone = false;
}

int64_t nOGGStream::SourceSize()
{
    if (file)
        return file->GetSize();
    return int64_t(memorySize);
}

bool nOGGStream::SourceExhausted()
{
    // Once Fill has seen a zero read, the source counts as spent until a rewind or move clears the
    // flag.
    if (sourceDone)
        return true;
    if (file)
        return file->IsAtEnd();
    return memoryPosition >= memorySize;
}

void nOGGStream::Fill(bool compact)
{
    // Consumed bytes are dropped by moving the rest down only when room at
    // the end runs short, not after every frame.
    if (inputStart > 0 && (compact || inputCapacity - inputFill < inputCapacity / 4))
    {
        // With a 4096-byte buffer filled to 3500 and consumed to 3000, only 596 bytes are free,
        // under a quarter, so the 500 unread bytes move to the front.
        std::memmove(input.get(), input.get() + inputStart, size_t(inputFill - inputStart));
        inputFill -= inputStart;
        inputStart = 0;
    }
    // Reads until the buffer is full or a read returns nothing. A buffer that still has room after
    // Fill therefore means the source is spent, which OpenDecoder and DecodeFrame rely on.
    while (inputFill < inputCapacity && !sourceDone)
    {
        const int32_t got = SourceRead(input.get() + inputFill, inputCapacity - inputFill);
        if (got == 0)
            sourceDone = true;
        inputFill += got;
    }
}

bool nOGGStream::GrowInput()
{
    // At the cap growing fails, and callers then treat the headers or stream as ended.
    if (inputCapacity >= kMaxInputCapacity)
        return false;
    // Doubling, capped: a full 4096-byte buffer with 1000 bytes consumed becomes 8192 bytes with
    // the other 3096 at its start.
    const int32_t capacity = inputCapacity * 2 < kMaxInputCapacity ? inputCapacity * 2 : kMaxInputCapacity;
    uint8_t* grown = new (std::nothrow) uint8_t[size_t(capacity)];
    if (!grown)
        return false;
    const int32_t held = inputFill - inputStart;
    if (held > 0)
        std::memcpy(grown, input.get() + inputStart, size_t(held));
    input.reset(grown);
    inputStart = 0;
    inputFill = held;
    inputCapacity = capacity;
    return true;
}

void nOGGStream::Drop(int32_t count)
{
    inputStart += count;
    // Once everything is consumed, both marks return to zero, so the next Fill gets the whole
    // buffer without moving bytes.
    if (inputStart >= inputFill)
        inputStart = inputFill = 0;
}

bool nOGGStream::OpenDecoder(bool report)
{
    // A buffer grown for an earlier stream is replaced by one of the default size; a failed
    // allocation leaves capacity 0, and the open fails.
    if (inputCapacity != kInputCapacity || !input)
    {
        input.reset(new (std::nothrow) uint8_t[kInputCapacity]);
        inputCapacity = input ? kInputCapacity : 0;
    }
    inputStart = 0;
    inputFill = 0;
    sourceDone = false;
    ended = false;
    // All state of the previous decode is reset, since Restart comes through here too.
    pendingOutput = nullptr;
    pendingSamples = 0;
    pendingOffset = 0;
    if (input)
    {
        for (;;)
        {
            Fill(false);
            // The headers are looked at before the decoder trusts them.
            const OGGHeaderCheck check = CheckOGGHeaders(input.get() + inputStart, inputFill - inputStart);
            // Invalid headers end the attempt without the bytes ever reaching the decoder.
            if (check == OGGHeaderCheck::Invalid)
                break;
            if (check == OGGHeaderCheck::NeedMore)
            {
                // Grows only when the buffer is full and the source has more; room left after Fill
                // means the source ended mid-header.
                if (SourceExhausted() || inputFill < inputCapacity || !GrowInput())
                    break;
                continue;
            }
            int used = 0;
            int error = 0;
            // On success used counts the bytes the headers took; on failure error says why.
            decoder.reset(stb_vorbis_open_pushdata(input.get() + inputStart, inputFill - inputStart, &used, &error, nullptr));
            if (decoder)
            {
                // The header bytes are dropped, so frame data starts at inputStart.
                Drop(used);
                break;
            }
            // Headers longer than the input (a large comment block): read on.
            if (error != VORBIS_need_more_data || SourceExhausted() || !GrowInput())
                break;
        }
    }
    if (!decoder)
    {
        // Releasing the source makes a later Restart answer false instead of retrying a stream
        // that would not open.
        ReleaseSource();
        if (report)
            Bv::Log::Error() << "Failed to initialize decoder for OGG stream '" << path << "'.\n";
        return false;
    }
    info = stb_vorbis_get_info(decoder.get());
    channels = info.channels;
    sampleRate = int32_t(info.sample_rate);
    // ToShort converts every sample to 16 bits, whatever the source held.
    bits = 16;
    if (report)
    {
        Bv::Log::Headline() << "OGG Vorbis audio stream '" << path << "' - " << sampleRate << "hz 16bit " << channels
                            << " channel(s).\n";
        Bv::Log::Out() << "    Max frame size = " << info.max_frame_size << "\n";
    }
    return true;
}

bool nOGGStream::Restart()
{
    // With no source, either never opened or released after a failed open, there is nothing to
    // restart from.
    if (!file && !memory)
        return false;
    // The old decoder has already consumed the headers, so a new one must read them again from
    // byte 0.
    decoder.reset();
    SourceRewind();
    return OpenDecoder(false);
}

// The frame pointers stb_vorbis returns point into the decoder's own buffers and hold only until
// its next decode call. That is why the pending frame is dropped whenever the decoder is reset or
// decodes again.
int32_t nOGGStream::DecodeFrame(float**& output)
{
    if (!decoder || ended)
        return -1;
    for (;;)
    {
        Fill(false);
        // Nothing is left even after filling, so the stream ends here.
        if (inputFill == inputStart)
            break;
        int frameChannels = 0;
        int samples = 0;
        float** frame = nullptr;
        const int used = stb_vorbis_decode_frame_pushdata(decoder.get(), input.get() + inputStart, inputFill - inputStart,
                                                          &frameChannels, &frame, &samples);
        // Bytes used with no samples produced, as with the first frame after a resync, are simply
        // skipped, and decoding goes on.
        if (used > 0)
        {
            Drop(used);
            if (samples > 0 && frame)
            {
                output = frame;
                return samples;
            }
            continue;
        }
        // The decoder needs more than the input holds: make room and read
        // on while the source has more, else this is the end (a cut file or
        // a garbage tail).
        if (inputStart > 0)
        {
            // Forces a compaction, so the unread bytes sit at the front and the read fills the
            // rest before growth is considered.
            Fill(true);
            continue;
        }
        // Room left after Fill means the source is spent; a full buffer with more to read doubles,
        // up to the cap.
        if (inputFill < inputCapacity || SourceExhausted() || !GrowInput())
            break;
    }
    // ended sticks until OpenDecoder or DecodeFrom clears it, so later calls answer -1 at once.
    ended = true;
    return -1;
}

int32_t nOGGStream::EmitPending(int16_t* out, int32_t room)
{
    // Counts are per channel: 1024 pending frames with room for 300 emit 300, move the offset to
    // 300, and the fourth call emits the last 124.
    int32_t count = pendingSamples - pendingOffset;
    if (count > room)
        count = room;
    // Stereo gets its own loop over two plain pointers; other channel counts interleave channel by
    // channel.
    if (channels == 2)
    {
        const float* left = pendingOutput[0] + pendingOffset;
        const float* right = pendingOutput[1] + pendingOffset;
        for (int32_t s = 0; s < count; ++s)
        {
            *out++ = ToShort(left[s]);
            *out++ = ToShort(right[s]);
        }
    }
    else
    {
        for (int32_t s = 0; s < count; ++s)
            for (int32_t c = 0; c < channels; ++c)
                *out++ = ToShort(pendingOutput[c][pendingOffset + s]);
    }
    pendingOffset += count;
    // Clearing the frame once it is fully emitted makes the next ReadFrames decode a new one.
    if (pendingOffset >= pendingSamples)
    {
        pendingOutput = nullptr;
        pendingSamples = 0;
        pendingOffset = 0;
    }
    return count;
}

int32_t nOGGStream::ReadFrames(int16_t* out, int32_t room)
{
    if (!out || channels <= 0 || room <= 0)
        return 0;
    // A new frame is decoded only after the last one is fully emitted, so one call writes samples
    // from at most one frame.
    if (!pendingOutput)
    {
        float** frame = nullptr;
        const int32_t samples = DecodeFrame(frame);
        if (samples < 0)
            return 0;
        pendingOutput = frame;
        pendingSamples = samples;
        pendingOffset = 0;
    }
    return EmitPending(out, room);
}

int32_t nOGGStream::Read(void* buffer)
{
    if (channels <= 0)
        return 0;
    // Room is the buffer measured in frames of 16-bit samples: 2 channels and a max_frame_size of
    // 1024 make an 8192-byte buffer with room for 2048 frames. The result is the frames written
    // times 4 bytes.
    return ReadFrames(static_cast<int16_t*>(buffer), GetBufferSize() / (channels * 2)) * channels * 2;
}

bool nOGGStream::IsEOF()
{
    if (!decoder || ended)
        return true;
    // The stream is not over while a frame is half emitted or unread bytes remain, even when the
    // source itself is at its end.
    return pendingOutput == nullptr && inputFill == inputStart && SourceExhausted();
}

int32_t nOGGStream::GetBufferSize()
{
    return info.max_frame_size * channels * 4;
}

bool nOGGStream::DecodeFrom(int64_t position, int64_t& start)
{
    SourceMoveTo(position);
    // The buffered bytes belong to the old position, so they and any pending frame are discarded.
    inputStart = inputFill = 0;
    ended = false;
    pendingOutput = nullptr;
    pendingSamples = pendingOffset = 0;
    // The decoder looks for the next page and learns its place from the
    // granule positions of the pages it then reads.
    stb_vorbis_flush_pushdata(decoder.get());
    for (;;)
    {
        float** frame = nullptr;
        const int32_t samples = DecodeFrame(frame);
        if (samples < 0)
            return false;
        // The offset stays -1 until a page with a granule position has been read, which fails next
        // >= samples. Otherwise it is the sample after this frame: next 48000 after a 1024-sample
        // frame makes start 46976.
        const int next = stb_vorbis_get_sample_offset(decoder.get());
        if (next >= samples)
        {
            pendingOutput = frame;
            pendingSamples = samples;
            start = int64_t(next) - samples;
            return true;
        }
    }
}

bool nOGGStream::DecodeOnTo(int64_t target, int64_t start)
{
    // From start 46976 with 1024-sample frames and target 50000, this steps to 48000, then 49024,
    // and stops because 49024 + 1024 passes the target.
    while (start + pendingSamples <= target)
    {
        start += pendingSamples;
        float** frame = nullptr;
        const int32_t samples = DecodeFrame(frame);
        if (samples < 0)
        {
            pendingOutput = nullptr;
            pendingSamples = 0;
            return false;
        }
        pendingOutput = frame;
        pendingSamples = samples;
    }
    // The target's place within the pending frame, 50000 - 49024 = 976 in that case, so reading
    // begins exactly there.
    pendingOffset = int32_t(target - start);
    return true;
}

bool nOGGStream::Seek(int32_t milliseconds)
{
    // Milliseconds to samples, with negatives taken as 0: 1500 ms at 44100 Hz is 66150.
    const int64_t target = int64_t(milliseconds > 0 ? milliseconds : 0) * sampleRate / 1000;
    // Near the start, a fresh decoder: one resumed at a page decodes its
    // first frame without output, so it could not land on the first samples.
    if (target <= kRewindSamples || !decoder)
    {
        if (!Restart())
            return false;
        // After restarting with no decoder, a far target still falls through to the bisection
        // below.
        if (target <= kRewindSamples)
            return true;
    }
    // Bisect the bytes for a page that starts decoding shortly before the
    // target, then decode on from there; a seek costs a few pages, not the
    // whole stream before it.
    int64_t low = 0;
    int64_t high = SourceSize();
    int64_t start = 0;
    // Each probe decodes from the middle byte. No frame, or a frame past the target, moves the top
    // down; a frame at least kSeekWindow samples early moves the bottom up; a frame inside the
    // window is close enough to decode on from.
    while (high - low > kMinBisectBytes)
    {
        const int64_t middle = low + (high - low) / 2;
        if (!DecodeFrom(middle, start) || start > target)
            high = middle;
        else if (start <= target - kSeekWindow)
            low = middle;
        else
            return DecodeOnTo(target, start);
    }
    // No page landed close enough (pages far apart): the last one found
    // before the target, else the start.
    if (low > 0 && DecodeFrom(low, start) && start <= target)
        return DecodeOnTo(target, start);
    // As a last resort, decoding restarts at byte 0, where the first frame begins at sample 0.
    if (!Restart())
        return false;
    float** frame = nullptr;
    const int32_t samples = DecodeFrame(frame);
    if (samples < 0)
        return false;
    pendingOutput = frame;
    pendingSamples = samples;
    return DecodeOnTo(target, 0);
}

void nOGGStream::Close()
{
    // With nothing open, it returns without logging.
    if (!decoder)
        return;
    decoder.reset();
    // The pending pointers point into the decoder's buffers, so they go with it.
    pendingOutput = nullptr;
    pendingSamples = 0;
    Bv::Log::Headline() << "OGG Vorbis audio stream closed.\n";
}
