#include "core/nWatchedObject.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

struct DeathSubscriber
{
    const nDeathSubscription* owner; // borrowed: it drops this entry before it goes
    nDeathListener listener;         // null once dropped during an announcement
    void* context;
};

struct DeathSubscribers
{
    std::vector<DeathSubscriber> entries;
    // Announcements in progress (a listener's work may end another marked
    // object); entries are only removed when none is, so the index of a
    // running walk stays right.
    int depth = 0;
    bool dropped = false;
};

// Never destroyed: objects and subscriptions may go during the process's own
// exit, after every ordinary static has.
DeathSubscribers& Subscribers()
{
    static DeathSubscribers& subscribers = *new DeathSubscribers();
    return subscribers;
}

} // namespace

void nDeathSubscription::Subscribe(nDeathListener listener, void* context)
{
    Drop();
    if (!listener)
        return;
    Subscribers().entries.push_back({this, listener, context});
    m_subscribed = true;
}

void nDeathSubscription::Drop()
{
    if (!m_subscribed)
        return;
    m_subscribed = false;
    DeathSubscribers& subscribers = Subscribers();
    const auto found = std::find_if(subscribers.entries.begin(), subscribers.entries.end(),
                                    [this](const DeathSubscriber& entry) { return entry.owner == this; });
    if (found == subscribers.entries.end())
        return;
    if (subscribers.depth > 0)
    {
        found->listener = nullptr;
        found->owner = nullptr;
        subscribers.dropped = true;
    }
    else
        subscribers.entries.erase(found);
}

void AnnounceDeath(const void* address)
{
    DeathSubscribers& subscribers = Subscribers();
    ++subscribers.depth;
    // By index, up to the count at the start: a listener may subscribe
    // others, which may move the entries.
    const size_t count = subscribers.entries.size();
    for (size_t i = 0; i < count; ++i)
    {
        const DeathSubscriber entry = subscribers.entries[i];
        if (entry.listener)
            entry.listener(entry.context, address);
    }
    if (--subscribers.depth == 0 && subscribers.dropped)
    {
        subscribers.dropped = false;
        std::erase_if(subscribers.entries, [](const DeathSubscriber& entry) { return entry.listener == nullptr; });
    }
}
