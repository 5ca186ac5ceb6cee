#pragma once

// Scripts (and the editor link) hold engine objects by address without
// owning them. An object such a holder has marked announces its death, so
// every handle on the address is dropped before the memory can be reused.
// Objects no one marked pay one flag test in their destructor.
//
// The announcement runs on the thread that destroys the object; the holders
// that mark objects (script references) do so only for kinds that die on
// the main thread.

// Receives the address of every marked object as it dies. Null removes it.
using nDeathListener = void (*)(const void* address);
void InstallDeathListener(nDeathListener listener);
// Calls the installed listener, if any.
void AnnounceDeath(const void* address);

// The mix-in for objects that are not shared objects (those carry the same
// flag in nSharedObject). The address announced is this base's own, so the
// holder keys its handles on static_cast<nWatchedObject*>(object).
class nWatchedObject
{
public:
    void MarkWatched() const { m_watched = true; }
    bool IsWatched() const { return m_watched; }

protected:
    nWatchedObject() = default;
    // A copy is a new object that no one holds yet.
    nWatchedObject(const nWatchedObject&) {}
    nWatchedObject& operator=(const nWatchedObject&) { return *this; }
    ~nWatchedObject()
    {
        if (m_watched)
            AnnounceDeath(this);
    }

private:
    mutable bool m_watched = false;
};
