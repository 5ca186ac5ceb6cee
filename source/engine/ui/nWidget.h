#pragma once

#include <cstdint>
#include <vector>

#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nWeakPtr.h"
#include "core/tVector2.h"
#include "resources/nRect.h"
#include "script/base/nScriptVM.h"
#include "ui/nUIEventHandlers.h"

class nPicture;

enum WidgetAlign : int32_t
{
    WidgetAlignDefault = 0,
    WidgetAlignLeft = 1,
    WidgetAlignTop = 2,
    WidgetAlignMiddle = 3,
    WidgetAlignRight = 4,
    WidgetAlignBottom = 5,
    WidgetAlignFill = 6,
};

// A node of a window's widget tree: laid out in a rectangle of the window
// picture and painted into it when it or a descendant changed.
class nWidget : public nSharedObject
{
public:
    enum Kind : int32_t
    {
        KindBase = 0,
        KindSizer = 1,
        KindVSizer = 2,
        KindHSizer = 3,
        KindContainer = 4,
        KindSpacer = 5,
        KindText = 6,
        KindCanvas = 7,
        KindDrawable = 8,
        KindBitmap = 9,
    };
    // Trees deeper than this are refused: layout, painting, look-ups and
    // destruction walk them.
    static constexpr int kMaxDepth = 256;

    explicit nWidget(int32_t id, Kind kind = KindBase) : kind(kind), id(id) {}
    ~nWidget() override;

    virtual void Invalidate();
    virtual void UpdateLayout() {}
    virtual void Draw(nPicture& picture, const nRect& cell);
    // (wx, wy); weights that are not positive numbers count as 0.
    virtual tVector2<float> GetWeight() const;

    // Refuses (false, one line) a parent inside the widget's own subtree or
    // one that would make the tree deeper than kMaxDepth.
    bool SetParent(nWidget* newParent);
    nWidget* GetParent() const { return parent; }
    const std::vector<nSharedPtr<nWidget>>& GetChildren() const { return children; }
    // The widget itself first, then each child's subtree in order.
    nWidget* FindChild(int32_t wanted);
    void SetHidden(bool value);
    bool IsHidden() const { return hidden; }
    bool IsChanged() const { return changed; }
    void ClearChanged() { changed = false; }
    Kind GetKind() const { return kind; }
    int32_t GetId() const { return id; }
    const nRect& GetRect() const { return rect; }

    // The VM whose scripts may hold references to this widget: they become
    // deleted references when it dies.
    void SetScriptVM(nScriptVM* vm);

    nUIEventHandlers handlers;
    // The UI scene holding this widget until it is first attached.
    nWeakPtr<nSharedObject> holder;
    int32_t hAlign = WidgetAlignMiddle;
    int32_t vAlign = WidgetAlignMiddle;
    float borderTop = 2.0f, borderBottom = 2.0f, borderLeft = 2.0f, borderRight = 2.0f;
    float weightX = 1.0f, weightY = 1.0f;

    // Places content of the given extent in the cell by the widget's
    // alignments.
    nRect AlignInCell(const nRect& cell, const nRect& content) const;

protected:
    // Levels from this widget down, itself counted.
    int SubtreeHeight() const;
    // Levels above this widget, itself counted.
    int Depth() const;
    void LogRefusedLink(nWidget* newParent, const char* reason) const;
    // A child is about to leave this widget for another parent or none.
    virtual void OnChildLeaving(nWidget*) {}

    Kind kind;
    int32_t id;
    nRect rect;
    bool hidden = false;
    bool changed = true;
    nWidget* parent = nullptr;                 // borrowed: the parent holds this one
    std::vector<nSharedPtr<nWidget>> children; // sizers' children, in order

private:
    nSharedPtr<nScriptVM> scriptVM;
};

// A weight usable in sums: positive and finite, or 0.
float UsableWeight(float weight);
