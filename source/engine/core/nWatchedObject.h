#pragma once

// Scripts (and the editor link) hold engine objects by address without
// owning them. An object such a holder has marked announces its death, so
// every handle on the address is dropped before the memory can be reused.
// Objects no one marked pay one flag test in their destructor.
//
// The announcement runs on the thread that destroys the object; the holders
// that mark objects (script references) do so only for kinds that die on
// the main thread, and subscribe and unsubscribe there too.

// Hears the address of every marked object as it dies, with the context its
// subscription was made with.
using nDeathListener = void (*)(void* context, const void* address);

// One holder's hearing of deaths, from Subscribe (or construction) until
// Drop (or destruction). Each holder keeps its own, so a holder that goes
// away stops hearing without anyone else having to know of it. Dropping one,
// its own included, while a death is being announced is safe: it is not
// called again for that death.
class nDeathSubscription
{
public:
    nDeathSubscription() = default;
    nDeathSubscription(nDeathListener listener, void* context) { Subscribe(listener, context); }
    ~nDeathSubscription() { Drop(); }
    // The subscribers keep its address.
    nDeathSubscription(const nDeathSubscription&) = delete;
    nDeathSubscription& operator=(const nDeathSubscription&) = delete;

    // Replaces any earlier subscription of this one; a null listener drops it.
    void Subscribe(nDeathListener listener, void* context);
    void Drop();
    bool IsSubscribed() const { return m_subscribed; }

private:
    bool m_subscribed = false;
};

// Calls every subscriber's listener once, in the order they subscribed;
// those subscribing meanwhile hear the next death.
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
