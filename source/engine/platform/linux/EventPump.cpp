/*
 * Drains SDL's event queue and hands each event to every subscriber in subscription order,
 * tracking which window has focus along the way. While a dispatch runs, unsubscribing only nulls
 * an entry. The holes are compacted once the outermost dispatch ends, so a subscriber may leave or
 * join from inside OnEvent.
 */
#include "platform/linux/EventPump.h"

#include <SDL.h>

#include <algorithm>

namespace Bv {

EventPump& EventPump::Get()
{
    static EventPump pump;
    return pump;
}

bool EventPump::Subscribe(Subscriber* subscriber)
{
    if (!subscriber)
        return false;
    // A repeat subscription is ignored, so each subscriber hears an event once.
    if (IsSubscribed(subscriber))
        return true;
    m_subscribers.push_back(subscriber);
    return true;
}

void EventPump::Unsubscribe(Subscriber* subscriber)
{
    for (Subscriber*& entry : m_subscribers)
    {
        if (entry == subscriber)
        {
            entry = nullptr;
            m_hasHoles = true;
        }
    }
    if (m_dispatchDepth == 0 && m_hasHoles)
    {
        m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), nullptr), m_subscribers.end());
        m_hasHoles = false;
    }
}

bool EventPump::IsSubscribed(const Subscriber* subscriber) const
{
    return subscriber && std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) != m_subscribers.end();
}

int32_t EventPump::Pump()
{
    // Without SDL's event subsystem initialised there is nothing to poll.
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return 0;
    int32_t count = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
    {
        Dispatch(event);
        ++count;
    }
    return count;
}

void EventPump::Dispatch(const SDL_Event& event)
{
    if (event.type == SDL_WINDOWEVENT)
    {
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Focus is updated before subscribers hear the event.
            m_focusWindowId = event.window.windowID;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_CLOSE:
            if (m_focusWindowId == event.window.windowID)
                m_focusWindowId = 0;
            break;
        default:
            break;
        }
    }

    ++m_dispatchDepth;
    // Subscribers added during the dispatch hear the next event, not this one.
    const size_t count = m_subscribers.size();
    for (size_t i = 0; i < count; ++i)
    {
        // Indexing rather than keeping iterators keeps the loop valid if a subscriber added
        // meanwhile makes the list grow.
        Subscriber* subscriber = m_subscribers[i];
        if (subscriber)
            subscriber->OnEvent(event);
    }
    --m_dispatchDepth;
    if (m_dispatchDepth == 0 && m_hasHoles)
    {
        m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), nullptr), m_subscribers.end());
        m_hasHoles = false;
    }
}

} // namespace Bv
