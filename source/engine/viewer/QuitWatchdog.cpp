#include "viewer/QuitWatchdog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "core/Log.h"
#include "core/QuitDue.h"
#include "platform/Platform.h"
#include "script/ScriptEntryWatch.h"

namespace Bv {

QuitWatchdog::QuitWatchdog(StopQuery isStopRequested) : m_isStopRequested(isStopRequested)
{
    m_thread = std::thread([this] { Run(); });
}

QuitWatchdog::~QuitWatchdog()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ending = true;
    }
    m_wake.notify_all();
    m_thread.join();
    QuitDue::Set(false);
}

void QuitWatchdog::SetDeadline(int64_t ticks)
{
    m_deadline.store(ticks);
}

const char* QuitWatchdog::DueReason()
{
    if (m_isStopRequested && m_isStopRequested())
        return "a stop was asked";
    const int64_t deadline = m_deadline.load();
    if (deadline != 0 && Platform::Get()->GetTicks() >= deadline)
        return "-time_live reached";
    return nullptr;
}

void QuitWatchdog::Run()
{
    using Clock = std::chrono::steady_clock;
    bool watching = false;
    uint64_t watchedSequence = 0;
    Clock::time_point since;
    Clock::time_point lastLook;
    double inScript = 0.0;
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_ending; }))
    {
        uint64_t sequence = 0;
        const char* name = nullptr;
        const char* reason = DueReason();
        // Published for native work that checks between its units.
        QuitDue::Set(reason != nullptr);
        if (!reason || !ScriptEntryWatch::GetRunning(sequence, name))
        {
            watching = false;
            continue;
        }
        const Clock::time_point now = Clock::now();
        // The grace counts from when the quit was seen due in this entry.
        if (!watching || sequence != watchedSequence)
        {
            watching = true;
            watchedSequence = sequence;
            since = lastLook = now;
            inScript = 0.0;
            continue;
        }
        // Time inside natives (a scene loading, a slow machine) is not a
        // stuck script: only script time spends the grace, sampled at each
        // look. Natives that never end (a script sleeping in a loop) meet
        // the longer bound.
        if (!ScriptEntryWatch::IsInNative())
            inScript += std::chrono::duration<double>(now - lastLook).count();
        lastLook = now;
        const double elapsed = std::chrono::duration<double>(now - since).count();
        double limit = 0.0;
        if (inScript >= kGraceSeconds)
            limit = kGraceSeconds;
        else if (elapsed >= kNativeGraceSeconds)
            limit = kNativeGraceSeconds;
        else
            continue;
        Log::Error() << "Script '" << (name ? name : "") << "' still running " << int(limit)
                     << " s after the quit came due (" << reason << "): ending the viewer.\n";
        std::fflush(nullptr);
        _exit(1);
    }
}

} // namespace Bv
