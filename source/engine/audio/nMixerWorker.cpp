#include "audio/nMixerWorker.h"

#include "audio/nMixerCommand.h"
#include "core/Log.h"
#include "platform/SpinWait.h"

nMixerWorker::nMixerWorker(const char* threadName) : m_threadName(threadName)
{
    resumeEvent.Create();
}

nMixerWorker::~nMixerWorker()
{
    // The body reads this object: it must have ended before the members go.
    Join();
}

bool nMixerWorker::WaitUntilOpened() const
{
    Bv::Threading::SpinWait spin;
    int32_t state;
    while ((state = m_openState.load(std::memory_order_acquire)) == OpenPending)
        spin.Once();
    return state == OpenReady;
}

void nMixerWorker::Run()
{
    Bv::Threading::SetThreadName(m_threadName);
    if (!OpenDevice())
    {
        m_openState.store(OpenFailed, std::memory_order_release);
        return;
    }
    m_openState.store(OpenReady, std::memory_order_release);

    const Bv::Time idle(0, kIdleWaitNanoseconds);
    for (;;)
    {
        // A resume signalled before the suspend is seen finds the word clear
        // again, so a stale signal never lets a suspended worker through.
        if (suspended.load(std::memory_order_acquire) != 0)
        {
            Bv::Log::Out() << "[V] AL worker thread starting wait on resume event.\n";
            while (suspended.load(std::memory_order_acquire) != 0)
                resumeEvent.Wait();
            Bv::Log::Out() << "[V] AL worker thread resuming.\n";
        }
        UpdateStreams();
        nMixerCommand* batch[nMixerCommandRing::kCapacity];
        const int32_t count = m_ring.TakeAll(batch);
        if (count == 0)
        {
            m_ring.WaitForPost(idle);
            continue;
        }
        // The records come from the posters' caches: ask for them all at
        // once rather than one miss after another.
        for (int32_t i = 0; i < count; ++i)
            __builtin_prefetch(batch[i], 1, 3);
        bool closing = false;
        for (int32_t i = 0; i < count; ++i)
        {
            nMixerCommand* command = batch[i];
            // Nothing runs after the close; what follows it is answered "none".
            if (!closing)
            {
                closing = command->id == nMixerCommandId::Close;
                Execute(*command);
            }
            // Every caller gets an answer, even from a command that forgot it.
            command->AnswerNone();
            delete command;
        }
        if (closing)
            break;
    }
    CloseDevice();
}
