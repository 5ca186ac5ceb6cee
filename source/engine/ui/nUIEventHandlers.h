#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/nAutoPtr.h"
#include "script/base/nScriptObject.h"

// The cursor events a sprite, window or widget can handle.
enum nUICursorEvent : int32_t
{
    EventCursorDown = 1,
    EventCursorHit = 2,
    EventCursorUp = 3,
    EventCursorEnter = 4,
    EventCursorLeave = 5,
    EventCursorMove = 6,
};

// One script closure called for one event, with the object it runs on.
struct nEventHandler
{
    int32_t event = 0;
    // May be null (the root table). Declared first, so the handler goes
    // before it.
    nAutoPtr<nScriptObject> context;
    nAutoPtr<nScriptObject> handler;
};

// The handler record every sprite, window and widget owns: at most one
// handler per event, in the order they were first set.
class nUIEventHandlers
{
public:
    // Takes both handles; a handler already set for the event is replaced
    // and its handles deleted. A null handler is refused (handles deleted).
    bool SetEventHandler(int32_t event, nScriptObject* handler, nScriptObject* context);
    void RemoveEventHandler(int32_t event);
    bool HasEventHandler(int32_t event) const { return FindEventHandler(event) != nullptr; }
    nEventHandler* FindEventHandler(int32_t event) const;
    // Drops every handler (their handles must go while their VM is open).
    void Clear() { entries.clear(); }
    int GetCount() const { return int(entries.size()); }

    // Stored for scripts; the dispatch skips an insensitive record and lets
    // the event bubble on.
    int32_t sensitive = 1;

private:
    std::vector<std::unique_ptr<nEventHandler>> entries;
};
