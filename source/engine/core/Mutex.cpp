/*
 * Implements Mutex over a heap-allocated recursive mutex, and ScopedLock, which enters a borrowed
 * Mutex and leaves it on Unlock, Relock or destruction.
 */
#include "core/Mutex.h"

#include <new>

namespace Bv {
namespace Threading {

// With nothrow new, a failed allocation leaves m_section null rather than throwing, so the mutex
// then locks nothing.
Mutex::Mutex() : m_section(new (std::nothrow) std::recursive_mutex())
{
}

Mutex::~Mutex() = default;

void Mutex::Lock()
{
    if (m_section)
        m_section->lock();
}

void Mutex::Unlock()
{
    if (m_section)
        m_section->unlock();
}

bool Mutex::TryLock()
{
    return m_section ? m_section->try_lock() : true;
}

ScopedLock::ScopedLock(Mutex* mutex) : m_locked(mutex)
{
    if (m_locked)
        m_locked->Lock();
}

ScopedLock::~ScopedLock()
{
    Unlock();
}

void ScopedLock::Unlock()
{
    if (m_locked)
    {
        m_locked->Unlock();
        // Forgetting the mutex keeps the destructor's Unlock from leaving it a second time.
        m_locked = nullptr;
    }
}

void ScopedLock::Relock(Mutex* mutex)
{
    Unlock();
    m_locked = mutex;
    if (m_locked)
        m_locked->Lock();
}

} // namespace Threading
} // namespace Bv
