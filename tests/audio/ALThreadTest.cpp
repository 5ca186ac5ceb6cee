// The OpenAL worker on OpenAL Soft's null backend: commands, channel choice,
// gains, samples and streams.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/RunBounded.h"
#include "AudioTestSupport.h"
#include "audio/nALThread.h"
#include "audio/nCachedMixerResourceFactory.h"
#include "audio/nMixerCommand.h"
#include "audio/nSound.h"
#include "audio/nThreadedMixer.h"

using namespace AudioTest;

namespace {

// Silence unless a test entry of its own names another backend.
const bool g_nullBackend = [] {
    if (!std::getenv("ALSOFT_DRIVERS") && !std::getenv("ALSOFT_CONF"))
        setenv("ALSOFT_DRIVERS", "null", 1);
    return true;
}();

using ALMixer = nThreadedMixer<nALThread>;

std::vector<uint8_t> Wav(double seconds, int32_t bits = 16, int32_t channels = 1)
{
    ToneGen::Tone tone;
    tone.seconds = seconds;
    tone.bits = bits;
    tone.channels = channels;
    tone.sampleRate = 22050;
    return ToneGen::MakeWav(tone);
}

std::vector<uint8_t> Ogg(double seconds, int32_t channels = 1)
{
    ToneGen::Tone tone;
    tone.seconds = seconds;
    tone.channels = channels;
    tone.sampleRate = 22050;
    return ToneGen::MakeOgg(tone);
}

// The pages up to the first with audio: a file that opens and then yields
// nothing.
std::vector<uint8_t> HeadersOnly(const std::vector<uint8_t>& ogg)
{
    size_t at = 0;
    while (at + 27 <= ogg.size())
    {
        uint64_t granule = 0;
        for (int i = 0; i < 8; ++i)
            granule |= uint64_t(ogg[at + 6 + size_t(i)]) << (8 * i);
        if (granule != 0)
            break;
        const size_t segments = ogg[at + 26];
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s)
            body += ogg[at + 27 + s];
        at += 27 + segments + body;
    }
    return std::vector<uint8_t>(ogg.begin(), ogg.begin() + std::ptrdiff_t(at));
}

class ALThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sounds.Put("short.wav", Wav(0.05));
        sounds.Put("long.wav", Wav(2.0));
        sounds.Put("deep.wav", Wav(0.1, 24));
        sounds.Put("short.ogg", Ogg(0.2));
        sounds.Put("long.ogg", Ogg(1.0, 2));
        sounds.Put("wide.ogg", Ogg(0.2, 3));
        sounds.Put("empty.ogg", HeadersOnly(Ogg(0.5)));
        nALThread::SetFileSystem(&sounds.files);
        ASSERT_TRUE(mixer.Open()) << log.All();
    }
    void TearDown() override
    {
        RunBounded("closing the worker", [this] { EXPECT_TRUE(mixer.Close()); });
        nALThread::SetFileSystem(nullptr);
    }

    // A slot whose sample has been decoded and uploaded.
    nMixerDataSlot* Load(const char* path)
    {
        nMixerDataSlot* slot = mixer.LoadSound(path);
        EXPECT_NE(slot, nullptr);
        if (slot)
            loaded.emplace_back(slot);
        return slot;
    }

    int32_t State(int32_t channel) { return mixer.GetChannelState(channel); }

    CapturedLog log;
    SoundFiles sounds;
    ALMixer mixer;
    std::vector<std::unique_ptr<nMixerDataSlot>> loaded;
};

TEST_F(ALThreadTest, OpensTheDeviceAndAnswersItsCommands)
{
    EXPECT_TRUE(log.Has("[H] OpenAL ready on device '")) << log.All();
    nMixerDataSlot* slot = Load("@snd/long.wav");
    EXPECT_EQ(mixer.StartSound(-1, slot), 0);
    EXPECT_TRUE(log.Has("[V] AL start on channel 0"));
    EXPECT_EQ(State(0), nChannelStatePlaying);
    EXPECT_EQ(State(1), nChannelStateStopped); // initial reads as stopped
    mixer.PauseChannel(0);
    EXPECT_EQ(State(0), nChannelStatePaused);
    mixer.ResumeChannel(0);
    EXPECT_EQ(State(0), nChannelStatePlaying);
    mixer.StopChannel(0);
    EXPECT_EQ(State(0), nChannelStateStopped);

    // Outside 0 to 63 nothing happens and nothing is answered.
    for (int32_t channel : {64, -5, -1, 1000})
    {
        SCOPED_TRACE(channel);
        EXPECT_EQ(State(channel), nChannelStateInvalid);
        EXPECT_EQ(mixer.GetChannelGain(channel), 1.0f);
        EXPECT_FALSE(mixer.GetChannelLoopMode(channel));
        mixer.UnlockChannel(channel);
    }
    EXPECT_EQ(mixer.StartSound(64, slot), -1);

    nMixerReply reply;
    for (int32_t code : {17, 23, 0})
    {
        nMixerCommand* command = new nMixerCommand(static_cast<nMixerCommandId>(code), 0);
        mixer.PostCommand(command, nullptr);
    }
    EXPECT_EQ(mixer.GetGain(), 1.0f); // every earlier command has run
    EXPECT_TRUE(log.Has("[*] Unknown mixer command 17.")) << log.All();
    EXPECT_TRUE(log.Has("[*] Unknown mixer command 23."));
    EXPECT_TRUE(log.Has("[*] Unknown mixer command 0."));
}

TEST_F(ALThreadTest, GainsPitchesAndLoopModesReadBack)
{
    struct GainCase
    {
        float set, read;
    };
    // The listener gain has a floor of 0.01: a master gain of 0 or below,
    // or one whose product is just under the floor, reads back 0.0125.
    for (const GainCase& c : {GainCase{0.0f, 0.0125f}, GainCase{0.5f, 0.5f}, GainCase{1.0f, 1.0f},
                              GainCase{-2.0f, 0.0125f}, GainCase{0.012f, 0.0125f}, GainCase{0.02f, 0.02f}})
    {
        SCOPED_TRACE(c.set);
        mixer.SetGain(c.set);
        EXPECT_NEAR(mixer.GetGain(), c.read, 1e-6);
    }
    mixer.SetChannelGain(3, 0.25f);
    mixer.SetChannelPitch(3, 1.5f);
    mixer.SetChannelPanning(3, 0.5f);
    EXPECT_EQ(mixer.GetChannelGain(3), 0.25f);
    EXPECT_EQ(mixer.GetChannelPitch(3), 1.5f);
    EXPECT_EQ(mixer.GetChannelPanning(3), -1.0f);
    EXPECT_EQ(mixer.GetChannelGain(4), 1.0f);
    mixer.SetChannelLoopMode(5, nLoopRepeat);
    EXPECT_TRUE(mixer.GetChannelLoopMode(5));
    mixer.SetChannelLoopMode(5, static_cast<nLoopMode>(7));
    EXPECT_FALSE(mixer.GetChannelLoopMode(5));
}

TEST_F(ALThreadTest, LockedChannelsAreNeverPickedAndAllLockedGivesNone)
{
    nMixerDataSlot* slot = Load("@snd/long.wav");
    EXPECT_EQ(mixer.LockChannel(), 0);
    EXPECT_EQ(mixer.StartSound(-1, slot), 1);
    EXPECT_EQ(mixer.LockChannel(), 2);
    EXPECT_EQ(mixer.StartSound(-1, slot), 3);
    mixer.UnlockChannel(0);
    EXPECT_EQ(mixer.StartSound(-1, slot), 0);

    for (int32_t i = 0; i < 60; ++i)
        EXPECT_NE(mixer.LockChannel(), -1);
    EXPECT_EQ(mixer.LockChannel(), -1); // none free: no channel is reserved twice
    // Every channel is locked or playing: a start takes the first unlocked.
    EXPECT_EQ(mixer.StartSound(-1, slot), 0);
    EXPECT_EQ(State(0), nChannelStatePlaying);
    mixer.UnlockAllChannels();
    mixer.StopChannel(1);
    EXPECT_EQ(mixer.LockChannel(), 1);
}

TEST_F(ALThreadTest, EveryChannelLockedRefusesStarts)
{
    nMixerDataSlot* slot = Load("@snd/long.wav");
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_EQ(mixer.LockChannel(), i);
    EXPECT_EQ(mixer.StartSound(-1, slot), -1);
    EXPECT_EQ(mixer.StartStream(-1, "@snd/long.ogg"), -1);
    // An explicit channel is the caller's choice, locked or not.
    EXPECT_EQ(mixer.StartSound(9, slot), 9);
    mixer.UnlockChannel(10);
    EXPECT_EQ(mixer.StartSound(-1, slot), 10);
}

TEST_F(ALThreadTest, SamplesThatCannotPlayAnswerNoChannel)
{
    nMixerDataSlot* deep = Load("@snd/deep.wav");
    nMixerDataSlot* missing = Load("@snd/missing.wav");
    EXPECT_EQ(mixer.StartSound(-1, deep), -1);
    EXPECT_TRUE(log.Has("[!] Unsupported PCM format in sample '@snd/deep.wav'.")) << log.All();
    EXPECT_EQ(mixer.StartSound(-1, missing), -1);
    EXPECT_FALSE(mixer.StartSoundFast(-1, nullptr));
    EXPECT_EQ(mixer.StartStream(-1, "@snd/missing.ogg"), -1);
    EXPECT_EQ(mixer.StartStream(-1, "@snd/long.wav"), -1);
    EXPECT_TRUE(log.Has("[!] Failed to initialize decoder for OGG stream '@snd/long.wav'."));
    EXPECT_EQ(mixer.StartStream(-1, "@snd/wide.ogg"), -1);
    EXPECT_TRUE(log.Has("[!] Unsupported PCM format in sample '@snd/wide.ogg'."));
    EXPECT_EQ(State(0), nChannelStateStopped);
}

// A start on a busy channel replaces what plays there, a stream included.
TEST_F(ALThreadTest, AStartOnABusyChannelReplacesItsSound)
{
    nMixerDataSlot* shortSound = Load("@snd/short.wav");
    nMixerDataSlot* longSound = Load("@snd/long.wav");
    mixer.SetChannelLoopMode(4, nLoopRepeat);
    EXPECT_EQ(mixer.StartSound(4, longSound), 4);
    mixer.SetChannelLoopMode(4, nLoopNone);
    EXPECT_EQ(mixer.StartSound(4, shortSound), 4);
    // The long looping sound would keep the channel playing.
    EXPECT_TRUE(Eventually([&] { return State(4) == nChannelStateStopped; }));

    mixer.SetChannelLoopMode(6, nLoopRepeat);
    EXPECT_EQ(mixer.StartStream(6, "@snd/short.ogg"), 6);
    EXPECT_EQ(State(6), nChannelStatePlaying);
    EXPECT_EQ(mixer.StartSound(6, shortSound), 6);
    // A stream still fed there would restart the source.
    EXPECT_TRUE(Eventually([&] { return State(6) == nChannelStateStopped; }));
    EXPECT_EQ(mixer.LockChannel(), 0);
}

TEST_F(ALThreadTest, FreeingAPlayingSoundStopsItsChannels)
{
    nMixerDataSlot* slot = Load("@snd/long.wav");
    mixer.SetChannelLoopMode(2, nLoopRepeat);
    EXPECT_EQ(mixer.StartSound(2, slot), 2);
    EXPECT_EQ(mixer.StartSound(7, slot), 7);
    mixer.FreeSound(slot);
    EXPECT_EQ(State(2), nChannelStateStopped);
    EXPECT_EQ(State(7), nChannelStateStopped);
    // The slot still holds its data, now without a buffer: nothing plays.
    EXPECT_EQ(mixer.StartSound(-1, slot), -1);
}

TEST_F(ALThreadTest, StreamsEndOrLoopAndBusyChannelsStayTheirs)
{
    EXPECT_EQ(mixer.StartStream(-1, "@snd/short.ogg"), 0);
    EXPECT_TRUE(log.Has("[V] AL stream on channel 0"));
    // A streaming channel is never free, whatever its source reads.
    EXPECT_EQ(mixer.LockChannel(), 1);
    EXPECT_TRUE(Eventually([&] { return State(0) == nChannelStateStopped; }));
    // Once played out the stream is gone and its channel free again.
    EXPECT_TRUE(Eventually([&] {
        const int32_t channel = mixer.LockChannel();
        if (channel >= 0)
            mixer.UnlockChannel(channel);
        return channel == 0;
    }));
    EXPECT_TRUE(log.Has("[H] OGG Vorbis audio stream closed."));

    // Looping: set on the channel before the start, read back from the stream.
    mixer.SetChannelLoopMode(5, nLoopRepeat);
    EXPECT_EQ(mixer.StartStream(5, "@snd/short.ogg"), 5);
    EXPECT_TRUE(mixer.GetChannelLoopMode(5));
    const int rewindsBefore = log.Count("[H] OGG Vorbis audio stream '@snd/short.ogg'");
    // Well past three lengths of the file it still plays.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(State(5), nChannelStatePlaying);
    EXPECT_EQ(log.Count("[H] OGG Vorbis audio stream '@snd/short.ogg'"), rewindsBefore);
    // Loop off: it plays out and ends.
    mixer.SetChannelLoopMode(5, nLoopNone);
    EXPECT_TRUE(Eventually([&] { return State(5) == nChannelStateStopped; }));
}

// A stream that opens but yields nothing, looping or not, ends instead of
// holding the worker in its update.
TEST_F(ALThreadTest, AStreamThatYieldsNothingEnds)
{
    for (nLoopMode loop : {nLoopRepeat, nLoopNone})
    {
        SCOPED_TRACE(loop);
        mixer.SetChannelLoopMode(8, loop);
        RunBounded("a stream without audio", [&] {
            EXPECT_EQ(mixer.StartStream(8, "@snd/empty.ogg"), 8);
            EXPECT_EQ(mixer.GetGain(), 1.0f); // the worker still answers
        });
        // Gone from the streams, its channel is free again: all 64 lock.
        EXPECT_TRUE(Eventually([&] {
            int32_t locked = 0;
            while (mixer.LockChannel() >= 0)
                ++locked;
            mixer.UnlockAllChannels();
            return locked == 64;
        }));
    }
}

// A paused stream stays paused through the updates that keep it fed.
TEST_F(ALThreadTest, APausedStreamStaysPaused)
{
    EXPECT_EQ(mixer.StartStream(3, "@snd/long.ogg"), 3);
    mixer.PauseChannel(3);
    for (int i = 0; i < 10; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        EXPECT_EQ(State(3), nChannelStatePaused);
    }
    mixer.ResumeChannel(3);
    EXPECT_EQ(State(3), nChannelStatePlaying);
    mixer.StopChannel(3);
    EXPECT_EQ(State(3), nChannelStateStopped);
}

TEST_F(ALThreadTest, SoundsThroughTheFactoryLoadPlayAndFree)
{
    {
        nCachedMixerResourceFactory factory(&mixer);
        nSound* sound = factory.LoadSound("@snd/long.wav");
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(sound->GetSlot(), nullptr);
        EXPECT_EQ(mixer.StartSound(-1, sound->GetSlot()), 0);
        EXPECT_TRUE(log.Has("Sample format: 22KHz@16bit, 1 channel(s)."));
    }
    // The factory's sound freed its sample while it played.
    EXPECT_EQ(State(0), nChannelStateStopped);
}

TEST_F(ALThreadTest, SuspendedWorkerClosesWithoutHanging)
{
    mixer.Suspend();
    AudioTest::WaitFor(log, "[V] AL worker thread starting wait on resume event.");
    // TearDown closes it.
}

} // namespace
