// Ogg Vorbis samples and streams against stb_vorbis's own whole-file decode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/CapturedLog.h"
#include "AudioTestSupport.h"
#include "audio/OGGSampleReader.h"
#include "audio/nOGGStream.h"
#include "audio/nSample.h"

using namespace AudioTest;

namespace {

struct Reference
{
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples; // interleaved
    int64_t Frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
};

Reference Decode(const std::vector<uint8_t>& file)
{
    Reference ref;
    short* output = nullptr;
    const int frames = stb_vorbis_decode_memory(file.data(), int(file.size()), &ref.channels, &ref.rate, &output);
    if (frames > 0)
        ref.samples.assign(output, output + int64_t(frames) * ref.channels);
    std::free(output);
    return ref;
}

std::vector<uint8_t> Tone(int32_t rate, int32_t channels, double seconds, size_t comment = 0, double amplitude = 0.5)
{
    ToneGen::Tone tone;
    tone.amplitude = amplitude;
    tone.sampleRate = rate;
    tone.channels = channels;
    tone.seconds = seconds;
    tone.frequency = 523.0;
    return ToneGen::MakeOgg(tone, 0.4f, comment);
}

// The largest difference between two runs of samples of one length.
int MaxDifference(const int16_t* a, const int16_t* b, size_t count)
{
    int worst = 0;
    for (size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

std::vector<int16_t> ReadAll(nOGGStream& stream, int32_t maxReads = 1 << 20)
{
    std::vector<int16_t> out;
    std::vector<uint8_t> buffer(size_t(stream.GetBufferSize()));
    for (int32_t i = 0; i < maxReads; ++i)
    {
        const int32_t got = stream.Read(buffer.data());
        if (got <= 0)
            break;
        const int16_t* s = reinterpret_cast<const int16_t*>(buffer.data());
        out.insert(out.end(), s, s + got / 2);
    }
    return out;
}

TEST(OggSample, EqualsTheWholeFileDecode)
{
    struct Case
    {
        int32_t rate, channels;
        double seconds;
        double amplitude; // past 1 the decoded samples clamp
    };
    for (const Case& c : {Case{44100, 1, 1.0, 0.5}, Case{48000, 2, 0.7, 0.5}, Case{22050, 2, 0.05, 0.5},
                          Case{22050, 1, 0.3, 1.6}})
    {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.channels) + "/" + std::to_string(c.amplitude));
        const std::vector<uint8_t> file = Tone(c.rate, c.channels, c.seconds, 0, c.amplitude);
        const Reference ref = Decode(file);
        ASSERT_GT(ref.Frames(), 0);
        CapturedLog log;
        nSample sample;
        ASSERT_TRUE(ReadOGGSample(file.data(), file.size(), "t.ogg", sample)) << log.All();
        EXPECT_EQ(sample.channels, ref.channels);
        EXPECT_EQ(sample.sampleRate, ref.rate);
        EXPECT_EQ(int32_t(sample.bits), 16);
        ASSERT_EQ(int64_t(sample.frames), ref.Frames());
        const int16_t* pcm = reinterpret_cast<const int16_t*>(sample.pcm.get());
        EXPECT_LE(MaxDifference(pcm, ref.samples.data(), ref.samples.size()), 1);
        if (c.amplitude > 1.0)
        {
            EXPECT_NE(std::find(pcm, pcm + ref.samples.size(), int16_t(32767)), pcm + ref.samples.size());
            EXPECT_NE(std::find(pcm, pcm + ref.samples.size(), int16_t(-32768)), pcm + ref.samples.size());
        }
        EXPECT_TRUE(log.Has("OGG 't.ogg' -> PCM data size: " + std::to_string(ref.samples.size() * 2) + " bytes."))
            << log.All();
        EXPECT_TRUE(log.Has("[H] OGG Vorbis audio stream 't.ogg' - " + std::to_string(c.rate) + "hz 16bit " +
                            std::to_string(c.channels) + " channel(s)."));
    }
}

// Ogg's page checksum: CRC-32 with polynomial 0x04C11DB7, unreflected, over
// the page with its checksum field zeroed.
uint32_t PageChecksum(const uint8_t* page, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= uint32_t(i >= 22 && i < 26 ? 0 : page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The file with its last page's granule position replaced, checksum kept
// valid.
std::vector<uint8_t> WithLastGranule(std::vector<uint8_t> file, uint64_t granule)
{
    size_t at = file.size() - 27;
    while (at > 0 && std::string(file.begin() + at, file.begin() + at + 4) != "OggS")
        --at;
    uint8_t* page = file.data() + at;
    size_t size = 27 + page[26];
    for (int i = 0; i < page[26]; ++i)
        size += page[27 + i];
    EXPECT_EQ(at + size, file.size());
    for (int i = 0; i < 8; ++i)
        page[6 + i] = uint8_t(granule >> (8 * i));
    const uint32_t crc = PageChecksum(page, size);
    for (int i = 0; i < 4; ++i)
        page[22 + i] = uint8_t(crc >> (8 * i));
    return file;
}

// The last page's granule position only sizes the first allocation: a claim
// that is short, absent, huge or past the limit decodes what the whole-file
// decode gives for the same bytes.
TEST(OggSample, TheLastGranuleIsOnlyAHint)
{
    const std::vector<uint8_t> tone = Tone(44100, 2, 2.5);
    const uint64_t frames = uint64_t(Decode(tone).Frames());
    ASSERT_GT(frames, 100000u);
    const uint64_t granules[] = {0, 1000, frames / 2, frames - 1, frames, uint64_t(1) << 40, ~uint64_t(0)};
    for (uint64_t granule : granules)
    {
        SCOPED_TRACE(std::to_string(granule));
        const std::vector<uint8_t> file = WithLastGranule(tone, granule);
        ASSERT_EQ(file.size(), tone.size());
        const Reference reference = Decode(file);
        CapturedLog log;
        nSample sample;
        ASSERT_TRUE(ReadOGGSample(file.data(), file.size(), "g.ogg", sample)) << log.All();
        ASSERT_EQ(int64_t(sample.frames), reference.Frames());
        EXPECT_LE(MaxDifference(reinterpret_cast<const int16_t*>(sample.pcm.get()), reference.samples.data(),
                                reference.samples.size()),
                  1);
        EXPECT_FALSE(log.Has("output will be truncated")) << log.All();
    }
}

TEST(OggStream, ReadsTheSameSamplesFromAFile)
{
    SoundFiles sounds;
    const std::vector<uint8_t> file = Tone(44100, 2, 0.6);
    sounds.Put("s.ogg", file);
    const Reference ref = Decode(file);
    CapturedLog log;
    nOGGStream stream;
    ASSERT_TRUE(stream.Open(sounds.files, "@snd/s.ogg"));
    EXPECT_EQ(stream.channels, 2);
    EXPECT_EQ(stream.sampleRate, 44100);
    EXPECT_EQ(stream.GetBufferSize(), stream.GetMaxFrameSize() * 2 * 4);
    EXPECT_FALSE(stream.IsEOF());
    const std::vector<int16_t> all = ReadAll(stream);
    ASSERT_EQ(all.size(), ref.samples.size());
    EXPECT_LE(MaxDifference(all.data(), ref.samples.data(), all.size()), 1);
    EXPECT_TRUE(stream.IsEOF());
    EXPECT_EQ(stream.Read(std::vector<uint8_t>(size_t(stream.GetBufferSize())).data()), 0);
    stream.Close();
    EXPECT_TRUE(log.Has("[H] OGG Vorbis audio stream closed."));
}

TEST(OggStream, OpenFailuresSayWhichFile)
{
    SoundFiles sounds;
    sounds.Put("text.ogg", std::vector<uint8_t>(3000, 'x'));
    CapturedLog log;
    nOGGStream stream;
    EXPECT_FALSE(stream.Open(sounds.files, "@snd/missing.ogg"));
    EXPECT_TRUE(log.lines.empty()) << log.All();
    EXPECT_FALSE(stream.Open(sounds.files, "@snd/text.ogg"));
    EXPECT_TRUE(log.Has("[!] Failed to initialize decoder for OGG stream '@snd/text.ogg'.")) << log.All();
    EXPECT_TRUE(stream.IsEOF());
    EXPECT_FALSE(stream.Seek(0));
}

// Headers larger than the first input block (a long comment) still open; the
// input grows only as far as the headers need. A comment that ends just
// inside the first block leaves the setup header across its end.
TEST(OggStream, LargeCommentHeadersOpen)
{
    for (size_t comment : {size_t(14000), size_t(100 * 1024)})
    {
        SCOPED_TRACE(comment);
        const std::vector<uint8_t> file = Tone(44100, 1, 0.3, comment);
        const Reference ref = Decode(file);
        ASSERT_GT(ref.Frames(), 0);
        CapturedLog log;
        nOGGStream stream;
        ASSERT_TRUE(stream.OpenMemory(file.data(), file.size(), "big.ogg")) << log.All();
        EXPECT_GT(stream.GetInputCapacity(), int32_t(comment));
        EXPECT_LE(stream.GetInputCapacity(), nOGGStream::kMaxInputCapacity);
        const std::vector<int16_t> all = ReadAll(stream);
        EXPECT_EQ(all.size(), ref.samples.size());
    }

    // Past the cap the file is refused rather than read without end.
    CapturedLog log;
    nOGGStream stream;
    const std::vector<uint8_t> huge = Tone(44100, 1, 0.1, 2 * 1024 * 1024);
    EXPECT_FALSE(stream.OpenMemory(huge.data(), huge.size(), "huge.ogg"));
    EXPECT_TRUE(log.Has("[!] Failed to initialize decoder for OGG stream 'huge.ogg'."));
}

// Cut files and files with garbage after the last page end their decode.
TEST(OggStream, CutAndGarbageTailedFilesEnd)
{
    const std::vector<uint8_t> file = Tone(44100, 2, 1.0);
    const Reference ref = Decode(file);
    std::vector<uint8_t> garbage = file;
    for (int i = 0; i < 40000; ++i)
        garbage.push_back(uint8_t((i * 2654435761u) >> 13));
    std::vector<uint8_t> withPages = file;
    withPages.insert(withPages.end(), {'O', 'g', 'g', 'S', 0, 0});

    CapturedLog log;
    {
        nSample sample;
        ASSERT_TRUE(ReadOGGSample(garbage.data(), garbage.size(), "g.ogg", sample));
        EXPECT_EQ(int64_t(sample.frames), ref.Frames());
        ASSERT_TRUE(ReadOGGSample(withPages.data(), withPages.size(), "p.ogg", sample));
        EXPECT_EQ(int64_t(sample.frames), ref.Frames());
    }
    for (size_t cut : {file.size() / 2, file.size() - 100, size_t(5000)})
    {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> part(file.begin(), file.begin() + cut);
        nOGGStream stream;
        if (!stream.OpenMemory(part.data(), part.size(), "cut.ogg"))
            continue;
        const std::vector<int16_t> all = ReadAll(stream, 100000);
        EXPECT_LT(all.size(), ref.samples.size());
        EXPECT_TRUE(stream.IsEOF());
        // What did decode is the start of the whole file.
        if (!all.empty())
        {
            EXPECT_LE(MaxDifference(all.data(), ref.samples.data(), all.size() / 2), 1);
        }
    }
}

// Comment headers whose lengths claim more than the packet holds are refused
// before the decoder allocates from them (it would write before a buffer, or
// through a null one).
TEST(OggStream, CommentLengthsPastThePacketAreRefused)
{
    const std::vector<uint8_t> file = Tone(22050, 1, 0.2);
    const uint8_t kComment[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto found = std::search(file.begin(), file.end(), std::begin(kComment), std::end(kComment));
    ASSERT_NE(found, file.end());
    const size_t vendorAt = size_t(found - file.begin()) + 7;
    const uint32_t vendor = uint32_t(file[vendorAt]) | (uint32_t(file[vendorAt + 1]) << 8);
    const size_t countAt = vendorAt + 4 + vendor;
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
    };
    for (const Case& c : {Case{"vendor 2^32 - 1", vendorAt, 0xFFFFFFFFu}, Case{"vendor past the packet", vendorAt, 5000},
                          Case{"count past the packet", countAt, 0x40000000u},
                          Case{"comment past the packet", countAt + 4, 0x7FFFFFFFu}})
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = file;
        for (int i = 0; i < 4; ++i)
            bad[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
        CapturedLog log;
        nOGGStream stream;
        EXPECT_FALSE(stream.OpenMemory(bad.data(), bad.size(), "bad.ogg"));
        EXPECT_TRUE(log.Has("[!] Failed to initialize decoder for OGG stream 'bad.ogg'.")) << log.All();
        nSample sample;
        EXPECT_FALSE(ReadOGGSample(bad.data(), bad.size(), "bad.ogg", sample));
    }
    // The untouched file still opens.
    nOGGStream stream;
    CapturedLog log;
    EXPECT_TRUE(stream.OpenMemory(file.data(), file.size(), "good.ogg"));
}

std::vector<uint8_t> DataFile(const char* name)
{
    std::ifstream file(std::string(ZZ_TEST_DATA_DIR "/audio/") + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A file the fuzz target found: a comment count no packet could hold.
TEST(OggSample, FuzzFoundCommentCountIsRefused)
{
    const std::vector<uint8_t> comment = DataFile("comment-count-past-packet.ogg");
    ASSERT_FALSE(comment.empty());
    CapturedLog log;
    nSample sample;
    EXPECT_FALSE(ReadOGGSample(comment.data(), comment.size(), "c.ogg", sample));
    EXPECT_TRUE(log.Has("[!] Failed to initialize decoder for OGG stream 'c.ogg'."));
}

TEST(OggStream, SeekLandsOnTheSampleOfThatTime)
{
    const std::vector<uint8_t> file = Tone(48000, 2, 2.0);
    const Reference ref = Decode(file);
    CapturedLog log;
    nOGGStream stream;
    ASSERT_TRUE(stream.OpenMemory(file.data(), file.size(), "seek.ogg"));
    std::vector<uint8_t> buffer(size_t(stream.GetBufferSize()));
    struct Case
    {
        int32_t ms;
        int64_t frame; // where the first read starts
    };
    // Below 1024 samples a seek rewinds to the start.
    for (const Case& c : {Case{1500, 72000}, Case{0, 0}, Case{21, 0}, Case{22, 1056}, Case{333, 15984},
                          Case{1999, 95952}, Case{500, 24000}})
    {
        SCOPED_TRACE(c.ms);
        ReadAll(stream, 3); // somewhere else first
        ASSERT_TRUE(stream.Seek(c.ms));
        const int32_t got = stream.Read(buffer.data());
        ASSERT_GT(got, 0);
        const size_t count = size_t(got / 2);
        ASSERT_LE(c.frame * 2 + int64_t(count), int64_t(ref.samples.size()));
        EXPECT_LE(MaxDifference(reinterpret_cast<const int16_t*>(buffer.data()), ref.samples.data() + c.frame * 2, count), 1);
    }
    // Past the end: refused, and the stream reads nothing more.
    EXPECT_FALSE(stream.Seek(2100));
    EXPECT_EQ(stream.Read(buffer.data()), 0);
    EXPECT_TRUE(stream.IsEOF());
    // A seek back to the start plays the whole file again.
    ASSERT_TRUE(stream.Seek(0));
    EXPECT_EQ(ReadAll(stream).size(), ref.samples.size());
}

// A seek into a long stream lands where decoding the whole stream from the
// start puts that sample, and reading on from there gives the same samples
// to the end: at every time, near the end, for both channel layouts.
TEST(OggStream, SeekIntoALongStreamLandsOnTheWholeDecodesSample)
{
    struct Case
    {
        int32_t rate, channels;
        double seconds;
    };
    for (const Case& c : {Case{44100, 2, 40.0}, Case{22050, 1, 25.0}})
    {
        SCOPED_TRACE(c.channels);
        const std::vector<uint8_t> file = Tone(c.rate, c.channels, c.seconds);
        const Reference ref = Decode(file);
        ASSERT_GT(ref.Frames(), 0);
        const int32_t lengthMs = int32_t(ref.Frames() * 1000 / c.rate);
        CapturedLog log;
        nOGGStream stream;
        ASSERT_TRUE(stream.OpenMemory(file.data(), file.size(), "long.ogg"));
        std::vector<int32_t> times = {lengthMs - 1, lengthMs / 2, 24, 543, 1000, 1001, lengthMs - 1000, 7777, 3,
                                      lengthMs - 20};
        for (int32_t ms = 250; ms < lengthMs; ms += 1737)
            times.push_back(ms);
        for (int32_t ms : times)
        {
            SCOPED_TRACE(ms);
            ASSERT_TRUE(stream.Seek(ms));
            // Below 1024 samples a seek rewinds to the start.
            const int64_t target = int64_t(ms) * c.rate / 1000;
            const int64_t frame = target < 1024 ? 0 : target;
            const std::vector<int16_t> after = ReadAll(stream, 4);
            ASSERT_FALSE(after.empty());
            ASSERT_LE(frame * c.channels + int64_t(after.size()), int64_t(ref.samples.size()));
            EXPECT_LE(MaxDifference(after.data(), ref.samples.data() + frame * c.channels, after.size()), 1);
        }
        // From a seek to the end, every sample is the whole decode's.
        ASSERT_TRUE(stream.Seek(lengthMs - 3000));
        const int64_t frame = int64_t(lengthMs - 3000) * c.rate / 1000;
        const std::vector<int16_t> rest = ReadAll(stream);
        ASSERT_EQ(int64_t(rest.size()), int64_t(ref.samples.size()) - frame * c.channels);
        EXPECT_LE(MaxDifference(rest.data(), ref.samples.data() + frame * c.channels, rest.size()), 1);
        EXPECT_TRUE(stream.IsEOF());
        // Past the end: refused.
        EXPECT_FALSE(stream.Seek(lengthMs + 500));
        EXPECT_EQ(ReadAll(stream).size(), 0u);
    }
}

} // namespace
