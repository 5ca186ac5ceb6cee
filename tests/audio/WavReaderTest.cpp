// The WAV reader over well-formed, unusual and broken files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/CapturedLog.h"
#include "AudioTestSupport.h"
#include "audio/WAVSampleReader.h"
#include "audio/nSample.h"

using namespace AudioTest;

namespace {

// One row of the table: a file, the result it must give, the log text it must produce, and the
// sample shape that is checked only when the result is Read; failing rows leave the shape zeroed
// and empty.
struct WavCase
{
    const char* what;
    std::vector<uint8_t> file;
    WAVResult result;
    std::vector<std::string> lines; // each must appear in the log
    // Expected frames, which are data bytes over channels times bytes per sample; for example, 12
    // bytes at 24-bit stereo is 12 / (3 * 2) = 2.
    uint32_t frames;
    int32_t channels;
    int32_t rate;
    int32_t bits;
    std::vector<uint8_t> pcm; // the sample's bytes when read
};

// Twelve bytes divide evenly into the frame sizes used below: 6 frames at 16-bit mono, 3 at 16-bit
// stereo, 2 at 24-bit stereo.
const std::vector<uint8_t> kPcm12 = Bytes(12);
const std::vector<uint8_t> kExtensiblePcm = {22, 0, 16, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0,
                                             0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// Copies the shared extension bytes and overwrites only byte 8 with the low byte of subFormat, so
// one case can differ from the readable extensible row in that byte alone.
std::vector<uint8_t> ExtensibleWith(uint32_t subFormat)
{
    std::vector<uint8_t> extra = kExtensiblePcm;
    extra[8] = uint8_t(subFormat);
    return extra;
}

std::vector<WavCase> Cases()
{
    // Shared refusal messages, reused across many rows; 'w.wav' must match the name the test
    // passes to ReadWAVSample.
    const std::string unsupported = "[!] Unsupported PCM format in sample 'w.wav'.";
    const std::string mangledData = "[!] mangled WAV 'data' chunk in 'w.wav'.";
    // The format chunk's reported size is 16 plus the extra bytes given to FormatBody, hence 18
    // for two extra bytes and 40 for the extension. The 11-byte stereo 16-bit data keeps 2 whole
    // 4-byte frames and drops the last 3 bytes. The 5-byte 8-bit data reads all 5 frames, and the
    // chunk after it is still reached.
    return {
        {"16-bit mono", Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 16)), Chunk("data", kPcm12)}), WAVResult::Read,
         {"Sample format: 22KHz@16bit, 1 channel(s)."}, 6, 1, 22050, 16, kPcm12},
        {"18-byte format chunk", Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16, {0, 0})), Chunk("data", kPcm12)}),
         WAVResult::Read, {"[*] Unexpected WAV 'format' chunk size. Found 18, expected 16."}, 3, 2, 44100, 16, kPcm12},
        {"extensible PCM", Riff({Chunk("fmt ", FormatBody(0xFFFE, 1, 48000, 16, kExtensiblePcm)), Chunk("data", kPcm12)}),
         WAVResult::Read, {"Found 40, expected 16.", "48KHz@16bit, 1 channel(s)."}, 6, 1, 48000, 16, kPcm12},
        {"extensible float", Riff({Chunk("fmt ", FormatBody(0xFFFE, 1, 48000, 32, ExtensibleWith(3))), Chunk("data", kPcm12)}),
         WAVResult::Failed, {unsupported}, 0, 0, 0, 0, {}},
        {"24-bit stereo", Riff({Chunk("fmt ", FormatBody(1, 2, 8000, 24)), Chunk("data", kPcm12)}), WAVResult::Read,
         {"8KHz@24bit, 2 channel(s)."}, 2, 2, 8000, 24, kPcm12},
        {"8-bit odd data, padded, then a chunk",
         Riff({Chunk("fmt ", FormatBody(1, 1, 11025, 8)), Chunk("data", Bytes(5)), Chunk("note", Bytes(4))}),
         WAVResult::Read, {"11KHz@8bit"}, 5, 1, 11025, 8, Bytes(5)},
        {"data before format", Riff({Chunk("data", kPcm12), Chunk("fmt ", FormatBody(1, 1, 22050, 16))}),
         WAVResult::Failed, {"[!] WAV data with no format in 'w.wav'."}, 0, 0, 0, 0, {}},
        {"data past the end", Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 16)), Chunk("data", kPcm12, true, 0x7FFFFFF0)}),
         WAVResult::Failed, {mangledData}, 0, 0, 0, 0, {}},
        {"data one byte short", Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 16)), Chunk("data", kPcm12, true, 13)}),
         WAVResult::Failed, {mangledData}, 0, 0, 0, 0, {}},
        {"partial trailing frame", Riff({Chunk("fmt ", FormatBody(1, 2, 22050, 16)), Chunk("data", Bytes(11))}),
         WAVResult::Read, {}, 2, 2, 22050, 16, Bytes(8)},
        {"padded odd LIST",
         Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 16)), Chunk("LIST", Bytes(5), true), Chunk("data", kPcm12)}),
         WAVResult::Read, {}, 6, 1, 22050, 16, kPcm12},
        {"unpadded odd LIST",
         Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 16)), Chunk("LIST", Bytes(5), false), Chunk("data", kPcm12)}),
         WAVResult::Read, {}, 6, 1, 22050, 16, kPcm12},
        {"format chunk under 16 bytes", Riff({Chunk("fmt ", Bytes(14)), Chunk("data", kPcm12)}), WAVResult::Failed,
         {"[!] Mangled WAV 'format' chunk in 'w.wav'."}, 0, 0, 0, 0, {}},
        {"file ends inside the format", Riff({std::vector<uint8_t>{'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0}}),
         WAVResult::Failed, {"[!] Mangled WAV 'format' chunk in 'w.wav'."}, 0, 0, 0, 0, {}},
        {"0 channels", Riff({Chunk("fmt ", FormatBody(1, 0, 22050, 16)), Chunk("data", kPcm12)}), WAVResult::Failed,
         {unsupported}, 0, 0, 0, 0, {}},
        {"rate 0", Riff({Chunk("fmt ", FormatBody(1, 1, 0, 16)), Chunk("data", kPcm12)}), WAVResult::Failed,
         {unsupported}, 0, 0, 0, 0, {}},
        {"bits 0", Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 0)), Chunk("data", kPcm12)}), WAVResult::Failed,
         {unsupported}, 0, 0, 0, 0, {}},
        {"12 bits", Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 12)), Chunk("data", kPcm12)}), WAVResult::Failed,
         {unsupported}, 0, 0, 0, 0, {}},
        {"float", Riff({Chunk("fmt ", FormatBody(3, 1, 22050, 32)), Chunk("data", kPcm12)}), WAVResult::Failed,
         {unsupported}, 0, 0, 0, 0, {}},
        {"ADPCM", Riff({Chunk("fmt ", FormatBody(2, 1, 22050, 4)), Chunk("data", kPcm12)}), WAVResult::Failed,
         {unsupported}, 0, 0, 0, 0, {}},
        {"mu-law", Riff({Chunk("fmt ", FormatBody(7, 1, 8000, 8)), Chunk("data", kPcm12)}), WAVResult::Failed,
         {unsupported}, 0, 0, 0, 0, {}},
        {"no data chunk", Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 16))}), WAVResult::Failed,
         {"[!] No WAV 'data' chunk in 'w.wav'."}, 0, 0, 0, 0, {}},
        {"chunk size past the end", Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 16)), Chunk("junk", Bytes(4), true, 0xFFFFFFFF)}),
         WAVResult::Failed, {"[!] No WAV 'data' chunk"}, 0, 0, 0, 0, {}},
        {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, WAVResult::NotWAV, {}, 0, 0, 0, 0, {}},
        {"RIFF but not WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, WAVResult::NotWAV, {}, 0, 0, 0, 0, {}},
        {"shorter than a header", {'R', 'I', 'F', 'F'}, WAVResult::NotWAV, {}, 0, 0, 0, 0, {}},
    };
}

// All cases run in one test, so a failing row is identified only by its trace label.
TEST(WavReader, ReadsWhatItCanAndRefusesTheRestWithOneLine)
{
    for (const WavCase& c : Cases())
    {
        SCOPED_TRACE(c.what);
        // A new log and sample for each case, so the log checks and the null buffer check see
        // nothing left over from earlier rows.
        CapturedLog log;
        nSample sample;
        EXPECT_EQ(ReadWAVSample(c.file.data(), c.file.size(), "w.wav", sample), c.result);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(log.Has(line)) << "missing: " << line << "\nlog:\n" << log.All();
        // On refusal no PCM buffer may remain. NotWAV must be silent, while Failed must say at
        // least one '[!]' line, which is what lets the loader test below tell the two apart.
        if (c.result != WAVResult::Read)
        {
            EXPECT_EQ(sample.pcm.get(), nullptr);
            if (c.result == WAVResult::NotWAV)
                EXPECT_TRUE(log.lines.empty()) << log.All();
            else
                EXPECT_TRUE(log.Has("[!]")) << log.All();
            // The shape fields of refused rows are placeholders, so they are not compared.
            continue;
        }
        EXPECT_EQ(sample.frames, c.frames);
        EXPECT_EQ(sample.channels, c.channels);
        EXPECT_EQ(sample.sampleRate, c.rate);
        EXPECT_EQ(int32_t(sample.bits), c.bits);
        // ASSERT stops the case when sizes differ, so the byte comparison below never copies past
        // the end of the sample's buffer.
        ASSERT_EQ(sample.GetByteSize(), c.pcm.size());
        EXPECT_EQ(std::vector<uint8_t>(sample.pcm.get(), sample.pcm.get() + c.pcm.size()), c.pcm);
    }
}

// Every prefix of a valid file ends in a result, never a read past its end
// (the sanitizer builds check the reads).
TEST(WavReader, EveryCutOfAFileIsRefusedOrReadWithinItsBytes)
{
    // A 10 ms stereo tone keeps the file short, since the loop parses it once per possible length.
    ToneGen::Tone tone;
    tone.seconds = 0.01;
    tone.channels = 2;
    std::vector<uint8_t> whole = ToneGen::MakeWav(tone, {false, true, false});
    // The cut runs from zero bytes up to and including the whole file.
    for (size_t cut = 0; cut <= whole.size(); ++cut)
    {
        CapturedLog log;
        // Each prefix is copied into its own vector, so the reader gets only the first cut bytes
        // and any read past them leaves that buffer.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
        nSample sample;
        const WAVResult result = ReadWAVSample(part.data(), part.size(), "cut.wav", sample);
        // Only the complete file may read; every shorter prefix must come back as NotWAV or
        // Failed, and either is accepted.
        if (cut == whole.size())
            EXPECT_EQ(result, WAVResult::Read);
        else
            EXPECT_NE(result, WAVResult::Read) << cut;
    }
}

TEST(WavReader, ToneGeneratorLayoutsReadBackToTheirSamples)
{
    struct Layout
    {
        int32_t rate, channels, bits;
        ToneGen::WavLayout layout;
    };
    // Rows cover 8, 16 and 24 bits at mono and stereo, each written with different generator
    // layout flags, and each must read back to the same frame count.
    const Layout layouts[] = {
        {8000, 1, 8, {}},
        {22050, 2, 16, {}},
        {44100, 1, 16, {true, false, true}},
        {48000, 2, 24, {false, true, true}},
        {32000, 1, 16, {false, true, false}},
    };
    for (const Layout& l : layouts)
    {
        SCOPED_TRACE(std::to_string(l.rate) + "/" + std::to_string(l.channels) + "/" + std::to_string(l.bits));
        ToneGen::Tone tone;
        tone.sampleRate = l.rate;
        tone.channels = l.channels;
        tone.bits = l.bits;
        tone.seconds = 0.05;
        const std::vector<uint8_t> file = ToneGen::MakeWav(tone, l.layout);
        CapturedLog log;
        nSample sample;
        ASSERT_EQ(ReadWAVSample(file.data(), file.size(), "t.wav", sample), WAVResult::Read) << log.All();
        EXPECT_EQ(int64_t(sample.frames), ToneGen::FrameCount(tone));
        EXPECT_EQ(sample.channels, l.channels);
        EXPECT_EQ(int32_t(sample.bits), l.bits);
        // The value check runs only for 16-bit rows, because the buffer is viewed as int16_t.
        if (l.bits == 16)
        {
            // Frame 37, last channel, against the generator's own value.
            const int16_t* pcm = reinterpret_cast<const int16_t*>(sample.pcm.get());
            // Samples are interleaved, so frame 37 of channel c sits at 37 * channels + c; for
            // stereo, the last channel is index 75.
            const int32_t c = l.channels - 1;
            // The generator's value is in the range minus one to one and is scaled to 16-bit full
            // scale; a tolerance of 1 absorbs rounding.
            EXPECT_NEAR(pcm[37 * l.channels + c], ToneGen::SampleAt(tone, c, 37) * 32767.0, 1.0);
        }
    }
}

TEST(SampleLoad, TriesWavThenOggThenSaysNoDecoder)
{
    SoundFiles sounds;
    ToneGen::Tone tone;
    tone.seconds = 0.1;
    sounds.Put("tone.wav", ToneGen::MakeWav(tone));
    sounds.Put("tone.ogg", ToneGen::MakeOgg(tone));
    sounds.Put("text.txt", std::vector<uint8_t>(200, 'x'));
    // A data chunk with no format chunk before it, so the WAV reader gives Failed rather than
    // NotWAV.
    sounds.Put("broken.wav", Riff({Chunk("data", kPcm12)}));

    CapturedLog log;
    nSample sample;
    // The same sample object is reloaded in turn, first from WAV and then from Ogg.
    EXPECT_TRUE(sample.Load(sounds.files, "@snd/tone.wav"));
    EXPECT_EQ(int64_t(sample.frames), ToneGen::FrameCount(tone));
    EXPECT_TRUE(sample.Load(sounds.files, "@snd/tone.ogg"));
    // Ogg data comes back as 16-bit samples.
    EXPECT_EQ(sample.bits, 16);
    EXPECT_GT(sample.frames, 0u);

    // Clearing the lines makes each of the following checks see only that one load's messages.
    log.lines.clear();
    EXPECT_FALSE(sample.Load(sounds.files, "@snd/text.txt"));
    EXPECT_TRUE(log.Has("[!] No sample decoder for '@snd/text.txt'!")) << log.All();
    // A failed load leaves no buffer, even though this sample held the Ogg data just before.
    EXPECT_EQ(sample.pcm.get(), nullptr);

    log.lines.clear();
    // The WAV reader's Failed result ends the attempt with its own message, so the loader never
    // gets to its no-decoder message.
    EXPECT_FALSE(sample.Load(sounds.files, "@snd/broken.wav"));
    EXPECT_TRUE(log.Has("WAV data with no format")) << log.All();
    EXPECT_FALSE(log.Has("No sample decoder")) << log.All();

    log.lines.clear();
    // A file that is not among the sounds fails without any log line.
    EXPECT_FALSE(sample.Load(sounds.files, "@snd/missing.wav"));
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

} // namespace
