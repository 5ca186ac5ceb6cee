#pragma once
// Synchronous typed messages to a list of listeners, on the caller's thread.

#include <cstdint>

#include "core/nList.h"

namespace Bv {
namespace Messaging {

// How a broadcaster reaches a listener's handler. Listener interfaces name
// their handler after their area (OnRegistryMessage, OnSceneMessage...), so
// each interface specialises this; the default calls OnMessage.
template <class Listener>
struct ListenerTraits
{
    template <class Message, class Sender, class Data>
    static void Deliver(Listener* listener, const Message& message, const Sender& sender, const Data& data)
    {
        listener->OnMessage(message, sender, data);
    }
};

template <class Message, class Listener, class Sender, class Data>
class Broadcaster
{
public:
    Broadcaster() = default;
    Broadcaster(const Broadcaster&) = delete;
    Broadcaster& operator=(const Broadcaster&) = delete;

    virtual ~Broadcaster()
    {
        // A handler may destroy the broadcaster that is calling it: tell the
        // running Send not to touch this object again.
        if (m_destroyed)
            *m_destroyed = true;
    }

    // Calls every listener, first to last, synchronously. Listeners removed
    // during the call are skipped and swept once the outermost Send ends;
    // a listener appended during the call is reached when the walk has not
    // passed the end yet.
    virtual void Send(const Message& message, const Sender& sender, const Data& data)
    {
        bool destroyed = false;
        bool* outerDestroyed = m_destroyed;
        m_destroyed = &destroyed;
        ++m_sending;
        typename nList<Listener*>::Node* node = m_listeners.GetHead();
        while (node)
        {
            typename nList<Listener*>::Node* next = node->next;
            if (Listener* listener = node->value)
            {
                ListenerTraits<Listener>::Deliver(listener, message, sender, data);
                if (destroyed)
                {
                    if (outerDestroyed)
                        *outerDestroyed = true;
                    return; // `this` is gone
                }
            }
            node = next;
        }
        m_destroyed = outerDestroyed;
        if (--m_sending == 0 && m_swept)
            Sweep();
    }

    // Appends a listener (not owned). False for null or out of memory.
    bool AddListener(Listener* listener)
    {
        return listener && m_listeners.InsertAfter(listener, nullptr) != nullptr;
    }

    // Removes the first entry of listener. Safe inside a handler, for any
    // listener: during a send the entry is only marked and swept afterwards.
    bool RemoveListener(Listener* listener)
    {
        if (!listener)
            return false;
        typename nList<Listener*>::Node* node = m_listeners.Find(listener);
        if (!node)
            return false;
        if (m_sending > 0)
        {
            node->value = nullptr;
            m_swept = true;
            return true;
        }
        return m_listeners.RemoveNode(node);
    }

    bool HasListener(Listener* listener) const { return listener && m_listeners.Find(listener) != nullptr; }

    // Listeners in subscription order; during a send, removed ones read null.
    const nList<Listener*>& GetListeners() const { return m_listeners; }

private:
    void Sweep()
    {
        m_swept = false;
        typename nList<Listener*>::Node* node = m_listeners.GetHead();
        while (node)
        {
            typename nList<Listener*>::Node* next = node->next;
            if (!node->value)
                m_listeners.RemoveNode(node);
            node = next;
        }
    }

    nList<Listener*> m_listeners; // borrowed: added and removed by their owners
    int32_t m_sending = 0;
    bool m_swept = false;
    bool* m_destroyed = nullptr; // borrowed: the innermost Send's flag on its stack
};

} // namespace Messaging
} // namespace Bv
