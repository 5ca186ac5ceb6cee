/*
 * Builds sine-tone audio in memory, as WAV or Ogg Vorbis bytes. SampleAt gives each sample value
 * and FrameCount the length, and both encoders use them, so a WAV and an Ogg made from one Tone
 * carry the same signal. MakeWav writes the RIFF header, an optional extensible "fmt " and an
 * optional odd "LIST" chunk, then the samples, and patches the RIFF size last. MakeOgg drives
 * libvorbis and libogg: it puts the three header packets on pages of their own, then feeds audio
 * in chunks until a page marked end-of-stream comes out. WriteFile puts the bytes on disk.
 */
#include "ToneGen.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ToneGen {

namespace {

// Little-endian, low byte first; only the low 16 bits of v are written.
void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

void PutId(std::vector<uint8_t>& out, const char* id)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(id[i]));
}

// 8-bit WAV samples are unsigned around 128, so 0.0 gives 128, 1.0 gives 255 and -1.0 gives 1.
// Wider samples are signed, written as bits/8 little-endian bytes of the two's-complement value;
// at 16 bits the scale is 32767, so 0.5 gives llround(16383.5) = 16384.
void PutSample(std::vector<uint8_t>& out, int32_t bits, double value)
{
    if (bits == 8)
    {
        out.push_back(uint8_t(std::lround(value * 127.0) + 128));
        return;
    }
    const double scale = double((int64_t(1) << (bits - 1)) - 1);
    const int64_t v = std::llround(value * scale);
    for (int32_t b = 0; b < bits; b += 8)
        out.push_back(uint8_t(uint64_t(v) >> b));
}

// An Ogg file is its pages back to back, each one header followed by its body.
void AppendPages(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

int64_t FrameCount(const Tone& tone)
{
    // Rounds to the nearest whole frame: 1.0 s at 44100 Hz gives 44100 frames.
    return int64_t(std::llround(tone.seconds * tone.sampleRate));
}

double SampleAt(const Tone& tone, int32_t channel, int64_t index)
{
    const double kTwoPi = 6.283185307179586;
    // index / sampleRate is the time in seconds, and channel c runs at (c + 1) times the
    // frequency.
    return tone.amplitude * std::sin(kTwoPi * tone.frequency * (channel + 1) * double(index) / tone.sampleRate);
}

std::vector<uint8_t> MakeWav(const Tone& tone, const WavLayout& layout)
{
    const int64_t frames = FrameCount(tone);
    // Bytes per frame: 2 channels of 16 bits give 4.
    const uint32_t block = uint32_t(tone.channels * tone.bits / 8);
    const uint32_t dataSize = uint32_t(frames * block);
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    PutU32(out, 0); // patched below
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    // The 40-byte extensible form uses format tag 0xFFFE; the plain 16-byte form uses tag 1.
    PutU32(out, layout.extensible ? 40 : 16);
    PutU16(out, layout.extensible ? 0xFFFE : 1);
    PutU16(out, uint32_t(tone.channels));
    PutU32(out, uint32_t(tone.sampleRate));
    PutU32(out, uint32_t(tone.sampleRate) * block);
    PutU16(out, block);
    PutU16(out, uint32_t(tone.bits));
    if (layout.extensible)
    {
        // Extension size 22, valid bits equal to the container bits, a channel mask of 0x4 for one
        // channel and 0x3 otherwise, then the sub-format GUID.
        PutU16(out, 22);
        PutU16(out, uint32_t(tone.bits));
        PutU32(out, tone.channels == 1 ? 0x4 : 0x3);
        // KSDATAFORMAT_SUBTYPE_PCM
        static const uint8_t kPcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        out.insert(out.end(), kPcmGuid, kPcmGuid + 16);
    }
    // The 5-byte body "INFOx" gives the chunk an odd length, so padOddChunks decides whether
    // "data" starts on an even offset.
    if (layout.oddListChunk)
    {
        PutId(out, "LIST");
        PutU32(out, 5);
        out.insert(out.end(), {'I', 'N', 'F', 'O', 'x'});
        if (layout.padOddChunks)
            out.push_back(0);
    }
    PutId(out, "data");
    PutU32(out, dataSize);
    for (int64_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < tone.channels; ++c)
            PutSample(out, tone.bits, SampleAt(tone, c, i));
    // The data chunk is odd only when frames times block is odd, for example 8-bit or 24-bit mono
    // with an odd frame count.
    if ((dataSize & 1) && layout.padOddChunks)
        out.push_back(0);
    // The RIFF size counts everything after its own 8-byte id and size, pad bytes included.
    const uint32_t riffSize = uint32_t(out.size() - 8);
    std::memcpy(out.data() + 4, &riffSize, 4); // little-endian hosts only
    return out;
}

std::vector<uint8_t> MakeOgg(const Tone& tone, float quality, size_t commentBytes)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // On failure only info has been set up, so it alone is cleared and the empty vector returned.
    if (vorbis_encode_init_vbr(&info, tone.channels, tone.sampleRate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "zz-tonegen");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // libvorbis packs a comment a byte at a time into a buffer it grows by
    // 256 bytes, which copies a megabyte comment thousands of times (minutes
    // under a sanitizer): a long one is laid out here in one piece instead.
    std::vector<uint8_t> longComment;
    // Built as a complete comment packet: type byte 3, "vorbis", the vendor string, a tag count of
    // 2, each string with a 32-bit little-endian length, then the framing bit. longComment is
    // declared outside this block so the packet's pointer stays valid through the packetin calls
    // below.
    if (commentBytes > 0)
    {
        auto put32 = [&longComment](size_t value) {
            for (int shift = 0; shift < 32; shift += 8)
                longComment.push_back(uint8_t(value >> shift));
        };
        auto putText = [&longComment, &put32](const std::string& text) {
            put32(text.size());
            longComment.insert(longComment.end(), text.begin(), text.end());
        };
        const std::string tags[] = {"ENCODER=zz-tonegen", "DESCRIPTION=" + std::string(commentBytes, 'c')};
        longComment.reserve(commentBytes + 64);
        longComment.push_back(3);
        for (char c : std::string("vorbis"))
            longComment.push_back(uint8_t(c));
        putText("zz-tonegen");
        put32(2);
        for (const std::string& tag : tags)
            putText(tag);
        longComment.push_back(1); // framing bit
        headerComment.packet = longComment.data();
        headerComment.bytes = long(longComment.size());
    }
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces the headers onto pages of their own, so the audio starts on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPages(out, page);

    const int64_t frames = FrameCount(tone);
    const int64_t kChunk = 1024;
    bool done = false;
    // Each pass feeds up to 1024 frames, so 22050 frames take 21 full chunks and one of 546. After
    // that, every pass writes 0, which marks the end of input, and the loop ends only once a page
    // flagged end-of-stream has been appended.
    for (int64_t at = 0; !done;)
    {
        const int64_t count = frames - at < kChunk ? frames - at : kChunk;
        if (count > 0)
        {
            // The buffer is planar: one float array per channel.
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (int32_t c = 0; c < tone.channels; ++c)
                for (int64_t i = 0; i < count; ++i)
                    buffer[c][i] = float(SampleAt(tone, c, at + i));
            vorbis_analysis_wrote(&dsp, int(count));
            at += count;
        }
        else
        {
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    AppendPages(out, page);
                    if (ogg_page_eos(&page))
                        done = true;
                }
            }
        }
    }
    // Teardown runs roughly in the reverse order of setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Returns true only if every byte was written and fclose succeeded; once the file is open, fclose
// is called even after a short write.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace ToneGen
