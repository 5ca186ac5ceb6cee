#include "script/ScriptEntryWatch.h"

#include <atomic>

namespace {

std::atomic<uint64_t> s_entrySequence{0};
// Release and acquire: the watcher reads the name's characters, written
// before the name was published.
std::atomic<const char*> s_entryName{nullptr};
// The entry depth of the thread running scripts, and the depth a native
// runs at (0 for none): equal while the innermost call is a native.
std::atomic<int32_t> s_entryDepth{0};
std::atomic<int32_t> s_nativeDepth{0};
thread_local int32_t t_threadEntryDepth = 0;
// The name each named level replaced, put back when that level leaves: a
// native of the outer entry that ran an inner one (a scene load running the
// scene's scripts) goes on under the outer entry's name, not the inner's,
// whose text may be gone by then.
constexpr int32_t kNamedLevels = 2;
thread_local const char* t_replacedNames[kNamedLevels + 1] = {};

} // namespace

void ScriptEntryWatch::Enter(const char* name)
{
    // The calls an event makes of its units are named one level in. An
    // outermost entry without a name clears the last entry's.
    const int32_t depth = ++t_threadEntryDepth;
    if (depth <= kNamedLevels)
    {
        t_replacedNames[depth] = s_entryName.load(std::memory_order_relaxed);
        if (name || depth == 1)
            s_entryName.store(name, std::memory_order_release);
    }
    s_entryDepth.store(t_threadEntryDepth, std::memory_order_relaxed);
    if (t_threadEntryDepth == 1)
        s_entrySequence.store(s_entrySequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void ScriptEntryWatch::Leave()
{
    if (t_threadEntryDepth >= 2 && t_threadEntryDepth <= kNamedLevels)
        s_entryName.store(t_replacedNames[t_threadEntryDepth], std::memory_order_release);
    s_entryDepth.store(--t_threadEntryDepth, std::memory_order_relaxed);
    if (t_threadEntryDepth == 0)
        s_entrySequence.store(s_entrySequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool ScriptEntryWatch::GetRunning(uint64_t& sequence, const char*& name)
{
    sequence = s_entrySequence.load(std::memory_order_acquire);
    name = s_entryName.load(std::memory_order_acquire);
    return (sequence & 1u) != 0;
}

bool ScriptEntryWatch::IsInNative()
{
    const int32_t depth = s_entryDepth.load(std::memory_order_relaxed);
    return depth > 0 && s_nativeDepth.load(std::memory_order_relaxed) == depth;
}

ScriptEntryWatch::NativeMark::NativeMark() : m_depth(t_threadEntryDepth)
{
    if (m_depth <= 0)
        return;
    m_previous = s_nativeDepth.load(std::memory_order_relaxed);
    s_nativeDepth.store(m_depth, std::memory_order_relaxed);
}

ScriptEntryWatch::NativeMark::~NativeMark()
{
    if (m_depth > 0)
        s_nativeDepth.store(m_previous, std::memory_order_relaxed);
}
