#include "platform/Thread.h"

#include <sched.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace Bv {
namespace Threading {

namespace {
thread_local std::string t_threadName;
}

void SetThreadName(const char* name)
{
    t_threadName = name ? name : "";
    // The kernel keeps at most 15 bytes and a terminator; cut on a UTF-8
    // character boundary so that tools do not show a broken character.
    char shortName[16];
    size_t length = t_threadName.size();
    if (length > sizeof(shortName) - 1)
    {
        length = sizeof(shortName) - 1;
        while (length > 0 && (uint8_t(t_threadName[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(shortName, t_threadName.data(), length);
    shortName[length] = 0;
    pthread_setname_np(pthread_self(), shortName);
}

const char* GetThreadName()
{
    return t_threadName.c_str();
}

Thread::~Thread()
{
    Join();
}

bool Thread::Start()
{
    if (m_hasThread)
        return false;
    // Set before the thread exists, so that an owner who checks the flag right
    // after Start never mistakes a thread that has not been scheduled yet for
    // one that has finished.
    m_running.Set(1);
    if (pthread_create(&m_thread, nullptr, &Thread::Trampoline, this) != 0)
    {
        m_running.Set(0);
        return false;
    }
    m_hasThread = true;
    return true;
}

void* Thread::Trampoline(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    thread->Run();
    thread->m_running.Set(0);
    return nullptr;
}

int GetUsableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

void Thread::Join()
{
    if (!m_hasThread)
        return;
    pthread_join(m_thread, nullptr);
    m_hasThread = false;
}

void Thread::Detach()
{
    if (!m_hasThread)
        return;
    pthread_detach(m_thread);
    m_hasThread = false;
}

} // namespace Threading
} // namespace Bv
