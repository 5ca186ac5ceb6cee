/*
 * Puts a worker of type T behind the nMixer interface. Each call is packed into an nMixerCommand
 * allocated with nothrow new and posted through PostCommand, the only path to the worker's ring.
 * Queries put an nMixerReply on the caller's stack, block on it, and read intValue or floatValue
 * from its result. When allocation fails, there is no worker, or no result comes back, they return
 * the fallback the caller passed. Commands that carry a sample first spin until the slot is ready,
 * so the worker has finished loading before its data is sent.
 */
#pragma once
// A mixer that never touches the device itself: each call becomes a command
// for the worker thread T (an nMixerWorker), which runs them in order. Calls
// that answer wait for the worker's reply; the others return at once.

#include <new>
#include <utility>

#include "audio/nMixer.h"
#include "audio/nMixerCommand.h"
#include "audio/nMixerDataSlot.h"
#include "core/Log.h"
#include "core/nAutoPtr.h"
#include "platform/SpinWait.h"

// Source states as the device reports them.
namespace nMixerSourceState {
constexpr int32_t kInitial = 0x1011;
constexpr int32_t kPlaying = 0x1012;
constexpr int32_t kPaused = 0x1013;
constexpr int32_t kStopped = 0x1014;
} // namespace nMixerSourceState

template <class T>
class nThreadedMixer : public nMixer
{
public:
    // UnlockAllChannels posts one unlock for each channel index below this count.
    static constexpr int32_t kChannelCount = 64;

    nThreadedMixer() = default;
    // Closing here joins the worker thread before the worker member is destroyed.
    ~nThreadedMixer() override { Close(); }
    nThreadedMixer(const nThreadedMixer&) = delete;
    nThreadedMixer& operator=(const nThreadedMixer&) = delete;

    // Starts the worker and waits until it has tried its device: false, with
    // no worker left, when the thread cannot start or the device not open.
    bool Open() override
    {
        if (worker)
            return true;
        // The worker member is set only after both steps succeed. A failed Open therefore leaves
        // it null, the next Open tries again, and nAutoPtr deletes the half-started worker.
        nAutoPtr<T> started(new (std::nothrow) T());
        if (!started || !started->Start())
            return false;
        if (!started->WaitUntilOpened())
        {
            // The thread is running even though the device failed, so it is joined before
            // `started` deletes it.
            started->Join();
            return false;
        }
        worker = std::move(started);
        return true;
    }

    bool Close() override
    {
        if (!worker)
            return false;
        // A suspended worker would never see the close command.
        worker->suspended.store(0, std::memory_order_release);
        worker->resumeEvent.Set();
        PostCommand(new (std::nothrow) nMixerCommand(nMixerCommandId::Close), nullptr);
        // Read before Join, so the result says whether a thread was there to join.
        const bool joined = worker->HasThread();
        worker->Join();
        // From here on every PostCommand deletes its command and returns false.
        worker.Reset();
        return joined;
    }

    void Suspend() override
    {
        if (!worker)
            return;
        Bv::Log::Out() << "AL suspend mixer.\n";
        // Nothing is posted; suspending only sets the flag that Resume and Close clear.
        worker->suspended.store(1, std::memory_order_release);
    }

    void Resume() override
    {
        if (!worker)
            return;
        Bv::Log::Out() << "AL resume mixer.\n";
        worker->suspended.store(0, std::memory_order_release);
        // The flag is cleared before the event is set, so a worker woken by the event reads 0.
        worker->resumeEvent.Set();
    }

    void SetGain(float gain) override { PostFloat(nMixerCommandId::SetGain, -1, gain); }
    float GetGain() override { return AskFloat(nMixerCommandId::GetGain, -1, 1.0f); }

    bool StartSoundFast(int32_t channel, nMixerDataSlot* sound) override
    {
        if (!sound)
            return false;
        // LoadSound returns before decoding ends, so GetData is read only once the slot is ready.
        WaitUntilFilled(*sound);
        nMixerCommand* command = new (std::nothrow) nMixerCommand(nMixerCommandId::StartSound, channel);
        if (command)
            command->SetData(sound->GetData());
        // True means posted, not that the sound started.
        return PostCommand(command, nullptr);
    }

    int32_t StartSound(int32_t channel, nMixerDataSlot* sound) override
    {
        if (!sound)
            return -1;
        WaitUntilFilled(*sound);
        nMixerCommand* command = new (std::nothrow) nMixerCommand(nMixerCommandId::StartSound, channel);
        if (command)
            command->SetData(sound->GetData());
        // The worker answers with a channel; -1 when there is no worker, allocation fails, or
        // there is no result.
        return AskInt(command, -1);
    }

    bool StartStreamFast(int32_t channel, const char* path) override
    {
        return PostCommand(PathCommand(nMixerCommandId::StartStream, channel, path), nullptr);
    }

    int32_t StartStream(int32_t channel, const char* path) override
    {
        return AskInt(PathCommand(nMixerCommandId::StartStream, channel, path), -1);
    }

    void StopChannel(int32_t channel) override { Post(nMixerCommandId::StopChannel, channel); }
    void PauseChannel(int32_t channel) override { Post(nMixerCommandId::PauseChannel, channel); }
    void ResumeChannel(int32_t channel) override { Post(nMixerCommandId::ResumeChannel, channel); }
    int32_t LockChannel() override
    {
        return AskInt(new (std::nothrow) nMixerCommand(nMixerCommandId::LockChannel), -1);
    }
    void UnlockChannel(int32_t channel) override { Post(nMixerCommandId::UnlockChannel, channel); }
    void UnlockAllChannels() override
    {
        for (int32_t channel = 0; channel < kChannelCount; ++channel)
            Post(nMixerCommandId::UnlockChannel, channel);
    }

    float GetChannelPitch(int32_t channel) override { return AskFloat(nMixerCommandId::GetChannelPitch, channel, 1.0f); }
    float GetChannelGain(int32_t channel) override { return AskFloat(nMixerCommandId::GetChannelGain, channel, 1.0f); }
    // Panning has no effect on this device.
    float GetChannelPanning(int32_t) override { return -1.0f; }
    bool GetChannelLoopMode(int32_t channel) override
    {
        // The worker is sent 1 for repeat and 0 otherwise, so 1 means repeat; the fallback 0 reads
        // as false.
        return AskInt(new (std::nothrow) nMixerCommand(nMixerCommandId::GetChannelLoopMode, channel), 0) == 1;
    }
    int32_t GetChannelLoopPosition(int32_t) override { return 0; }

    void SetChannelPitch(int32_t channel, float pitch) override
    {
        PostFloat(nMixerCommandId::SetChannelPitch, channel, pitch);
    }
    void SetChannelGain(int32_t channel, float gain) override
    {
        PostFloat(nMixerCommandId::SetChannelGain, channel, gain);
    }
    void SetChannelPanning(int32_t channel, float panning) override
    {
        PostFloat(nMixerCommandId::SetChannelPanning, channel, panning);
    }
    void SetChannelLoopMode(int32_t channel, nLoopMode mode) override
    {
        nMixerCommand* command = new (std::nothrow) nMixerCommand(nMixerCommandId::SetChannelLoopMode, channel);
        if (command)
            command->intValue = mode == nLoopRepeat ? 1 : 0;
        PostCommand(command, nullptr);
    }
    void SetChannelLoopPosition(int32_t, int32_t) override {}

    nChannelState GetChannelState(int32_t channel) override
    {
        // The fallback 0 matches no case and comes out as nChannelStateInvalid.
        switch (AskInt(new (std::nothrow) nMixerCommand(nMixerCommandId::GetChannelState, channel), 0))
        {
        case nMixerSourceState::kInitial:
        case nMixerSourceState::kStopped:
            return nChannelStateStopped;
        case nMixerSourceState::kPlaying:
            return nChannelStatePlaying;
        case nMixerSourceState::kPaused:
            return nChannelStatePaused;
        default:
            return nChannelStateInvalid;
        }
    }

    // The slot comes back before the worker has decoded the sample.
    nMixerDataSlot* LoadSound(const char* path) override
    {
        if (!path)
            return nullptr;
        nMixerReply reply;
        if (!PostCommand(PathCommand(nMixerCommandId::LoadSound, -1, path), &reply) || !reply.GetResult())
            return nullptr;
        // TakeSlot hands the slot to the caller, who owns it from then on.
        return reply.GetResult()->TakeSlot();
    }

    // Waits until the slot is filled and its data freed; the caller then
    // deletes the slot.
    void FreeSound(nMixerDataSlot* sound) override
    {
        if (!sound || !worker)
            return;
        WaitUntilFilled(*sound);
        nMixerCommand* command = new (std::nothrow) nMixerCommand(nMixerCommandId::FreeSound);
        if (command)
            command->SetData(sound->GetData());
        // The reply makes FreeSound wait until the worker is done, so the caller can then delete
        // the slot.
        nMixerReply reply;
        PostCommand(command, &reply);
    }

    // Hands the command to the worker (ownership passes); with a reply
    // record, waits for the answer. False, and the command deleted, without
    // a worker.
    bool PostCommand(nMixerCommand* command, nMixerReply* reply)
    {
        if (!command)
            return false;
        if (!worker)
        {
            delete command;
            return false;
        }
        // The reply is attached before Post, because the worker may run the command at once.
        command->reply = reply;
        worker->GetRing().Post(command);
        // The reply lives on the caller's stack, so the wait must end before it goes out of scope.
        if (reply)
            reply->Wait();
        return true;
    }

    // The worker, for tests and tools that look inside; null while closed.
    T* GetWorker() const { return worker; }

private:
    static void WaitUntilFilled(const nMixerDataSlot& slot)
    {
        // A busy wait with spin back-off and no timeout.
        Bv::Threading::SpinWait spin;
        while (!slot.IsReady())
            spin.Once();
    }

    static nMixerCommand* PathCommand(nMixerCommandId id, int32_t channel, const char* path)
    {
        nMixerCommand* command = new (std::nothrow) nMixerCommand(id, channel);
        if (command)
            command->path = path;
        return command;
    }

    // A failed allocation arrives as null, and PostCommand returns false without posting.
    void Post(nMixerCommandId id, int32_t channel) { PostCommand(new (std::nothrow) nMixerCommand(id, channel), nullptr); }

    void PostFloat(nMixerCommandId id, int32_t channel, float value)
    {
        nMixerCommand* command = new (std::nothrow) nMixerCommand(id, channel);
        if (command)
            command->floatValue = value;
        PostCommand(command, nullptr);
    }

    int32_t AskInt(nMixerCommand* command, int32_t fallback)
    {
        nMixerReply reply;
        if (!PostCommand(command, &reply) || !reply.GetResult())
            return fallback;
        return reply.GetResult()->intValue;
    }

    float AskFloat(nMixerCommandId id, int32_t channel, float fallback)
    {
        nMixerReply reply;
        if (!PostCommand(new (std::nothrow) nMixerCommand(id, channel), &reply) || !reply.GetResult())
            return fallback;
        return reply.GetResult()->floatValue;
    }

    nAutoPtr<T> worker;
};
