#pragma once

#include <cstdint>
#include <vector>

#include "core/nSharedPtr.h"
#include "resources/nRect.h"
#include "ui/nUICursor.h"

class nUIEventHandlers;
class nUIScene;
class nUIWindow;

// One cursor push on a UI scene: finds the sprite or window and the widget
// under the cursor, compares with the previous and the pressed state, and
// calls the handlers of the six cursor events. Handlers may delete their
// targets, the scene or the cursor's script reference: the push holds what
// it works on and skips events for targets that left their scene or tree.
class nUICursorDispatch
{
public:
    nUICursorDispatch(nUIScene& scene, nUICursor& cursor);
    void Run();

    // The sprite or window under a point of the virtual space, as the hit
    // test sees it, from a scan of every item: the smallest ZOrder wins, the
    // later in the list on ties. Scenes answer from their hit index, which
    // finds the same.
    static nUIItem* FindItemAt(const std::vector<nSharedPtr<nUIItem>>& items, float x, float y);
    // The point hits the item as drawn, ZOrder aside: a sprite or window,
    // sensitive, shown and not too faint, whose hit rectangle holds the
    // point. Brings the item's world matrix up to date.
    static bool IsHit(nUIItem& item, float x, float y);
    // The deepest visible widget under the point (later children first),
    // the root when no child holds it.
    static nWidget* FindWidgetAt(nUIItem& window, nWidget* root, float x, float y);
    // True when the point lies inside the rectangle (in the item's picture
    // pixels) as the item is drawn. The item's world matrix must be current.
    static bool Contains(const nUIItem& item, const nRect& rect, float x, float y);

private:
    bool InScene(const nUIItem* item) const;
    // The widget still hangs under the window's base widget, and the window
    // is still in the scene.
    bool InTree(const nWidget* widget, const nUIItem* window) const;
    bool DispatchToItem(const nSharedPtr<nUIItem>& item, int32_t event);
    bool DispatchToWidget(const nSharedPtr<nWidget>& widget, const nUIItem* window, int32_t event);
    // From the widget up its parents, then the fallback item.
    void Bubble(nSharedPtr<nWidget> widget, const nSharedPtr<nUIItem>& window, const nSharedPtr<nUIItem>& fallback,
                int32_t event);
    // Enter and Leave for the widgets of one window, once per push.
    void EnterLeavePass(const nSharedPtr<nUIItem>& window, bool underNow, bool underBefore);
    bool Call(nUIEventHandlers* record, int32_t event);

    nUIScene& scene;
    nSharedPtr<nUICursor> cursor;
    // Worked on here and stored back at the end, so a push made by a
    // handler on another scene cannot change them halfway.
    nUICursorState current;
    nUICursorState previous;
    nUICursorState press;
};
