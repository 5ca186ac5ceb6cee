#include "ui/nUICursorDispatch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "core/Log.h"
#include "core/nVector.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptObject.h"
#include "script/base/nScriptVM.h"
#include "script/base/nScriptValue.h"
#include "ui/nUIScene.h"
#include "ui/nUISprite.h"
#include "ui/nUIWindow.h"

namespace {

// Truncation toward zero that saturates (NaN gives 0), as the integer hit
// rule needs for points far outside.
int32_t TruncToInt(float value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::clamp(value, -2.0e9f, 2.0e9f));
}

} // namespace

nUICursorDispatch::nUICursorDispatch(nUIScene& owner, nUICursor& pushed)
    : scene(owner), cursor(&pushed), current(pushed.current), previous(pushed.previous), press(pushed.press)
{
}

bool nUICursorDispatch::Contains(const nUIItem& item, const nRect& rect, float x, float y)
{
    if (rect.IsEmpty() || !item.HasInverse())
        return false;
    bool flipU = false, flipV = false;
    if (item.GetItemType() == nUIItem::ItemSprite || item.GetItemType() == nUIItem::ItemWindow)
    {
        const uint32_t flags = static_cast<const nUISprite&>(item).flags;
        flipU = (flags & nUISprite::FlagFlipU) != 0;
        flipV = (flags & nUISprite::FlagFlipV) != 0;
    }
    const nMatrix3& m = item.GetWorldMatrix();
    if (m(0, 1) == 0.0f && m(1, 0) == 0.0f && m(0, 0) > 0.0f && m(1, 1) > 0.0f && !flipU && !flipV)
    {
        // Upright and unmirrored: whole virtual pixels, edges excluded.
        const int32_t cx = TruncToInt(x), cy = TruncToInt(y);
        const int32_t x0 = TruncToInt(m(0, 0) * float(rect.sx) + m(0, 2));
        const int32_t y0 = TruncToInt(m(1, 1) * float(rect.sy) + m(1, 2));
        const int32_t x1 = TruncToInt(m(0, 0) * float(rect.ex) + m(0, 2));
        const int32_t y1 = TruncToInt(m(1, 1) * float(rect.ey) + m(1, 2));
        return x0 < cx && y0 < cy && cx < x1 && cy < y1;
    }
    // Rotated or mirrored: the point in the item's own pixels, where the
    // picture shows mirrored when the sprite is flipped.
    const nVector local = item.GetInverseWorldMatrix() * nVector(x, y, 1.0f);
    const tVector2<float>& size = item.GetSize();
    const float px = flipU ? size.u - local.x : local.x;
    const float py = flipV ? size.v - local.y : local.y;
    return float(rect.sx) < px && px < float(rect.ex) && float(rect.sy) < py && py < float(rect.ey);
}

bool nUICursorDispatch::IsHit(nUIItem& item, float x, float y)
{
    const nUIItem::ItemType type = item.GetItemType();
    if (type != nUIItem::ItemSprite && type != nUIItem::ItemWindow)
        return false;
    // The cursor's whole pixel, as the integer rule sees it.
    const float fx = float(TruncToInt(x)), fy = float(TruncToInt(y));
    // Most items of a large scene are far from the point. An unturned
    // top-level item is first tested from its own placement, without its
    // matrices, in floats with a margin of one pixel that the integer rule
    // can never pass outside of (NaN fails too); a turned or linked one
    // likewise from its world matrix when that is upright. Flips mirror
    // only the picture, and both kinds are hit over their size: its float
    // extent, since a flipped picture is measured from its far edge.
    const nUISprite& sprite = static_cast<const nUISprite&>(item);
    const tVector2<float>& size = item.GetSize();
    auto nearPoint = [&](float x0, float y0, float x1, float y1) {
        return std::min(x0, x1) < fx + 1.0f && std::min(y0, y1) < fy + 1.0f && std::max(x0, x1) > fx - 1.0f &&
               std::max(y0, y1) > fy - 1.0f;
    };
    if (!item.GetParent() && item.angle == 0.0f)
    {
        const float x0 = item.position.u - item.pivot.u * item.scale.u;
        const float y0 = item.position.v - item.pivot.v * item.scale.v;
        if (!nearPoint(x0, y0, x0 + item.scale.u * size.u, y0 + item.scale.v * size.v))
            return false;
    }
    if (!item.IsWorldCurrentAsRoot())
        item.UpdateWorldMatrix();
    const nMatrix3& m = item.GetWorldMatrix();
    if (m(0, 1) == 0.0f && m(1, 0) == 0.0f &&
        !nearPoint(m(0, 2), m(1, 2), m(0, 0) * size.u + m(0, 2), m(1, 1) * size.v + m(1, 2)))
        return false;
    if (!Contains(item, item.GetHitRect(), x, y))
        return false;
    // What the draw hides cannot be hit either: its own flags first, then
    // what its ancestors hide or make too faint.
    return !(sprite.style & nUISprite::StyleNonSensitive) && sprite.IsVisibleSelf() &&
           sprite.opacity >= nUISprite::kMinOpacity && sprite.GetCumulativeOpacity() > 0.0f;
}

nUIItem* nUICursorDispatch::FindItemAt(const std::vector<nSharedPtr<nUIItem>>& items, float x, float y)
{
    nUIItem* best = nullptr;
    float bestZ = FLT_MAX;
    // Items live apart in memory: asking for those a little ahead hides
    // most of the waiting on a large scene.
    constexpr ptrdiff_t kAhead = 24;
    for (ptrdiff_t i = ptrdiff_t(items.size()) - 1; i >= 0; --i)
    {
        if (i >= kAhead)
        {
            const char* ahead = reinterpret_cast<const char*>(items[size_t(i - kAhead)].Get());
            for (int line = 0; line < 2; ++line)
                __builtin_prefetch(ahead + 64 * line);
        }
        nUIItem* item = items[size_t(i)].Get();
        // Strictly smaller replaces: the later item wins ties.
        if (best && !(item->zOrder < bestZ))
            continue;
        if (!IsHit(*item, x, y))
            continue;
        best = item;
        bestZ = item->zOrder;
    }
    return best;
}

nWidget* nUICursorDispatch::FindWidgetAt(nUIItem& window, nWidget* root, float x, float y)
{
    nWidget* found = root;
    // Each step goes one level down a tree that is at most kMaxDepth deep.
    for (int depth = 0; found && depth <= nWidget::kMaxDepth; ++depth)
    {
        nWidget* inside = nullptr;
        const std::vector<nSharedPtr<nWidget>>& children = found->GetChildren();
        // Later children paint over earlier ones, so they are met first.
        for (auto it = children.rbegin(); it != children.rend() && !inside; ++it)
            if (!(*it)->IsHidden() && Contains(window, (*it)->GetRect(), x, y))
                inside = it->Get();
        if (!inside)
            break;
        found = inside;
    }
    return found;
}

bool nUICursorDispatch::InScene(const nUIItem* item) const
{
    return scene.ContainsItem(item);
}

bool nUICursorDispatch::InTree(const nWidget* widget, const nUIItem* window) const
{
    if (!widget || !window || window->GetItemType() != nUIItem::ItemWindow || !InScene(window))
        return false;
    const nWidget* root = widget;
    for (int depth = 0; root->GetParent() && depth <= nWidget::kMaxDepth; ++depth)
        root = root->GetParent();
    return root == static_cast<const nUIWindow*>(window)->GetBaseWidget();
}

bool nUICursorDispatch::DispatchToItem(const nSharedPtr<nUIItem>& item, int32_t event)
{
    if (!item.IsValid() || !InScene(item.Get()))
        return false;
    return Call(item->GetEventHandlers(), event);
}

bool nUICursorDispatch::DispatchToWidget(const nSharedPtr<nWidget>& widget, const nUIItem* window, int32_t event)
{
    if (!widget.IsValid() || !InTree(widget.Get(), window))
        return false;
    return Call(&widget->handlers, event);
}

void nUICursorDispatch::Bubble(nSharedPtr<nWidget> widget, const nSharedPtr<nUIItem>& window,
                               const nSharedPtr<nUIItem>& fallback, int32_t event)
{
    for (int depth = 0; widget.IsValid() && depth <= nWidget::kMaxDepth; ++depth)
    {
        if (DispatchToWidget(widget, window.Get(), event))
            return;
        // Read after the call: a handler may have moved the widget.
        widget = widget->GetParent();
    }
    DispatchToItem(fallback, event);
}

void nUICursorDispatch::EnterLeavePass(const nSharedPtr<nUIItem>& window, bool underNow, bool underBefore)
{
    nWidget* root = static_cast<nUIWindow*>(window.Get())->GetBaseWidget();
    if (!root)
        return;
    window->UpdateWorldMatrix();
    // The visible widgets, parents before children, taken before any
    // handler runs; each is held while its handlers may change the tree.
    std::vector<nSharedPtr<nWidget>> order;
    std::vector<nWidget*> stack{root};
    while (!stack.empty())
    {
        nWidget* widget = stack.back();
        stack.pop_back();
        if (widget->IsHidden())
            continue;
        order.emplace_back(widget);
        const std::vector<nSharedPtr<nWidget>>& children = widget->GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(it->Get());
    }
    for (const nSharedPtr<nWidget>& widget : order)
    {
        const bool insideNow = underNow && Contains(*window, widget->GetRect(), current.x, current.y);
        const bool insideBefore = underBefore && Contains(*window, widget->GetRect(), previous.x, previous.y);
        if (insideNow && !insideBefore)
            DispatchToWidget(widget, window.Get(), EventCursorEnter);
        else if (!insideNow && insideBefore)
            DispatchToWidget(widget, window.Get(), EventCursorLeave);
    }
}

bool nUICursorDispatch::Call(nUIEventHandlers* record, int32_t event)
{
    if (!record || !record->sensitive)
        return false;
    nEventHandler* entry = record->FindEventHandler(event);
    nScriptVM* vm = scene.GetVM();
    if (!entry || !vm || !vm->IsOpen() || vm->GetState() != nScriptVM::StateNormal)
        return false;

    nUIItem* item = current.item.Get();
    nWidget* widget = current.widget.Get();
    // Scripts may keep what the table names: it must not outlive them unseen.
    if (item)
        item->SetScriptVM(vm);
    if (widget)
        widget->SetScriptVM(vm);
    // The table is complete before the call begins: nothing else may touch
    // the VM between the two.
    std::unique_ptr<nScriptObject> table(vm->NewTable());
    if (!table)
        return false;
    auto set = [&](const char* name, const nScriptValue& value) {
        vm->SetSlot(name, value, table.get());
    };
    const nScriptValue itemValue =
        item ? nScriptValue(static_cast<nSharedObject*>(item), objectTypeWindow) : nScriptValue();
    set("sprite", itemValue);
    set("window", itemValue);
    set("widget", widget ? nScriptValue(static_cast<nSharedObject*>(widget), objectTypeWidget) : nScriptValue());
    if (widget)
        set("id", nScriptValue(int(widget->GetId())));
    set("cursor_id", nScriptValue(int(cursor->id)));
    set("x", nScriptValue(current.x));
    set("y", nScriptValue(current.y));
    set("dx", nScriptValue(current.x - previous.x));
    set("dy", nScriptValue(current.y - previous.y));
    set("down", nScriptValue(current.down));
    if (item)
    {
        item->UpdateWorldMatrix();
        const nMatrix3& inverse = item->GetInverseWorldMatrix();
        const nVector local = inverse * nVector(current.x, current.y, 1.0f);
        set("local_x", nScriptValue(local.x));
        set("local_y", nScriptValue(local.y));
        if (previous.item.Get() == item)
        {
            const nVector before = inverse * nVector(previous.x, previous.y, 1.0f);
            set("local_dx", nScriptValue(local.x - before.x));
            set("local_dy", nScriptValue(local.y - before.y));
        }
        else
        {
            set("local_dx", nScriptValue(0));
            set("local_dy", nScriptValue(0));
        }
    }

    // Once the closure and its object are on the call's stack the entry is
    // not touched again: the handler may replace or remove it.
    if (!vm->BeginCall("cursor event handler", entry->handler, entry->context))
        return false;
    vm->PushArg(nScriptValue(int(event)));
    vm->PushArg(nScriptValue(table.get()));
    if (vm->Call(nullptr))
        return true;
    Bv::Log::Error() << "Event handler (" << event
                     << ") call failed. The handler parameters should be (event, table).\n";
    return false;
}

void nUICursorDispatch::Run()
{
    // 1. A locked item that left the scene no longer binds the cursor.
    if (scene.GetLockedItem() && !InScene(scene.GetLockedItem()))
        scene.SetLockedItem(nullptr);

    // 2. Normalised output to virtual space.
    const nMatrix3& toUI = scene.GetScreenToUI();
    const float sx = current.x, sy = current.y;
    current.x = toUI(0, 0) * sx + toUI(0, 1) * sy + toUI(0, 2);
    current.y = toUI(1, 0) * sx + toUI(1, 1) * sy + toUI(1, 2);

    // 3. and 4. What is under the cursor.
    if (nUIItem* locked = scene.GetLockedItem())
    {
        current.item = locked;
        locked->UpdateWorldMatrix();
    }
    else
        current.item = scene.FindItemAt(current.x, current.y);
    current.widget = nullptr;
    if (current.item.IsValid() && current.item->GetItemType() == nUIItem::ItemWindow)
        if (nWidget* root = static_cast<nUIWindow*>(current.item.Get())->GetBaseWidget())
            current.widget = FindWidgetAt(*current.item, root, current.x, current.y);

    // 5. Press start.
    const bool pressed = current.down && !previous.down;
    const bool released = previous.down && !current.down;
    if (pressed)
        press = current;

    // 6. Release goes to what was pressed, whatever is under the cursor now.
    if (released)
    {
        if (press.widget.IsValid())
            Bubble(press.widget, press.item, press.item, EventCursorUp);
        else
            DispatchToItem(press.item, EventCursorUp);
    }

    // 7. Hit, Down and Move on the target under the cursor.
    const bool moved = current.x != previous.x || current.y != previous.y;
    if (current.widget.IsValid())
    {
        if (released && current.widget.Get() == press.widget.Get())
            Bubble(current.widget, current.item, current.item, EventCursorHit);
        if (pressed)
            Bubble(current.widget, current.item, current.item, EventCursorDown);
        if (moved && current.widget.Get() == previous.widget.Get())
            Bubble(current.widget, current.item, current.item, EventCursorMove);
    }
    else if (current.item.IsValid())
    {
        if (released && current.item.Get() == press.item.Get())
            DispatchToItem(current.item, EventCursorHit);
        if (pressed)
            DispatchToItem(current.item, EventCursorDown);
        if (moved && current.item.Get() == previous.item.Get())
            DispatchToItem(current.item, EventCursorMove);
    }

    // 8. and 9. Enter and Leave, once per window.
    const bool sameItem = current.item.Get() == previous.item.Get();
    if (current.item.IsValid())
    {
        if (current.item->GetItemType() == nUIItem::ItemWindow)
            EnterLeavePass(current.item, true, sameItem);
        if (!sameItem)
            DispatchToItem(current.item, EventCursorEnter);
    }
    if (previous.item.IsValid() && !sameItem)
    {
        if (previous.item->GetItemType() == nUIItem::ItemWindow)
            EnterLeavePass(previous.item, false, true);
        DispatchToItem(previous.item, EventCursorLeave);
    }

    // 10. The new state becomes the previous one.
    cursor->press = press;
    cursor->previous = current;
    cursor->current = current;
}
