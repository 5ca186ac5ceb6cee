#pragma once

#include <cstdint>

#include "core/Broadcaster.h"

class nUIScene;

enum nUIMessage : int32_t
{
    UIMessageAddingItem = 1, // before an item joins a scene
    UIMessageItemAdded = 2,  // after it joined
};

// A client told about UI scenes; the item comes as the data.
class nUIListener
{
public:
    virtual ~nUIListener() = default;
    virtual void OnUIMessage(nUIMessage message, nUIScene* scene, void* item) = 0;
};

template <>
struct Bv::Messaging::ListenerTraits<nUIListener>
{
    static void Deliver(nUIListener* listener, nUIMessage message, nUIScene* scene, void* item)
    {
        listener->OnUIMessage(message, scene, item);
    }
};

using nUIBroadcaster = Bv::Messaging::Broadcaster<nUIMessage, nUIListener, nUIScene*, void*>;

// The process-wide listeners of every UI scene (main thread only).
nUIBroadcaster& GetUIBroadcaster();
