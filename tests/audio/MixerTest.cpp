// The null mixer's answers, sounds and the cached sound factory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/nCachedMixerResourceFactory.h"
#include "audio/nMixerDataSlot.h"
#include "audio/nNullMixer.h"
#include "audio/nSound.h"
#include "core/nSharedPtr.h"

namespace {

// A mixer that hands out real slots and writes down what it is asked.
class RecordingMixer : public nNullMixer
{
public:
    // Hands out a fresh slot for every load, null path included, so the factory always gets a
    // non-null slot to keep and later free; the call is logged as "load " plus the path, or
    // "(null)".
    nMixerDataSlot* LoadSound(const char* path) override
    {
        calls.push_back(std::string("load ") + (path ? path : "(null)"));
        return new nMixerDataSlot();
    }
    // Only records the call and the pointer; a test can then match the freed pointer against the
    // slot the sound held.
    void FreeSound(nMixerDataSlot* slot) override
    {
        calls.push_back("free");
        freed.push_back(slot);
    }
    std::vector<std::string> calls;
    std::vector<nMixerDataSlot*> freed;
};

// Setters are ignored: after SetGain(0.25f) the gain still reads 1.0f. Start and lock calls fail
// with false or 0, and LoadSound gives no slot.
TEST(NullMixer, AnswersEveryCallWithItsDefault)
{
    nNullMixer mixer;
    nMixer& m = mixer;
    EXPECT_TRUE(m.Open());
    m.Suspend();
    m.Resume();
    m.SetGain(0.25f);
    EXPECT_EQ(m.GetGain(), 1.0f);
    EXPECT_FALSE(m.StartSoundFast(-1, nullptr));
    EXPECT_EQ(m.StartSound(-1, nullptr), 0);
    EXPECT_FALSE(m.StartStreamFast(3, "@fx/music.ogg"));
    EXPECT_EQ(m.StartStream(3, "@fx/music.ogg"), 0);
    EXPECT_EQ(m.LockChannel(), 0);
    m.UnlockChannel(0);
    m.UnlockAllChannels();
    // An out-of-range channel (-1), the first (0) and a high one (63) all get the same default
    // answers.
    for (int channel : {-1, 0, 63})
    {
        SCOPED_TRACE(channel);
        m.SetChannelPitch(channel, 2.0f);
        m.SetChannelGain(channel, 0.5f);
        m.SetChannelPanning(channel, -1.0f);
        m.SetChannelLoopMode(channel, nLoopRepeat);
        m.SetChannelLoopPosition(channel, 100);
        m.PauseChannel(channel);
        m.ResumeChannel(channel);
        m.StopChannel(channel);
        EXPECT_EQ(m.GetChannelPitch(channel), 1.0f);
        EXPECT_EQ(m.GetChannelGain(channel), 1.0f);
        EXPECT_EQ(m.GetChannelPanning(channel), 0.0f);
        EXPECT_FALSE(m.GetChannelLoopMode(channel));
        EXPECT_EQ(m.GetChannelLoopPosition(channel), 0);
        EXPECT_EQ(m.GetChannelState(channel), nChannelStateInvalid);
    }
    EXPECT_EQ(m.LoadSound("@fx/a.wav"), nullptr);
    m.FreeSound(nullptr);
    EXPECT_TRUE(m.Close());
}

// The null mixer's LoadSound returns null, yet the factory still makes a sound, with a null slot,
// and caches it under its path, so a second load returns the same object and the count stays at 1.
TEST(MixerFactory, NullMixerSoundsAreCachedWithoutData)
{
    nNullMixer mixer;
    nCachedMixerResourceFactory factory(&mixer);
    nSound* sound = factory.LoadSound("@fx/missing.wav");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetSlot(), nullptr);
    EXPECT_EQ(sound->GetMixer(), &mixer);
    EXPECT_STREQ(sound->GetPath().GetText(), "@fx/missing.wav");
    EXPECT_EQ(factory.LoadSound("@fx/missing.wav"), sound);
    EXPECT_EQ(factory.GetCount(), 1);
}

// Cache keys are the exact path text, so "@fx/a.wav" and "@fx/A.wav" are two sounds. A null path
// is its own key and is loaded once, which gives a count of 3 and three loads.
TEST(MixerFactory, OneLoadPerPathAndNullFindsTheUnnamedSound)
{
    RecordingMixer mixer;
    {
        nCachedMixerResourceFactory factory(&mixer);
        nSound* a = factory.LoadSound("@fx/a.wav");
        nSound* upper = factory.LoadSound("@fx/A.wav");
        EXPECT_NE(a, upper); // exact text
        EXPECT_EQ(factory.LoadSound("@fx/a.wav"), a);
        nSound* unnamed = factory.LoadSound(nullptr);
        ASSERT_NE(unnamed, nullptr);
        EXPECT_EQ(factory.LoadSound(nullptr), unnamed);
        EXPECT_EQ(factory.GetCount(), 3);
        EXPECT_EQ(mixer.calls, (std::vector<std::string>{"load @fx/a.wav", "load @fx/A.wav", "load (null)"}));
        // Cleared so that, after the scope, the log holds only the frees from the factory's end.
        mixer.calls.clear();
    }
    // The factory's end released every sound; each freed its sample.
    EXPECT_EQ(mixer.calls, (std::vector<std::string>{"free", "free", "free"}));
}

TEST(MixerFactory, SoundHeldElsewhereOutlivesTheFactoryAndFreesOnce)
{
    RecordingMixer mixer;
    nSharedPtr<nSound> kept;
    {
        nCachedMixerResourceFactory factory(&mixer);
        kept = factory.LoadSound("@fx/a.wav");
    }
    // The factory's end freed nothing, because `kept` still holds a reference to the sound.
    EXPECT_TRUE(mixer.freed.empty());
    nMixerDataSlot* slot = kept->GetSlot();
    // Dropping the last reference frees the sample exactly once, and it is the slot the sound
    // held.
    kept = nullptr;
    ASSERT_EQ(mixer.freed.size(), 1u);
    EXPECT_EQ(mixer.freed[0], slot);
}

TEST(MixerDataSlot, FillHoldsTheDataAndMarksReady)
{
    nMixerDataSlot slot;
    EXPECT_FALSE(slot.IsReady());
    nSharedPtr<nMixerData> data(new nMixerData());
    slot.Fill(data);
    EXPECT_TRUE(slot.IsReady());
    EXPECT_EQ(slot.GetData(), data.Get());
    // Two references: the local `data` and the one the slot took in Fill.
    EXPECT_EQ(data->GetRefCount(), 2);
    nMixerDataSlot failed;
    // A failed load fills with null. The slot still turns ready, so waiters stop waiting, but it
    // has no data.
    failed.Fill(nullptr);
    EXPECT_TRUE(failed.IsReady());
    EXPECT_EQ(failed.GetData(), nullptr);
}

} // namespace
