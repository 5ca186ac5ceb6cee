#pragma once
// What the threaded mixer posts to its worker: one heap record per call,
// and for calls that answer, a reply record on the caller's stack.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "audio/nMixerDataSlot.h"
#include "core/nAutoPtr.h"
#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "platform/SpinWait.h"

enum class nMixerCommandId : int32_t
{
    LoadSound = 1,
    FreeSound = 2,
    StartSound = 3,
    StartStream = 4,
    GetChannelState = 5,
    PauseChannel = 6,
    StopChannel = 7,
    ResumeChannel = 8,
    LockChannel = 9,
    UnlockChannel = 10,
    Close = 11,
    SetGain = 12,
    SetChannelGain = 13,
    SetChannelPitch = 14,
    SetChannelPanning = 15,
    SetChannelLoopMode = 16,
    GetGain = 18,
    GetChannelGain = 19,
    GetChannelPitch = 20,
    GetChannelLoopMode = 22,
};

// A worker's answer: an int or a float, and for a load the new data slot.
class nMixerVariant : public nSharedObject
{
public:
    nMixerVariant() = default;

    nMixerDataSlot* TakeSlot() { return slot.Detach(); }

    int32_t intValue = 0;
    float floatValue = 0.0f;
    // Deleted with the variant unless taken out.
    nAutoPtr<nMixerDataSlot> slot;
};

// Lives on the waiting caller's stack. The worker stores the result first
// and sets `ready` last (release), and never touches the record again: once
// the caller sees ready (acquire) the record may go.
class nMixerReply
{
public:
    nMixerReply() = default;
    nMixerReply(const nMixerReply&) = delete;
    nMixerReply& operator=(const nMixerReply&) = delete;

    // Takes one reference on the variant; null answers "none".
    void Answer(nMixerVariant* variant)
    {
        result = variant;
        ready.store(1, std::memory_order_release);
    }

    void Wait() const
    {
        Bv::Threading::SpinWait spin;
        while (ready.load(std::memory_order_acquire) == 0)
            spin.Once();
    }

    bool IsReady() const { return ready.load(std::memory_order_acquire) != 0; }
    nMixerVariant* GetResult() const { return result; }

private:
    nSharedPtr<nMixerVariant> result;
    std::atomic<int32_t> ready{0};
};

class nMixerCommand final
{
public:
    nMixerCommand(nMixerCommandId id, int32_t channel = -1) : id(id), channel(channel) {}
    nMixerCommand(const nMixerCommand&) = delete;
    nMixerCommand& operator=(const nMixerCommand&) = delete;

    // Records are recycled: posters allocate them and the worker frees them,
    // which through the general allocator means a locked trip to its shared
    // arena on both sides for every command.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory) noexcept;
    static void operator delete(void* memory, const std::nothrow_t&) noexcept { operator delete(memory); }

    // Takes a reference of its own on the data.
    void SetData(nSharedObject* value) { data = value; }

    // Answers when a reply is wanted; "none" is a null result.
    void AnswerNone()
    {
        if (reply)
            reply->Answer(nullptr);
        reply = nullptr;
    }
    void AnswerInt(int32_t value);
    void AnswerFloat(float value);
    // Hands the slot to the caller (or deletes it when nobody waits).
    void AnswerSlot(nMixerDataSlot* slot);

    nMixerCommandId id;
    int32_t channel;
    nString path;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    nSharedPtr<nSharedObject> data;
    nMixerReply* reply = nullptr; // the caller's, while it waits
};
