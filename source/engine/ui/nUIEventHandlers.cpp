#include "ui/nUIEventHandlers.h"

#include <algorithm>

#include "script/base/nScriptObject.h"

bool nUIEventHandlers::SetEventHandler(int32_t event, nScriptObject* handler, nScriptObject* context)
{
    if (!handler)
    {
        delete context;
        return false;
    }
    nEventHandler* entry = FindEventHandler(event);
    if (!entry)
    {
        entries.push_back(std::make_unique<nEventHandler>());
        entry = entries.back().get();
        entry->event = event;
    }
    // The old handles go only after the new ones are in place, so a handle
    // passed in twice is never used after its deletion: one passed in again
    // stays with its new place.
    nAutoPtr<nScriptObject> oldHandler(entry->handler.Detach());
    nAutoPtr<nScriptObject> oldContext(entry->context.Detach());
    entry->handler = handler;
    entry->context = context;
    if (oldHandler == handler || oldHandler == context)
        oldHandler.Detach();
    if (oldContext == context || oldContext == handler)
        oldContext.Detach();
    // The handler before its context.
    oldHandler.Reset();
    oldContext.Reset();
    return true;
}

void nUIEventHandlers::RemoveEventHandler(int32_t event)
{
    auto found = std::find_if(entries.begin(), entries.end(),
                              [event](const std::unique_ptr<nEventHandler>& e) { return e->event == event; });
    if (found == entries.end())
        return;
    // Out of the list before the handles go: deleting a handle releases a
    // script value, which must not find a half-removed entry.
    std::unique_ptr<nEventHandler> gone = std::move(*found);
    entries.erase(found);
}

nEventHandler* nUIEventHandlers::FindEventHandler(int32_t event) const
{
    for (const std::unique_ptr<nEventHandler>& entry : entries)
        if (entry->event == event)
            return entry.get();
    return nullptr;
}
