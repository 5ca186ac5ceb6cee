#pragma once
// The thread behind a threaded mixer: opens its device, then takes the
// ring's commands in order and runs them, keeping its streams fed between
// commands, until the close command; then closes the device.

#include <atomic>
#include <cstdint>

#include "audio/nMixerCommandRing.h"
#include "platform/Event.h"
#include "platform/Thread.h"

class nMixerCommand;

class nMixerWorker : public Bv::Threading::Thread
{
public:
    // The name the thread gives itself.
    explicit nMixerWorker(const char* threadName);
    ~nMixerWorker() override;

    void Run() final;

    // Waits until the body has tried its device: true when it opened. A
    // worker that failed has ended its body (or is about to).
    bool WaitUntilOpened() const;

    nMixerCommandRing& GetRing() { return m_ring; }

    // Set by the mixer; the worker holds before its next update while set.
    std::atomic<int32_t> suspended{0};
    Bv::Threading::Event resumeEvent;

    // The longest the loop sleeps between stream updates.
    static constexpr int32_t kIdleWaitNanoseconds = 10000000;

protected:
    // Run on the worker thread.
    virtual bool OpenDevice() = 0;
    virtual void CloseDevice() = 0;
    virtual void UpdateStreams() {}
    // Answers the command's reply (when it has one) before returning.
    virtual void Execute(nMixerCommand& command) = 0;

private:
    enum OpenState : int32_t
    {
        OpenPending = 0,
        OpenReady = 1,
        OpenFailed = 2,
    };

    const char* m_threadName; // a literal of the mixer that makes the worker
    std::atomic<int32_t> m_openState{OpenPending};
    // Built with the worker, before any thread can post into it.
    nMixerCommandRing m_ring;
};
