/*
 * Tests the script natives over an nMixer in two settings. RecordingMixer is a mock that writes
 * each call as a text line and answers values the test sets, so every native's forwarded
 * arguments, its result, its range handling and its refusals can be compared line by line.
 * MixerNativesOnOpenAL runs the same natives over a threaded OpenAL mixer on a null backend, where
 * channel states really change. Both fixtures bind the mixer and sounds as root-table references,
 * and both close the VM in TearDown before releasing their own counts on the shared objects.
 * StreamFiles mounts a temporary folder so that stream starts find readable files.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../audio/AudioTestSupport.h"
#include "../../support/RunBounded.h"
#include "../../support/ScriptHarness.h"
#include "audio/nALThread.h"
#include "audio/nMixer.h"
#include "audio/nMixerDataSlot.h"
#include "audio/nSound.h"
#include "audio/nThreadedMixer.h"
#include "core/Clock.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

namespace {

// Records every call with its arguments as one line and answers what the
// test sets; slots are named by the sound that owns them.
class RecordingMixer : public nMixer
{
public:
    // Note runs first, then the comma operator yields the value after it, so each getter records
    // its call and still answers.
    bool Open() override { return Note("Open"), true; }
    bool Close() override { return Note("Close"), true; }
    void Suspend() override { Note("Suspend"); }
    void Resume() override { Note("Resume"); }
    void SetGain(float gain) override { Note("SetGain " + Num(gain)); }
    float GetGain() override { return Note("GetGain"), 1.0f; }
    // Answers fastAnswer, so a test can make every fast start fail at once.
    bool StartSoundFast(int32_t channel, nMixerDataSlot* slot) override
    {
        Note("StartSoundFast " + std::to_string(channel) + " " + Slot(slot));
        return fastAnswer;
    }
    int32_t StartSound(int32_t channel, nMixerDataSlot* slot) override
    {
        Note("StartSound " + std::to_string(channel) + " " + Slot(slot));
        return channelAnswer;
    }
    bool StartStreamFast(int32_t channel, const char* path) override
    {
        Note("StartStreamFast " + std::to_string(channel) + " " + path);
        return fastAnswer;
    }
    int32_t StartStream(int32_t channel, const char* path) override
    {
        Note("StartStream " + std::to_string(channel) + " " + path);
        return channelAnswer;
    }
    void StopChannel(int32_t channel) override { Note("StopChannel " + std::to_string(channel)); }
    void PauseChannel(int32_t channel) override { Note("PauseChannel " + std::to_string(channel)); }
    void ResumeChannel(int32_t channel) override { Note("ResumeChannel " + std::to_string(channel)); }
    int32_t LockChannel() override { return Note("LockChannel"), channelAnswer; }
    void UnlockChannel(int32_t channel) override { Note("UnlockChannel " + std::to_string(channel)); }
    void UnlockAllChannels() override { Note("UnlockAllChannels"); }
    float GetChannelPitch(int32_t channel) override { return Note("GetChannelPitch " + std::to_string(channel)), 1.0f; }
    float GetChannelGain(int32_t channel) override { return Note("GetChannelGain " + std::to_string(channel)), 1.0f; }
    float GetChannelPanning(int32_t channel) override
    {
        return Note("GetChannelPanning " + std::to_string(channel)), 0.0f;
    }
    bool GetChannelLoopMode(int32_t channel) override
    {
        return Note("GetChannelLoopMode " + std::to_string(channel)), false;
    }
    int32_t GetChannelLoopPosition(int32_t channel) override
    {
        return Note("GetChannelLoopPosition " + std::to_string(channel)), 0;
    }
    void SetChannelPitch(int32_t channel, float pitch) override
    {
        Note("SetChannelPitch " + std::to_string(channel) + " " + Num(pitch));
    }
    void SetChannelGain(int32_t channel, float gain) override
    {
        Note("SetChannelGain " + std::to_string(channel) + " " + Num(gain));
    }
    void SetChannelPanning(int32_t channel, float panning) override
    {
        Note("SetChannelPanning " + std::to_string(channel) + " " + Num(panning));
    }
    void SetChannelLoopMode(int32_t channel, nLoopMode mode) override
    {
        Note("SetChannelLoopMode " + std::to_string(channel) + " " + std::to_string(int32_t(mode)));
    }
    void SetChannelLoopPosition(int32_t channel, int32_t position) override
    {
        Note("SetChannelLoopPosition " + std::to_string(channel) + " " + std::to_string(position));
    }
    nChannelState GetChannelState(int32_t channel) override
    {
        Note("GetChannelState " + std::to_string(channel));
        return stateAnswer;
    }
    // Records the path and loads nothing; the fixture builds its sounds with slots of its own.
    nMixerDataSlot* LoadSound(const char* path) override { return Note(std::string("LoadSound ") + path), nullptr; }
    // Records the slot's name, which lets a test see a sound free its data through the mixer.
    void FreeSound(nMixerDataSlot* slot) override { Note("FreeSound " + Slot(slot)); }

    // The calls since the last Take.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    // Slots are named here so recorded lines read the same on every run instead of holding pointer
    // values.
    std::map<const nMixerDataSlot*, std::string> slotNames;
    bool fastAnswer = true;
    // 7 is a channel any start can return; -1 is the value the failure test sets.
    int32_t channelAnswer = 7;
    // Paused, so MixerChannelGetState answers 3 unless a test sets another state.
    nChannelState stateAnswer = nChannelStatePaused;

private:
    void Note(const std::string& line) { calls.push_back(line); }
    // %g keeps the lines short: 0.5 prints as "0.5", 2 as "2", -0.75 as "-0.75".
    static std::string Num(float value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", double(value));
        return text;
    }
    // A null slot prints "no-slot" and a slot not in slotNames "unknown-slot", so a wrong pointer
    // shows in the line.
    std::string Slot(const nMixerDataSlot* slot) const
    {
        if (!slot)
            return "no-slot";
        auto name = slotNames.find(slot);
        return name == slotNames.end() ? "unknown-slot" : name->second;
    }

    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// Binds the value a push left on the stack to a root-table name.
void BindGlobal(zztest::ScriptHarness& h, const char* name, bool pushed)
{
    // With the value at -1, the root table and then the name are pushed, leaving the value at -3;
    // sq_push copies it to the top, sq_newslot on the root at -3 takes the name and the copy, and
    // the final pop removes the root and the original value.
    ASSERT_TRUE(pushed) << name;
    HSQUIRRELVM v = h.Sq();
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_push(v, -3);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 2);
}

// The stream files the recording mixer's cases name: the natives post a
// stream only when its file reads.
class StreamFiles
{
public:
    // Builds the cases' files: three with the four bytes "OggS", a zero-length empty.ogg, and a
    // folder named folder.ogg, then mounts a CFile driver over the folder with a trailing slash.
    StreamFiles()
    {
        std::filesystem::create_directories(m_folder / "folder.ogg");
        for (const char* name : {"music.ogg", "loop.ogg", "a.ogg"})
            std::ofstream(m_folder / name, std::ios::binary) << "OggS";
        std::ofstream(m_folder / "empty.ogg", std::ios::binary);
        m_driver = new Bv::IO::CFile((m_folder.string() + "/").c_str());
        // The count taken here pairs with the Release in the destructor, which comes after the
        // unmount.
        m_driver->AddRef();
        Bv::Platform::Get()->GetFileSystem()->Mount(m_driver, nullptr);
    }
    ~StreamFiles()
    {
        Bv::Platform::Get()->GetFileSystem()->Unmount(m_driver);
        m_driver->Release();
        std::filesystem::remove_all(m_folder);
    }
    StreamFiles(const StreamFiles&) = delete;
    StreamFiles& operator=(const StreamFiles&) = delete;

private:
    // The process id in the name keeps concurrent runs from sharing a folder; the path is set
    // before the constructor body runs.
    std::filesystem::path m_folder =
        std::filesystem::temp_directory_path() / ("zz_mixer_streams_" + std::to_string(getpid()));
    Bv::IO::CFile* m_driver = nullptr;
};

class MixerNatives : public ::testing::Test
{
protected:
    // tone owns a slot named "tone-slot" and missing has none. nomixer and nosound are references
    // of the right type that hold no object.
    void SetUp() override
    {
        nMixerDataSlot* slot = new nMixerDataSlot;
        mixer.slotNames[slot] = "tone-slot";
        tone = new nSound(&mixer, "tone.wav", slot);
        tone->AddRef();
        // A sound whose file did not load keeps no slot.
        missing = new nSound(&mixer, "missing.wav", nullptr);
        missing->AddRef();
        clock = new Bv::Clock;
        clock->AddRef();
        Bind("g_mixer", PushNativeReference(h.Sq(), static_cast<nMixer*>(&mixer), objectTypeMixer, false));
        Bind("tone", PushSharedReference(h.Sq(), tone, objectTypeSound, false));
        Bind("missing", PushSharedReference(h.Sq(), missing, objectTypeSound, false));
        Bind("clk", PushSharedReference(h.Sq(), clock, objectTypeClock, false));
        Bind("nomixer", PushNativeReference(h.Sq(), nullptr, objectTypeMixer, false));
        Bind("nosound", PushNativeReference(h.Sq(), nullptr, objectTypeSound, false));
    }
    void TearDown() override
    {
        // The VM closes first, so the references held by scripts are dropped before the fixture
        // releases its own counts.
        h.vm->Close();
        for (nSharedObject* object : {static_cast<nSharedObject*>(tone), static_cast<nSharedObject*>(missing),
                                      static_cast<nSharedObject*>(clock)})
            nSharedObject::Release(object);
    }

    void Bind(const char* name, bool pushed) { BindGlobal(h, name, pushed); }

    zztest::ScriptHarness h;
    RecordingMixer mixer;
    StreamFiles streams;
    nSound* tone = nullptr;
    nSound* missing = nullptr;
    Bv::Clock* clock = nullptr;
};

// Each case gives a call, its result as script text and the exact lines the mixer must record.
// Starts without a channel pass -1, MixerMute and MixerUnmute set the gain to 0 and 1, and
// MixerChannelStart and MixerChannelStartStream turn the channel they get (7) into true.
TEST_F(MixerNatives, EachNativeCallsItsOperationWithItsArgumentsAndAnswersItsResult)
{
    struct Case
    {
        std::string call;
        std::string result;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {"MixerChannelGetState(g_mixer, 4)", "3", {"GetChannelState 4"}},
        {"MixerChannelStop(g_mixer, 5)", "null", {"StopChannel 5"}},
        {"MixerChannelPause(g_mixer, 6)", "null", {"PauseChannel 6"}},
        {"MixerChannelResume(g_mixer, 63)", "null", {"ResumeChannel 63"}},
        {"MixerSetGain(g_mixer, 0.5)", "null", {"SetGain 0.5"}},
        {"MixerSetGain(g_mixer, 2)", "null", {"SetGain 2"}},
        {"MixerSoundStartFast(g_mixer, tone)", "true", {"StartSoundFast -1 tone-slot"}},
        {"MixerSoundStart(g_mixer, tone)", "7", {"StartSound -1 tone-slot"}},
        {"MixerStreamStartFast(g_mixer, \"music.ogg\")", "true", {"StartStreamFast -1 music.ogg"}},
        {"MixerStreamStart(g_mixer, \"music.ogg\")", "7", {"StartStream -1 music.ogg"}},
        {"MixerMute(g_mixer)", "null", {"SetGain 0"}},
        {"MixerUnmute(g_mixer)", "null", {"SetGain 1"}},
        {"MixerChannelLock(g_mixer)", "7", {"LockChannel"}},
        {"MixerChannelUnlock(g_mixer, 2)", "null", {"UnlockChannel 2"}},
        {"MixerChannelUnlockAll(g_mixer)", "null", {"UnlockAllChannels"}},
        {"MixerChannelStart(g_mixer, 0, tone)", "true", {"StartSound 0 tone-slot"}},
        {"MixerChannelStartStream(g_mixer, 9, \"loop.ogg\")", "true", {"StartStream 9 loop.ogg"}},
        {"MixerChannelSetGain(g_mixer, 1, 0.25)", "null", {"SetChannelGain 1 0.25"}},
        {"MixerChannelSetPitch(g_mixer, 2, 1.5)", "null", {"SetChannelPitch 2 1.5"}},
        {"MixerChannelSetPanning(g_mixer, 3, -0.75)", "null", {"SetChannelPanning 3 -0.75"}},
        {"MixerChannelSetLoopMode(g_mixer, 4, LoopRepeat)", "null", {"SetChannelLoopMode 4 1"}},
        {"MixerChannelSetLoopMode(g_mixer, 4, LoopNone)", "null", {"SetChannelLoopMode 4 0"}},
        {"MixerChannelSetLoopPosition(g_mixer, 5, 1234)", "null", {"SetChannelLoopPosition 5 1234"}},
        // A sound whose file did not load goes to the mixer without data.
        {"MixerSoundStart(g_mixer, missing)", "7", {"StartSound -1 no-slot"}},
    };
    // Take after each case keeps one call's lines from leaking into the next comparison.
    for (const Case& c : cases)
    {
        EXPECT_EQ(h.Eval(c.call), c.result) << c.call;
        EXPECT_EQ(mixer.Take(), c.calls) << c.call;
    }
    // Results keep their script types.
    EXPECT_EQ(h.Eval("typeof MixerChannelGetState(g_mixer, 0)"), "integer");
    EXPECT_EQ(h.Eval("typeof MixerSoundStartFast(g_mixer, tone)"), "bool");
    EXPECT_EQ(h.Eval("typeof MixerChannelStart(g_mixer, 0, tone)"), "bool");
    // Empties the calls of the typeof checks.
    mixer.Take();
}

TEST_F(MixerNatives, FailedStartsShowInTheResults)
{
    // Every start now fails: -1 for a channel, false for a fast start, and the invalid state,
    // which the script sees as 0.
    mixer.channelAnswer = -1;
    mixer.fastAnswer = false;
    mixer.stateAnswer = nChannelStateInvalid;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"MixerSoundStart(g_mixer, missing)", "-1"},
        {"MixerSoundStartFast(g_mixer, missing)", "false"},
        {"MixerStreamStart(g_mixer, \"music.ogg\")", "-1"},
        {"MixerStreamStartFast(g_mixer, \"music.ogg\")", "false"},
        {"MixerChannelLock(g_mixer)", "-1"},
        {"MixerChannelStart(g_mixer, 0, missing)", "false"},
        {"MixerChannelStartStream(g_mixer, 0, \"music.ogg\")", "false"},
        {"MixerChannelGetState(g_mixer, 0)", "0"},
    };
    for (const auto& [call, result] : cases)
        EXPECT_EQ(h.Eval(call), result) << call;
    // Any channel but -1 counts as used.
    mixer.channelAnswer = 0;
    EXPECT_EQ(h.Eval("MixerChannelStart(g_mixer, 0, tone)"), "true");
    mixer.channelAnswer = 63;
    EXPECT_EQ(h.Eval("MixerChannelStartStream(g_mixer, -1, \"a.ogg\")"), "true");
}

// A stream file that cannot be read (not there, a folder, empty, no name)
// gets the stream's failure line and never reaches the mixer, whose fast
// start would have answered true for it.
TEST_F(MixerNatives, StreamsWhoseFileDoesNotReadAreRefusedWithTheirLine)
{
    // Each path is one way a file fails to read: absent, a directory, zero bytes, or an empty
    // name.
    const std::vector<std::string> paths = {"none.ogg", "folder.ogg", "empty.ogg", ""};
    const std::vector<std::pair<std::string, std::string>> natives = {
        {"MixerStreamStartFast(g_mixer, \"%s\")", "false"},
        {"MixerStreamStart(g_mixer, \"%s\")", "-1"},
        {"MixerChannelStartStream(g_mixer, 3, \"%s\")", "false"},
    };
    for (const std::string& path : paths)
    {
        for (const auto& [format, result] : natives)
        {
            char call[160];
            std::snprintf(call, sizeof call, format.c_str(), path.c_str());
            // Cleared so the log can be compared as exactly one line for this call.
            h.log.lines.clear();
            EXPECT_EQ(h.Eval(call), result) << call;
            // The refusal happens before the mixer, so nothing is recorded, even though a fast
            // start would have answered true.
            EXPECT_EQ(mixer.Take(), Calls{}) << call;
            EXPECT_EQ(h.log.lines, std::vector<std::string>{"[!] Failed to initialize decoder for OGG stream '" + path +
                                                            "'.\n"})
                << call;
        }
    }
}

// One StopChannel per channel, 0 to 63 in rising order, and nothing else.
TEST_F(MixerNatives, StopAllStopsEveryChannelInTurn)
{
    EXPECT_EQ(h.Eval("MixerChannelStopAll(g_mixer)"), "null");
    Calls expected;
    for (int channel = 0; channel < 64; ++channel)
        expected.push_back("StopChannel " + std::to_string(channel));
    EXPECT_EQ(mixer.Take(), expected);
}

// Integers outside the 32-bit range are clamped to 2147483647 or -2147483648 instead of keeping
// their low bits, so a huge channel stays invalid rather than landing on a real channel or on -1.
TEST_F(MixerNatives, ChannelsBeyondThirtyTwoBitsStayInvalidInsteadOfWrapping)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        // 2^32 - 1 would wrap to -1, "any free channel".
        {"MixerChannelStop(g_mixer, 4294967295)", "StopChannel 2147483647"},
        // 2^32 + 5 would wrap to channel 5.
        {"MixerChannelPause(g_mixer, 4294967301)", "PauseChannel 2147483647"},
        {"MixerChannelResume(g_mixer, -4294967296)", "ResumeChannel -2147483648"},
        {"MixerChannelStart(g_mixer, 4294967296, tone)", "StartSound 2147483647 tone-slot"},
        {"MixerChannelStartStream(g_mixer, 4294967295, \"a.ogg\")", "StartStream 2147483647 a.ogg"},
        {"MixerChannelSetGain(g_mixer, 4294967298, 0.5)", "SetChannelGain 2147483647 0.5"},
        {"MixerChannelGetState(g_mixer, 4294967296)", "GetChannelState 2147483647"},
        // 2^32 + 1 would wrap to "LoopRepeat".
        {"MixerChannelSetLoopMode(g_mixer, 1, 4294967297)", "SetChannelLoopMode 1 2147483647"},
        {"MixerChannelSetLoopPosition(g_mixer, 4294967297, -4294967297)",
         "SetChannelLoopPosition 2147483647 -2147483648"},
        // In range, out of the mixer's channels: passed on for the mixer to
        // ignore.
        {"MixerChannelUnlock(g_mixer, 64)", "UnlockChannel 64"},
        {"MixerChannelUnlock(g_mixer, -5)", "UnlockChannel -5"},
        {"MixerChannelStop(g_mixer, -1)", "StopChannel -1"},
    };
    // Only the recorded line is compared; each call's result is not checked here.
    for (const auto& [call, line] : cases)
    {
        // Each call must record exactly one line, its channel and other integers already clamped.
        h.Eval(call);
        EXPECT_EQ(mixer.Take(), Calls{line}) << call;
    }
}

// Each script constant equals the core enum it names; LoopRepeat and ChannelStatePaused are also
// pinned to 1 and 3.
TEST_F(MixerNatives, ConstantsHoldTheMixersCodes)
{
    const std::vector<std::pair<std::string, int>> constants = {
        {"LoopNone", nLoopNone},
        {"LoopRepeat", nLoopRepeat},
        {"ChannelStateInvalid", nChannelStateInvalid},
        {"ChannelStateStopped", nChannelStateStopped},
        {"ChannelStatePlaying", nChannelStatePlaying},
        {"ChannelStatePaused", nChannelStatePaused},
    };
    for (const auto& [name, value] : constants)
        EXPECT_EQ(h.Eval(name), std::to_string(value)) << name;
    EXPECT_EQ(h.Eval("LoopRepeat"), "1");
    EXPECT_EQ(h.Eval("ChannelStatePaused"), "3");
    // The state the mixer answers compares with them.
    mixer.stateAnswer = nChannelStatePlaying;
    EXPECT_EQ(h.Eval("MixerChannelGetState(g_mixer, 1) == ChannelStatePlaying"), "true");
}

// Each bad call fails with its own message: a reference of the wrong type, a null object, a wrong
// parameter type or a wrong count.
TEST_F(MixerNatives, WrongOrMissingReferencesFailTheCallWithoutReachingTheMixer)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"MixerChannelStop(tone, 1)", "error: Native reference to 'Mixer' expected, got 'Sound'"},
        {"MixerMute(clk)", "error: Native reference to 'Mixer' expected, got 'Clock'"},
        {"MixerChannelStopAll(nomixer)", "error: Object is null"},
        {"MixerSoundStart(nomixer, tone)", "error: Object is null"},
        {"MixerSoundStart(g_mixer, clk)", "error: Native reference to 'Sound' expected, got 'Clock'"},
        {"MixerSoundStartFast(g_mixer, g_mixer)", "error: Native reference to 'Sound' expected, got 'Mixer'"},
        {"MixerChannelStart(g_mixer, 0, nosound)", "error: Object is null"},
        {"MixerSoundStart(g_mixer, nosound)", "error: Object is null"},
        {"MixerChannelStop(1, 1)", "error: parameter 1 has an invalid type 'integer' ; expected: 'instance'"},
        {"MixerChannelStop(g_mixer, 1.5)", "error: parameter 2 has an invalid type 'float' ; expected: 'integer'"},
        {"MixerStreamStart(g_mixer, 3)", "error: parameter 2 has an invalid type 'integer' ; expected: 'string'"},
        {"MixerSetGain(g_mixer, \"loud\")", "error: parameter 2 has an invalid type 'string' ; expected: 'integer|float'"},
        {"MixerChannelStart(g_mixer, 0)", "error: wrong number of parameters"},
        {"MixerMute(g_mixer, 1)", "error: wrong number of parameters"},
    };
    for (const auto& [call, error] : cases)
        EXPECT_EQ(h.Eval(call), error) << call;
    // Checked once after all cases: none of them reached the mixer.
    EXPECT_TRUE(mixer.Take().empty());
}

// The script's reference holds its own count, so the sound outlives the fixture's Release and
// frees its slot only after the last reference is gone and garbage is collected.
TEST_F(MixerNatives, ScriptReferencesKeepTheSoundAlive)
{
    // The script's reference holds a count: dropping ours frees nothing.
    nSharedObject::Release(tone);
    tone = nullptr;
    // Releasing our count freed nothing, so no FreeSound is recorded.
    EXPECT_TRUE(mixer.Take().empty());
    EXPECT_EQ(h.Eval("MixerSoundStart(g_mixer, tone)"), "7");
    EXPECT_EQ(mixer.Take(), Calls{"StartSound -1 tone-slot"});
    // The last reference gone, the sound frees its sample through the mixer.
    ASSERT_TRUE(h.Run("tone = null; collectgarbage();"));
    // The sound's last reference gone, it frees its data through the mixer, which records the
    // slot's name.
    EXPECT_EQ(mixer.Take(), Calls{"FreeSound tone-slot"});
}

// The same natives over the OpenAL mixer on OpenAL Soft's null backend.
class MixerNativesOnOpenAL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The null driver is chosen only when the environment has set neither the driver nor a
        // config, so a tester's own setting wins.
        if (!std::getenv("ALSOFT_DRIVERS") && !std::getenv("ALSOFT_CONF"))
            setenv("ALSOFT_DRIVERS", "null", 1);
        // A two-second WAV and a 0.2-second Ogg at 22050 Hz; the short stream plays out quickly
        // enough for the loop test.
        ToneGen::Tone tone;
        tone.sampleRate = 22050;
        tone.seconds = 2.0;
        sounds.Put("tone.wav", ToneGen::MakeWav(tone));
        tone.seconds = 0.2;
        sounds.Put("short.ogg", ToneGen::MakeOgg(tone));
        // Gives the worker the files that sounds serves; missing.wav is never put, so its sound
        // gets no slot.
        nALThread::SetFileSystem(&sounds.files);
        ASSERT_TRUE(mixer.Open());
        toneSound = NewSound("@snd/tone.wav");
        missing = NewSound("@snd/missing.wav");
        Bind("g_mixer", PushNativeReference(h.Sq(), static_cast<nMixer*>(&mixer), objectTypeMixer, false));
        Bind("tone", PushSharedReference(h.Sq(), toneSound, objectTypeSound, false));
        Bind("missing", PushSharedReference(h.Sq(), missing, objectTypeSound, false));
    }
    // Script references drop first, then the fixture's counts, then the mixer closes through
    // RunBounded, and only then is the worker's file system cleared.
    void TearDown() override
    {
        h.vm->Close();
        nSharedObject::Release(toneSound);
        nSharedObject::Release(missing);
        RunBounded("closing the worker", [this] { EXPECT_TRUE(mixer.Close()); });
        nALThread::SetFileSystem(nullptr);
    }

    nSound* NewSound(const char* path)
    {
        // The slot comes from the mixer's own load; the fixture holds one count on the sound until
        // TearDown.
        nSound* sound = new nSound(&mixer, path, mixer.LoadSound(path));
        sound->AddRef();
        return sound;
    }

    void Bind(const char* name, bool pushed) { BindGlobal(h, name, pushed); }

    zztest::ScriptHarness h;
    AudioTest::SoundFiles sounds;
    nThreadedMixer<nALThread> mixer;
    nSound* toneSound = nullptr;
    nSound* missing = nullptr;
};

// The native asks for gain 0, as the recording mixer shows, yet this mixer reads back 0.0125;
// unmuting reads back exactly 1.
TEST_F(MixerNativesOnOpenAL, MuteLeavesTheFloorAndUnmuteRestores)
{
    EXPECT_EQ(h.Eval("MixerMute(g_mixer)"), "null");
    EXPECT_FLOAT_EQ(mixer.GetGain(), 0.0125f);
    EXPECT_EQ(h.Eval("MixerUnmute(g_mixer)"), "null");
    EXPECT_FLOAT_EQ(mixer.GetGain(), 1.0f);
}

// An unloaded sound starts nowhere: -1 on any channel, false on channel 3. Channel 0 then plays,
// and a start without a channel takes channel 1. After StopAll both read stopped. Channels 64 and
// 2^32, which clamps to 2147483647, lie past the mixer's channels and read 0.
TEST_F(MixerNativesOnOpenAL, SoundsStartOnChannelsAndUnloadedOnesDoNot)
{
    EXPECT_EQ(h.Eval("MixerSoundStart(g_mixer, missing)"), "-1");
    EXPECT_EQ(h.Eval("MixerChannelStart(g_mixer, 3, missing)"), "false");
    EXPECT_EQ(h.Eval("MixerChannelStart(g_mixer, 0, tone)"), "true");
    EXPECT_EQ(h.Eval("MixerChannelGetState(g_mixer, 0) == ChannelStatePlaying"), "true");
    // Channel 0 is busy: a start on any channel takes the next.
    EXPECT_EQ(h.Eval("MixerSoundStart(g_mixer, tone)"), "1");
    EXPECT_EQ(h.Eval("MixerChannelPause(g_mixer, 1)"), "null");
    EXPECT_EQ(h.Eval("MixerChannelGetState(g_mixer, 1)"), h.Eval("ChannelStatePaused"));
    EXPECT_EQ(h.Eval("MixerChannelStopAll(g_mixer)"), "null");
    for (const char* channel : {"0", "1"})
        EXPECT_EQ(h.Eval(std::string("MixerChannelGetState(g_mixer, ") + channel + ")"), h.Eval("ChannelStateStopped"));
    // Past the channels: nothing to ask, whatever the width.
    EXPECT_EQ(h.Eval("MixerChannelGetState(g_mixer, 64)"), "0");
    EXPECT_EQ(h.Eval("MixerChannelGetState(g_mixer, 4294967296)"), "0");
}

TEST_F(MixerNativesOnOpenAL, LoopRepeatBeforeAStreamStartMakesItLoop)
{
    // The loop mode is set before anything plays on channel 5, and the stream started afterward
    // keeps it.
    EXPECT_EQ(h.Eval("MixerChannelSetLoopMode(g_mixer, 5, LoopRepeat)"), "null");
    EXPECT_EQ(h.Eval("MixerChannelStartStream(g_mixer, 5, \"@snd/short.ogg\")"), "true");
    EXPECT_EQ(h.Eval("MixerChannelStartStream(g_mixer, 6, \"@snd/short.ogg\")"), "true");
    // A stream file that does not read starts nothing and gives false.
    EXPECT_EQ(h.Eval("MixerChannelStartStream(g_mixer, 7, \"@snd/none.ogg\")"), "false");
    // The stream without the loop plays out, twice over; the looping one,
    // started before it, is still playing then.
    EXPECT_TRUE(AudioTest::Eventually([&] { return mixer.GetChannelState(6) == nChannelStateStopped; }));
    EXPECT_EQ(h.Eval("MixerChannelStartStream(g_mixer, 6, \"@snd/short.ogg\")"), "true");
    EXPECT_TRUE(AudioTest::Eventually([&] { return mixer.GetChannelState(6) == nChannelStateStopped; }));
    EXPECT_EQ(mixer.GetChannelState(5), nChannelStatePlaying);
    EXPECT_TRUE(mixer.GetChannelLoopMode(5));
}

} // namespace
