// The threaded mixer and its command ring over a fake worker: which command
// each call posts, what it answers, and how posting waits.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestSupport.h"
#include "../support/RunBounded.h"
#include "audio/nMixerCommand.h"
#include "audio/nMixerCommandRing.h"
#include "audio/nMixerWorker.h"
#include "audio/nThreadedMixer.h"

namespace {

// One executed command, copied under the worker's lock. The path is kept as text so the record
// does not depend on the command living on; `data` is only compared, never used.
struct Recorded
{
    int32_t id;
    int32_t channel;
    std::string path;
    int32_t intValue;
    float floatValue;
    nSharedObject* data;
    bool wantsReply;
};

// What the fake's next construction does; tests set these before Open.
struct FakeScript
{
    // startFails makes Start return false before any thread starts; deviceFails makes OpenDevice
    // fail on the worker.
    std::atomic<bool> startFails{false};
    std::atomic<bool> deviceFails{false};
    // While set the worker holds each command until the test lets it go.
    std::atomic<bool> gated{false};
    // The count of commands a gated worker may run. The worker waits while released <= executed:
    // with released 1 and executed 0 the first command runs, then the second waits until released
    // reaches 2.
    std::atomic<int32_t> released{0};
    // While set, loads answer at once but fill their slot only on request.
    std::atomic<bool> holdFills{false};
};
// Global, because the worker reads it from its own thread, and each field is atomic for that
// reason. SetUp resets it for every test.
FakeScript g_script;

class FakeWorker : public nMixerWorker
{
public:
    FakeWorker() : nMixerWorker("Fake Mixer") {}
    // Joins the thread so the worker does not end while its thread still runs Execute.
    ~FakeWorker() override { Join(); }

    bool Start() override { return g_script.startFails ? false : nMixerWorker::Start(); }

    std::vector<Recorded> Commands()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_commands;
    }
    size_t CommandCount()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_commands.size();
    }
    // Holds the lock because Execute adds slots to m_held on the worker thread. Each held slot is
    // filled once and then forgotten.
    void FillHeldSlots(nMixerData* data)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (nMixerDataSlot* slot : m_held)
            slot->Fill(data);
        m_held.clear();
    }

    // Raised only after the gate, so it counts the commands let through, not those merely
    // recorded.
    std::atomic<int32_t> executed{0};
    std::atomic<bool> closedDevice{false};

protected:
    bool OpenDevice() override { return !g_script.deviceFails; }
    void CloseDevice() override { closedDevice = true; }
    // Records before the gate, so CommandCount already shows a command that is still held. The
    // gated-ring test depends on this to see the first command taken.
    void Execute(nMixerCommand& c) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_commands.push_back({int32_t(c.id), c.channel, c.path.GetText() ? c.path.GetText() : "", c.intValue,
                                  c.floatValue, c.data, c.reply != nullptr});
        }
        if (g_script.gated)
        {
            Bv::Threading::SpinWait spin;
            while (g_script.released.load() <= executed.load())
                spin.Once();
        }
        ++executed;
        switch (c.id)
        {
        case nMixerCommandId::LoadSound:
        {
            // The answer comes before the fill. With holdFills the caller gets a slot that is not
            // yet ready until FillHeldSlots; otherwise the slot is filled with null at once.
            nMixerDataSlot* slot = new nMixerDataSlot();
            if (g_script.holdFills)
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_held.push_back(slot);
            }
            c.AnswerSlot(slot);
            if (!g_script.holdFills)
                slot->Fill(nullptr);
            break;
        }
        case nMixerCommandId::FreeSound:
            c.AnswerInt(1);
            break;
        case nMixerCommandId::StartSound:
        case nMixerCommandId::StartStream:
            // Any negative channel answers 5, and any other answers itself. StartSound(-1)
            // therefore returns 5, while StartStream(11) returns 11.
            c.AnswerInt(c.channel < 0 ? 5 : c.channel);
            break;
        case nMixerCommandId::GetChannelState:
        {
            // Raw states for channels 0 to 4, and 0 for any other. The table test expects the
            // mixer to turn these into 1, 2, 3, 1 and 0.
            static const int32_t kStates[] = {0x1011, 0x1012, 0x1013, 0x1014, 0x1234};
            c.AnswerInt(c.channel >= 0 && c.channel < 5 ? kStates[c.channel] : 0);
            break;
        }
        case nMixerCommandId::LockChannel:
            c.AnswerInt(7);
            break;
        case nMixerCommandId::GetGain:
            c.AnswerFloat(0.5f);
            break;
        case nMixerCommandId::GetChannelGain:
            // Scales with the channel: channel 2 answers 0.5.
            c.AnswerFloat(0.25f * float(c.channel));
            break;
        case nMixerCommandId::GetChannelPitch:
            c.AnswerFloat(1.5f);
            break;
        case nMixerCommandId::GetChannelLoopMode:
            c.AnswerInt(c.channel == 3 ? 1 : 0);
            break;
        default:
            break;
        }
    }

private:
    std::mutex m_lock;
    std::vector<Recorded> m_commands;
    std::vector<nMixerDataSlot*> m_held;
};

using FakeMixer = nThreadedMixer<FakeWorker>;

class ThreadedMixerTest : public ::testing::Test
{
protected:
    // The script is global, so a setting left by one test must not reach the next.
    void SetUp() override
    {
        g_script.startFails = false;
        g_script.deviceFails = false;
        g_script.gated = false;
        g_script.released = 0;
        g_script.holdFills = false;
    }
    // Opens the gate wide: with released at 1 << 30, the check released <= executed is false for
    // any count a test reaches, so no gated worker waits.
    void TearDown() override
    {
        g_script.gated = false;
        g_script.released = 1 << 30;
    }
};

// Keeps a reference to see whether the mixer passes it on.
class CountedData : public nMixerData
{
};

TEST_F(ThreadedMixerTest, EachCallPostsItsCommandAndReadsItsAnswer)
{
    FakeMixer mixer;
    // A second Open on an open mixer succeeds and keeps the same worker, which the test reads
    // next.
    ASSERT_TRUE(mixer.Open());
    EXPECT_TRUE(mixer.Open()); // already open: the same worker
    FakeWorker* worker = mixer.GetWorker();
    ASSERT_NE(worker, nullptr);

    nMixerDataSlot slot;
    CountedData* data = new CountedData();
    // The test's own reference. Fill takes another, which is why the end expects a count of 2.
    data->AddRef();
    slot.Fill(data);

    struct Row
    {
        const char* call;
        std::function<std::string()> run;
        int32_t id;
        int32_t channel;
        int32_t intValue;
        float floatValue;
        bool wantsReply;
        std::string answer;
    };
    // Each row gives the call, the command id and fields it must post, whether it waits for a
    // reply, and the answer it returns. The Fast variants answer true at once without a reply. An
    // unknown loop mode (5) posts an intValue of 0.
    const std::vector<Row> rows = {
        {"SetGain", [&] { mixer.SetGain(0.75f); return std::string(); }, 12, -1, 0, 0.75f, false, ""},
        {"GetGain", [&] { return std::to_string(mixer.GetGain()); }, 18, -1, 0, 0, true, std::to_string(0.5f)},
        {"StartSoundFast", [&] { return std::to_string(mixer.StartSoundFast(4, &slot)); }, 3, 4, 0, 0, false, "1"},
        {"StartSound", [&] { return std::to_string(mixer.StartSound(-1, &slot)); }, 3, -1, 0, 0, true, "5"},
        {"StartStreamFast", [&] { return std::to_string(mixer.StartStreamFast(2, "@m/a.ogg")); }, 4, 2, 0, 0, false, "1"},
        {"StartStream", [&] { return std::to_string(mixer.StartStream(11, "@m/b.ogg")); }, 4, 11, 0, 0, true, "11"},
        {"StopChannel", [&] { mixer.StopChannel(6); return std::string(); }, 7, 6, 0, 0, false, ""},
        {"PauseChannel", [&] { mixer.PauseChannel(8); return std::string(); }, 6, 8, 0, 0, false, ""},
        {"ResumeChannel", [&] { mixer.ResumeChannel(9); return std::string(); }, 8, 9, 0, 0, false, ""},
        {"LockChannel", [&] { return std::to_string(mixer.LockChannel()); }, 9, -1, 0, 0, true, "7"},
        {"UnlockChannel", [&] { mixer.UnlockChannel(7); return std::string(); }, 10, 7, 0, 0, false, ""},
        {"GetChannelPitch", [&] { return std::to_string(mixer.GetChannelPitch(2)); }, 20, 2, 0, 0, true, std::to_string(1.5f)},
        {"GetChannelGain", [&] { return std::to_string(mixer.GetChannelGain(2)); }, 19, 2, 0, 0, true, std::to_string(0.5f)},
        {"GetChannelLoopMode on", [&] { return std::to_string(mixer.GetChannelLoopMode(3)); }, 22, 3, 0, 0, true, "1"},
        {"GetChannelLoopMode off", [&] { return std::to_string(mixer.GetChannelLoopMode(4)); }, 22, 4, 0, 0, true, "0"},
        {"SetChannelPitch", [&] { mixer.SetChannelPitch(1, 2.0f); return std::string(); }, 14, 1, 0, 2.0f, false, ""},
        {"SetChannelGain", [&] { mixer.SetChannelGain(1, 0.125f); return std::string(); }, 13, 1, 0, 0.125f, false, ""},
        {"SetChannelPanning", [&] { mixer.SetChannelPanning(1, -0.5f); return std::string(); }, 15, 1, 0, -0.5f, false, ""},
        {"SetChannelLoopMode 1", [&] { mixer.SetChannelLoopMode(1, nLoopRepeat); return std::string(); }, 16, 1, 1, 0, false, ""},
        {"SetChannelLoopMode 5", [&] { mixer.SetChannelLoopMode(1, static_cast<nLoopMode>(5)); return std::string(); }, 16, 1, 0, 0, false, ""},
        {"state initial", [&] { return std::to_string(mixer.GetChannelState(0)); }, 5, 0, 0, 0, true, "1"},
        {"state playing", [&] { return std::to_string(mixer.GetChannelState(1)); }, 5, 1, 0, 0, true, "2"},
        {"state paused", [&] { return std::to_string(mixer.GetChannelState(2)); }, 5, 2, 0, 0, true, "3"},
        {"state stopped", [&] { return std::to_string(mixer.GetChannelState(3)); }, 5, 3, 0, 0, true, "1"},
        {"state unknown", [&] { return std::to_string(mixer.GetChannelState(4)); }, 5, 4, 0, 0, true, "0"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.call);
        const size_t before = worker->CommandCount();
        EXPECT_EQ(row.run(), row.answer);
        // Fire-and-forget calls return before the worker may have run them.
        Bv::Threading::SpinWait spin;
        // Fire-and-forget calls can return before the worker records anything, so wait for exactly
        // one new record.
        while (worker->CommandCount() == before)
            spin.Once();
        const std::vector<Recorded> commands = worker->Commands();
        ASSERT_EQ(commands.size(), before + 1);
        const Recorded& c = commands.back();
        EXPECT_EQ(c.id, row.id);
        EXPECT_EQ(c.channel, row.channel);
        EXPECT_EQ(c.intValue, row.intValue);
        EXPECT_EQ(c.floatValue, row.floatValue);
        EXPECT_EQ(c.wantsReply, row.wantsReply);
        // StartSound (id 3) must pass on the data held by the slot, not the slot itself.
        if (row.id == 3)
        {
            EXPECT_EQ(c.data, data);
        }
        // StartStream (id 4) carries its path; the row name tells the two stream calls apart.
        if (row.id == 4)
        {
            EXPECT_EQ(c.path, row.call == std::string("StartStream") ? "@m/b.ogg" : "@m/a.ogg");
        }
    }
    // Answered locally, without a command.
    const size_t before = worker->CommandCount();
    // Panning and loop position are answered locally, without a command. Null slots and paths fail
    // before posting, so only GetGain adds a command.
    EXPECT_EQ(mixer.GetChannelPanning(1), -1.0f);
    EXPECT_EQ(mixer.GetChannelLoopPosition(1), 0);
    mixer.SetChannelLoopPosition(1, 10);
    EXPECT_FALSE(mixer.StartSoundFast(1, nullptr));
    EXPECT_EQ(mixer.StartSound(1, nullptr), -1);
    EXPECT_EQ(mixer.LoadSound(nullptr), nullptr);
    mixer.FreeSound(nullptr);
    EXPECT_EQ(mixer.GetGain(), 0.5f);
    EXPECT_EQ(worker->CommandCount(), before + 1);
    EXPECT_TRUE(mixer.Close());
    // Close drops the worker, so later calls answer their defaults.
    EXPECT_EQ(mixer.GetWorker(), nullptr);
    // Ours and the slot's: every command let go of its own.
    EXPECT_EQ(data->GetRefCount(), 2);
    data->Release();
}

// Both calls wait for a reply: LoadSound for the slot (id 1, with its path), FreeSound (id 2) for
// the worker to be done with it. The test can therefore delete the slot as soon as FreeSound
// returns.
TEST_F(ThreadedMixerTest, LoadAndFreeHandOverTheSlotAndItsData)
{
    FakeMixer mixer;
    ASSERT_TRUE(mixer.Open());
    nMixerDataSlot* slot = mixer.LoadSound("@snd/a.wav");
    ASSERT_NE(slot, nullptr);
    mixer.FreeSound(slot);
    delete slot;
    const std::vector<Recorded> commands = mixer.GetWorker()->Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].id, 1);
    EXPECT_EQ(commands[0].path, "@snd/a.wav");
    EXPECT_TRUE(commands[0].wantsReply);
    EXPECT_EQ(commands[1].id, 2);
    EXPECT_TRUE(commands[1].wantsReply);
}

TEST_F(ThreadedMixerTest, WithoutAWorkerEveryCallAnswersItsDefaultAtOnce)
{
    // RunBounded turns a call that waits for a reply no worker will send into a failure rather
    // than a hang. With no worker, start and lock calls answer -1, and Close answers false.
    RunBounded("calls on a mixer never opened", [] {
        FakeMixer mixer;
        nMixerDataSlot slot;
        slot.Fill(nullptr);
        EXPECT_EQ(mixer.GetGain(), 1.0f);
        EXPECT_EQ(mixer.GetChannelPitch(0), 1.0f);
        EXPECT_EQ(mixer.GetChannelGain(0), 1.0f);
        EXPECT_EQ(mixer.GetChannelState(0), nChannelStateInvalid);
        EXPECT_EQ(mixer.StartSound(-1, &slot), -1);
        EXPECT_FALSE(mixer.StartSoundFast(-1, &slot));
        EXPECT_EQ(mixer.StartStream(-1, "@m/a.ogg"), -1);
        EXPECT_FALSE(mixer.StartStreamFast(-1, "@m/a.ogg"));
        EXPECT_EQ(mixer.LockChannel(), -1);
        EXPECT_FALSE(mixer.GetChannelLoopMode(0));
        EXPECT_EQ(mixer.LoadSound("@m/a.wav"), nullptr);
        mixer.FreeSound(&slot);
        mixer.UnlockAllChannels();
        mixer.Suspend();
        mixer.Resume();
        EXPECT_FALSE(mixer.Close());
    });
}

// A thread that cannot start, or a device that does not open, leaves no
// worker behind: later calls answer their defaults instead of waiting.
TEST_F(ThreadedMixerTest, FailedStartsLeaveNoWorker)
{
    // The first pass fails the thread start; the second starts the thread but fails the device
    // open.
    for (bool startFails : {true, false})
    {
        SCOPED_TRACE(startFails ? "thread" : "device");
        g_script.startFails = startFails;
        g_script.deviceFails = !startFails;
        RunBounded("open that fails", [] {
            FakeMixer mixer;
            EXPECT_FALSE(mixer.Open());
            EXPECT_EQ(mixer.GetWorker(), nullptr);
            mixer.SetGain(0.5f);
            EXPECT_EQ(mixer.LockChannel(), -1);
            EXPECT_FALSE(mixer.Close());
        });
    }
}

TEST_F(ThreadedMixerTest, TheNinthPostWaitsForTheWorkerToTakeOne)
{
    // The gate holds each command on the worker, so the ring only fills.
    g_script.gated = true;
    FakeMixer mixer;
    ASSERT_TRUE(mixer.Open());
    FakeWorker* worker = mixer.GetWorker();
    // The first command is taken and held; eight more fill the ring.
    mixer.StopChannel(0);
    Bv::Threading::SpinWait spin;
    // Waits until the first command is out of the ring. Otherwise channels 1 to 8 would make nine
    // waiting commands, and the eighth post would already block here.
    while (worker->CommandCount() == 0)
        spin.Once();
    for (int32_t channel = 1; channel <= 8; ++channel)
        mixer.StopChannel(channel);
    EXPECT_EQ(worker->GetRing().GetCount(), nMixerCommandRing::kCapacity);

    std::atomic<bool> posted{false};
    std::thread poster([&] {
        mixer.StopChannel(9);
        posted = true;
    });
    // However long we look, the post cannot finish before a command is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // After 50 ms the ninth post has still not returned, and the worker has recorded only the held
    // command.
    EXPECT_FALSE(posted.load());
    EXPECT_EQ(worker->CommandCount(), 1u);
    // Lets the held command finish. The worker then takes the next one, which frees a cell for the
    // waiting post.
    g_script.released = 1;
    poster.join();
    EXPECT_TRUE(posted.load());
    // Opens the gate fully so Close can drain the eight queued commands.
    g_script.released = 1 << 30;
    RunBounded("close after the full ring", [&] { EXPECT_TRUE(mixer.Close()); });
}

TEST_F(ThreadedMixerTest, StartSoundWaitsUntilItsSlotIsFilled)
{
    g_script.holdFills = true;
    FakeMixer mixer;
    ASSERT_TRUE(mixer.Open());
    FakeWorker* worker = mixer.GetWorker();
    nMixerDataSlot* slot = mixer.LoadSound("@snd/slow.wav");
    ASSERT_NE(slot, nullptr);
    // With holdFills the load answers before its fill, so the slot is not ready yet.
    EXPECT_FALSE(slot->IsReady());

    std::atomic<int32_t> channel{-2};
    std::thread starter([&] { channel = mixer.StartSound(12, slot); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(channel.load(), -2);
    // Only the load was recorded: StartSound waits for the fill before it posts its command.
    EXPECT_EQ(worker->CommandCount(), 1u); // the load only

    CountedData* data = new CountedData();
    // Filling the held slot releases StartSound. It then posts id 3 carrying this data and returns
    // channel 12.
    worker->FillHeldSlots(data);
    starter.join();
    EXPECT_EQ(channel.load(), 12);
    const std::vector<Recorded> commands = worker->Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].id, 3);
    EXPECT_EQ(commands[1].data, data);
    mixer.FreeSound(slot);
    delete slot;
    EXPECT_TRUE(mixer.Close());
}

TEST_F(ThreadedMixerTest, UnlockAllPostsOneCommandPerChannelInOrder)
{
    g_script.gated = true;
    FakeMixer mixer;
    ASSERT_TRUE(mixer.Open());
    FakeWorker* worker = mixer.GetWorker();
    // Raises released by one only after the worker has run the previous command. The eight-cell
    // ring therefore fills again and again while UnlockAllChannels posts its 64 commands.
    std::thread releaser([&] {
        // Lets the worker go one command at a time, so the ring keeps filling.
        for (int32_t i = 1; i <= 64; ++i)
        {
            g_script.released = i;
            Bv::Threading::SpinWait spin;
            while (worker->executed.load() < i)
                spin.Once();
        }
    });
    mixer.UnlockAllChannels();
    releaser.join();
    g_script.released = 1 << 30;
    const std::vector<Recorded> commands = worker->Commands();
    ASSERT_EQ(commands.size(), 64u);
    for (int32_t channel = 0; channel < 64; ++channel)
    {
        // One id-10 command for each channel, 0 to 63, in that order.
        EXPECT_EQ(commands[size_t(channel)].id, 10);
        EXPECT_EQ(commands[size_t(channel)].channel, channel);
    }
    EXPECT_TRUE(mixer.Close());
}

TEST_F(ThreadedMixerTest, SuspendHoldsTheWorkerAndCloseStillEndsIt)
{
    CapturedLog log;
    FakeMixer mixer;
    ASSERT_TRUE(mixer.Open());
    FakeWorker* worker = mixer.GetWorker();
    mixer.Suspend();
    EXPECT_TRUE(log.Has("AL suspend mixer."));
    // Posts made while suspended wait in the ring.
    AudioTest::WaitFor(log, "[V] AL worker thread starting wait on resume event.");
    mixer.StopChannel(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(worker->CommandCount(), 0u);
    mixer.Resume();
    EXPECT_TRUE(log.Has("AL resume mixer."));
    // GetGain waits for a reply, so an answer shows the resumed worker runs commands again; the
    // earlier StopChannel is queued ahead of it.
    EXPECT_EQ(mixer.GetGain(), 0.5f); // answered, so the worker runs again
    EXPECT_TRUE(log.Has("[V] AL worker thread resuming."));

    // Closing a worker that waits for its resume.
    mixer.Suspend();
    AudioTest::WaitFor(log, "[V] AL worker thread starting wait on resume event.", 2);
    // Close must end a worker that is still waiting for its resume. RunBounded turns a hang into a
    // failure.
    RunBounded("close while suspended", [&] { EXPECT_TRUE(mixer.Close()); });
    EXPECT_EQ(mixer.GetWorker(), nullptr);
}

// Several threads post at once: every command runs once, and each thread's
// commands keep their order.
TEST_F(ThreadedMixerTest, ConcurrentPostersKeepTheirOrder)
{
    FakeMixer mixer;
    ASSERT_TRUE(mixer.Open());
    FakeWorker* worker = mixer.GetWorker();
    constexpr int32_t kThreads = 4;
    constexpr int32_t kPosts = 2000;
    std::vector<std::thread> posters;
    for (int32_t t = 0; t < kThreads; ++t)
        posters.emplace_back([&mixer, t] {
            for (int32_t i = 0; i < kPosts; ++i)
            {
                mixer.SetChannelPitch(t, float(i));
                if (i % 100 == 0)
                {
                    EXPECT_EQ(mixer.GetChannelPitch(t), 1.5f);
                }
            }
        });
    for (std::thread& p : posters)
        p.join();
    // GetGain is answered after the commands queued before it, so every pitch post has been
    // recorded once this returns.
    EXPECT_EQ(mixer.GetGain(), 0.5f); // after every earlier post has run
    std::vector<float> last(kThreads, -1.0f);
    size_t pitches = 0;
    for (const Recorded& c : worker->Commands())
    {
        if (c.id != 14)
            continue;
        ++pitches;
        // Pitches on each channel must strictly rise: a reordered or repeated post of one thread
        // would fail here. The total then shows none was lost.
        ASSERT_GT(c.floatValue, last[size_t(c.channel)]);
        last[size_t(c.channel)] = c.floatValue;
    }
    EXPECT_EQ(pitches, size_t(kThreads * kPosts));
    EXPECT_TRUE(mixer.Close());
}

TEST(MixerCommandRing, KeepsOrderAndAnswersWhatItDropsWithNone)
{
    nMixerReply reply;
    {
        nMixerCommandRing ring;
        EXPECT_EQ(ring.Take(), nullptr);
        for (int32_t i = 0; i < nMixerCommandRing::kCapacity; ++i)
            ring.Post(new nMixerCommand(nMixerCommandId::StopChannel, i));
        EXPECT_EQ(ring.GetCount(), 8);
        for (int32_t i = 0; i < 5; ++i)
        {
            nMixerCommand* c = ring.Take();
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->channel, i);
            delete c;
        }
        // Wraps around the end of the array.
        for (int32_t i = 8; i < 13; ++i)
            ring.Post(new nMixerCommand(nMixerCommandId::StopChannel, i));
        for (int32_t i = 5; i < 13; ++i)
        {
            nMixerCommand* c = ring.Take();
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->channel, i);
            delete c;
        }
        EXPECT_EQ(ring.Take(), nullptr);
        nMixerCommand* waiting = new nMixerCommand(nMixerCommandId::GetGain);
        waiting->reply = &reply;
        // Left in the ring on purpose. The ring's end must answer it with a null result, or a
        // poster waiting on `reply` would never wake.
        ring.Post(waiting);
    }
    EXPECT_TRUE(reply.IsReady());
    EXPECT_EQ(reply.GetResult(), nullptr);
}

// Records go from the poster to the worker, which frees them, and are
// recycled: a live record is never handed out twice, whichever thread freed
// it and whether that thread has ended since.
TEST(MixerCommandRecords, ALiveRecordIsNeverHandedOutTwice)
{
    constexpr int32_t kBurst = 3000;
    std::vector<nMixerCommand*> live;
    for (int32_t round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<nMixerCommand*> posted;
        for (int32_t i = 0; i < kBurst; ++i)
        {
            // Each record gets a unique floatValue. If a live record were handed out again, it
            // would be overwritten, and the final set of values would shrink.
            nMixerCommand* c = new nMixerCommand(nMixerCommandId::SetChannelGain, i & 63);
            c->floatValue = float(round * kBurst + i);
            posted.push_back(c);
        }
        ASSERT_EQ(std::set<nMixerCommand*>(posted.begin(), posted.end()).size(), posted.size());
        // Half of each burst is freed by a thread that then ends, as a
        // worker does; the rest stays live into the next rounds, where it
        // is freed here, on the thread that allocated it.
        std::thread worker([&] {
            for (size_t i = 0; i < posted.size(); i += 2)
                delete posted[i];
        });
        worker.join();
        for (size_t i = 1; i < posted.size(); i += 2)
            live.push_back(posted[i]);
        ASSERT_EQ(std::set<nMixerCommand*>(live.begin(), live.end()).size(), live.size());
        for (size_t i = 0; i < live.size(); ++i)
            ASSERT_EQ(live[i]->id, nMixerCommandId::SetChannelGain) << i;
        // Every other round also frees a third of the live records on this thread, so recycling
        // from both threads is mixed.
        if (round % 2 == 1)
        {
            for (size_t i = 0; i < live.size(); i += 3)
                delete live[i];
            std::vector<nMixerCommand*> kept;
            for (size_t i = 0; i < live.size(); ++i)
                if (i % 3 != 0)
                    kept.push_back(live[i]);
            live.swap(kept);
        }
    }
    std::vector<float> values;
    for (nMixerCommand* c : live)
        values.push_back(c->floatValue);
    // All surviving values are distinct, so no live record was reused.
    EXPECT_EQ(std::set<float>(values.begin(), values.end()).size(), live.size());
    for (nMixerCommand* c : live)
        delete c;
}

// The worker takes whatever waits in one go: in order, across the end of
// the array, and every cell is free again for the next eight posts.
TEST(MixerCommandRing, TakesEverythingWaitingInOrder)
{
    nMixerCommandRing ring;
    nMixerCommand* batch[nMixerCommandRing::kCapacity];
    EXPECT_EQ(ring.TakeAll(batch), 0);
    int32_t next = 0;
    int32_t expected = 0;
    // 3 + 8 + 5 + 8 posts: the second batch already crosses the array's end. Each batch of eight
    // shows that every cell was freed by the TakeAll before it.
    for (int32_t posts : {3, 8, 5, 8})
    {
        SCOPED_TRACE(posts);
        for (int32_t i = 0; i < posts; ++i)
            ring.Post(new nMixerCommand(nMixerCommandId::StopChannel, next++));
        ASSERT_EQ(ring.TakeAll(batch), posts);
        EXPECT_EQ(ring.GetCount(), 0);
        for (int32_t i = 0; i < posts; ++i)
        {
            EXPECT_EQ(batch[i]->channel, expected++);
            delete batch[i];
        }
        EXPECT_EQ(ring.Take(), nullptr);
    }
}

} // namespace
