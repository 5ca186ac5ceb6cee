#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Bv {

// Ends the process when a quit is due (a stop asked, the session's time
// limit passed) while one script entry keeps running. Squirrel 3.1 offers no
// way to stop a running script from outside: its debug hook cannot raise an
// error and a loop on one line reports no event at all, so the viewer would
// otherwise stay in the script until killed. A script that returns in time
// lets the session close through its normal path; one still in the same
// entry after kGraceSeconds of running script code since the quit came due
// (or kNativeGraceSeconds in all, natives included) gets one "[!]" line
// naming it, then the process exits with code 1. Nothing is checked while
// scripts run without a quit due: a thread looks in ten times a second.
// What it sees is published as QuitDue, so long native work can stop early.
class QuitWatchdog
{
public:
    static constexpr double kGraceSeconds = 1.0;
    static constexpr double kNativeGraceSeconds = 5.0;

    using StopQuery = bool (*)();
    explicit QuitWatchdog(StopQuery isStopRequested);
    ~QuitWatchdog();
    QuitWatchdog(const QuitWatchdog&) = delete;
    QuitWatchdog& operator=(const QuitWatchdog&) = delete;

    // A quit is due from this many seconds on (platform ticks); 0 for none.
    void SetDeadline(int64_t ticks);

private:
    void Run();
    // Why a quit is due, or null when none is.
    const char* DueReason();

    StopQuery m_isStopRequested;
    std::atomic<int64_t> m_deadline{0};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace Bv
