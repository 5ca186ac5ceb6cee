#pragma once

#include <cstdint>

// What the thread running scripts is doing, for watchers on other threads
// (the viewer's quit watchdog): which outermost script entry runs, under
// what name, and whether it is inside a native just now. Written by the
// thread running scripts only, a store each, no lock.
class ScriptEntryWatch
{
public:
    // Around each script entry of the calling thread; name may be null.
    static void Enter(const char* name);
    static void Leave();

    // The sequence changes with each outermost entry (odd while one runs);
    // name is the entry's function or source (valid while that entry runs).
    // False when no entry runs.
    static bool GetRunning(uint64_t& sequence, const char*& name);
    // Whether the running entry's innermost call is a native (loading a
    // scene, sleeping) rather than script code: a native that calls back
    // into a script counts as script again until that call returns.
    static bool IsInNative();

    // Marks the running entry as inside a native for its lifetime; on a
    // thread that runs no entry it does nothing.
    class NativeMark
    {
    public:
        NativeMark();
        ~NativeMark();
        NativeMark(const NativeMark&) = delete;
        NativeMark& operator=(const NativeMark&) = delete;

    private:
        int32_t m_depth;
        int32_t m_previous = 0;
    };
};
