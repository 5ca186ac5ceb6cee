// What really came out: OpenAL Soft's wave back end records the mix, and
// our own WAV reader reads it back. These run as test entries of their own
// (OpenAL Soft reads its configuration once per process) and skip elsewhere.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../support/RunBounded.h"
#include "AudioTestSupport.h"
#include "audio/WAVSampleReader.h"
#include "audio/nALThread.h"
#include "audio/nSample.h"
#include "audio/nThreadedMixer.h"

using namespace AudioTest;

namespace {

using ALMixer = nThreadedMixer<nALThread>;

struct LoudRun
{
    size_t start = 0; // frames
    size_t length = 0;
};

constexpr int32_t kRate = 48000;
constexpr size_t kWindow = kRate / 100; // 10 ms

double Rms(const int16_t* samples, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

// Stretches of 10 ms windows louder than the threshold, gaps under 30 ms
// bridged (a loop's seam or a late buffer is no silence).
std::vector<LoudRun> LoudRuns(const std::vector<int16_t>& pcm, double threshold)
{
    std::vector<LoudRun> runs;
    const size_t windows = pcm.size() / kWindow;
    size_t quiet = 0;
    for (size_t w = 0; w < windows; ++w)
    {
        const bool loud = Rms(pcm.data() + w * kWindow, kWindow) > threshold;
        if (!loud)
        {
            ++quiet;
            continue;
        }
        if (!runs.empty() && quiet <= 3 && runs.back().start + runs.back().length + quiet * kWindow == w * kWindow)
            runs.back().length += (quiet + 1) * kWindow;
        else
            runs.push_back({w * kWindow, kWindow});
        quiet = 0;
    }
    return runs;
}

// Rising zero crossings per second over the middle of a run.
double Frequency(const std::vector<int16_t>& pcm, const LoudRun& run)
{
    const size_t from = run.start + run.length / 10;
    const size_t to = run.start + run.length - run.length / 10;
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (pcm[i - 1] < 0 && pcm[i] >= 0)
        {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? double(crossings - 1) * kRate / double(last - first) : 0.0;
}

void Sleep(int32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TEST(WaveBackend, TonesComeOutAtTheirPitchStopIsSilentAndMuteLeavesTheFloor)
{
    const char* out = std::getenv("ZZ_WAVE_OUT");
    if (!out)
        GTEST_SKIP() << "runs as its own test entry, with OpenAL Soft's wave back end";
    std::remove(out);

    CapturedLog log;
    SoundFiles sounds;
    ToneGen::Tone a;
    a.sampleRate = kRate;
    a.frequency = 440.0;
    a.seconds = 0.25;
    sounds.Put("a.wav", ToneGen::MakeWav(a));
    ToneGen::Tone b = a;
    b.frequency = 660.0;
    b.seconds = 0.3;
    sounds.Put("b.ogg", ToneGen::MakeOgg(b));
    nALThread::SetFileSystem(&sounds.files);
    {
        ALMixer mixer;
        ASSERT_TRUE(mixer.Open()) << log.All();
        nMixerDataSlot* slot = mixer.LoadSound("@snd/a.wav");
        ASSERT_NE(slot, nullptr);
        mixer.SetChannelLoopMode(0, nLoopRepeat);
        ASSERT_EQ(mixer.StartSound(0, slot), 0);
        Sleep(1000);
        mixer.StopChannel(0);
        Sleep(500);
        mixer.SetChannelLoopMode(1, nLoopRepeat);
        ASSERT_EQ(mixer.StartStream(1, "@snd/b.ogg"), 1);
        Sleep(1000);
        mixer.SetGain(0.0f);
        Sleep(500);
        mixer.FreeSound(slot);
        delete slot;
        RunBounded("closing the recording mixer", [&] { EXPECT_TRUE(mixer.Close()); });
    }
    nALThread::SetFileSystem(nullptr);

    std::ifstream file(out, std::ios::binary);
    ASSERT_TRUE(file) << out;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    nSample sample;
    ASSERT_EQ(ReadWAVSample(bytes.data(), bytes.size(), out, sample), WAVResult::Read) << log.All();
    ASSERT_EQ(sample.channels, 1);
    ASSERT_EQ(int32_t(sample.bits), 16);
    ASSERT_EQ(sample.sampleRate, kRate);
    const int16_t* data = reinterpret_cast<const int16_t*>(sample.pcm.get());
    const std::vector<int16_t> pcm(data, data + sample.frames);

    // A full-scale half-amplitude sine at the listener's 0.8: RMS ~ 9268.
    const double expected = 0.5 * 0.8 * 32767.0 / std::sqrt(2.0);
    const std::vector<LoudRun> runs = LoudRuns(pcm, expected / 10.0);
    ASSERT_EQ(runs.size(), 2u) << "loud stretches in " << sample.frames << " frames";
    const double tones[2] = {440.0, 660.0};
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(tones[i]);
        const LoudRun& run = runs[i];
        // Each tone plays for its second, well past the length of its file.
        EXPECT_GT(run.length, size_t(kRate * 0.8));
        EXPECT_LT(run.length, size_t(kRate * 1.3));
        EXPECT_NEAR(Frequency(pcm, run), tones[i], tones[i] * 0.02);
        const double rms = Rms(pcm.data() + run.start + run.length / 10, run.length * 8 / 10);
        EXPECT_NEAR(rms, expected, expected * 0.25);
    }
    // Between the stop and the stream: silence. After the mute the stream
    // plays on at the listener's floor of 0.01.
    EXPECT_GT(runs[1].start - (runs[0].start + runs[0].length), size_t(kRate * 0.3));
    const size_t tail = pcm.size() - (runs[1].start + runs[1].length);
    EXPECT_GT(tail, size_t(kRate * 0.3));
    const double floor = expected * 0.01 / 0.8;
    EXPECT_NEAR(Rms(pcm.data() + pcm.size() - tail + kWindow * 5, tail - kWindow * 5), floor, floor * 0.25);
}

TEST(MissingDevice, OpenFailsAndLeavesNoWorker)
{
    if (!std::getenv("ZZ_AUDIO_NO_DEVICE"))
        GTEST_SKIP() << "runs as its own test entry, with no OpenAL back end";
    CapturedLog log;
    RunBounded("opening without a device", [&] {
        ALMixer mixer;
        EXPECT_FALSE(mixer.Open());
        EXPECT_EQ(mixer.GetWorker(), nullptr);
        EXPECT_EQ(mixer.GetChannelState(0), nChannelStateInvalid);
        EXPECT_EQ(mixer.StartStream(-1, "@snd/a.ogg"), -1);
        EXPECT_FALSE(mixer.Close());
    });
    EXPECT_TRUE(log.Has("[!] OpenAL intialization failed.")) << log.All();
}

} // namespace
