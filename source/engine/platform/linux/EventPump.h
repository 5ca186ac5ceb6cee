#pragma once

#include <cstdint>
#include <vector>

union SDL_Event;

namespace Bv {

// The process's one reader of SDL's event queue. The viewer's message loop,
// the renderer's window and the input system all subscribe here instead of
// polling SDL themselves, so no event is swallowed by the wrong reader.
// Main thread only.
class EventPump
{
public:
    class Subscriber
    {
    public:
        virtual ~Subscriber() = default;
        virtual void OnEvent(const SDL_Event& event) = 0;
    };

    // The process-wide pump, made on first use.
    static EventPump& Get();

    EventPump() = default;
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    // Subscribers hear events in subscription order. Subscribing twice
    // changes nothing. Either call may be made from inside OnEvent.
    bool Subscribe(Subscriber* subscriber);
    void Unsubscribe(Subscriber* subscriber);
    bool IsSubscribed(const Subscriber* subscriber) const;

    // Drains SDL's queue, dispatching each event; the number handled. Does
    // nothing while SDL's event subsystem is not started.
    int32_t Pump();
    // Handles one event as if it came from the queue: focus bookkeeping,
    // then every subscriber.
    void Dispatch(const SDL_Event& event);

    // The SDL window id holding the keyboard focus, 0 when none of ours does.
    uint32_t GetFocusWindowId() const { return m_focusWindowId; }
    bool HasFocus(uint32_t windowId) const { return windowId != 0 && windowId == m_focusWindowId; }

private:
    std::vector<Subscriber*> m_subscribers; // borrowed: subscribed and unsubscribed by their owners
    // Unsubscribing during a dispatch leaves a hole, swept afterwards, so
    // the loop's indices stay valid.
    int32_t m_dispatchDepth = 0;
    bool m_hasHoles = false;
    uint32_t m_focusWindowId = 0;
};

} // namespace Bv
