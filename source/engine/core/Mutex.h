#pragma once

#include <memory>
#include <mutex>

namespace Bv {
namespace Threading {

// A re-entrant lock on the heap: the same thread may enter it again, as the
// engine's callers (the log, archives, job groups) expect of a critical section.
// A mutex whose section could not be allocated locks nothing.
class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Enter and leave the section; both do nothing without one.
    void Lock();
    void Unlock();
    // True when the section was entered without waiting (or there is none to enter).
    bool TryLock();

    bool HasSection() const { return m_section != nullptr; }

private:
    std::unique_ptr<std::recursive_mutex> m_section; // null when it could not be made
};

// Enters a mutex on construction and leaves it on Unlock or destruction.
class ScopedLock
{
public:
    explicit ScopedLock(Mutex* mutex);
    explicit ScopedLock(Mutex& mutex) : ScopedLock(&mutex) {}
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    // Leaves the remembered mutex, if any, and forgets it.
    void Unlock();
    // Unlock, then enter the given mutex as the constructor does.
    void Relock(Mutex* mutex);

private:
    Mutex* m_locked; // borrowed: the caller's mutex, for the lock's scope
};

} // namespace Threading
} // namespace Bv
