/*
 * Keeps a widget tree in which parents hold shared pointers to their children and children keep a
 * raw pointer back up. A changed flag is raised by SetHidden, Invalidate and re-parenting, and
 * cleared by Draw after it stores the cell it was given. SetParent checks for cycles and for depth
 * before it moves a widget, so the walks in Depth, SubtreeHeight and FindChild stay within
 * kMaxDepth levels. AlignInCell places a content extent inside a cell by the two alignment fields.
 */
#include "ui/nWidget.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "script/base/nScriptVM.h"

float UsableWeight(float weight)
{
    // NaN fails the comparison and infinity fails isfinite, so both give 0, as zero and negatives
    // do: -2 gives 0, 1.5 stays 1.5.
    return weight > 0.0f && std::isfinite(weight) ? weight : 0.0f;
}

// Children kept alive by other owners lose their raw pointer back to this widget before it is
// freed; the children vector then drops its references.
nWidget::~nWidget()
{
    handlers.Clear();
    // Scripts holding the widget hear of its death from nSharedObject.
    for (const nSharedPtr<nWidget>& child : children)
        child->parent = nullptr;
}

void nWidget::SetScriptVM(nScriptVM* vm)
{
    // A null VM is ignored, so an existing VM is never cleared here.
    if (vm && scriptVM.Get() != vm)
        scriptVM = vm;
}

void nWidget::Invalidate()
{
    changed = true;
}

void nWidget::Draw(nPicture&, const nRect& cell)
{
    rect = cell;
    changed = false;
}

tVector2<float> nWidget::GetWeight() const
{
    return tVector2<float>(UsableWeight(weightX), UsableWeight(weightY));
}

int nWidget::SubtreeHeight() const
{
    int height = 0;
    for (const nSharedPtr<nWidget>& child : children)
        height = std::max(height, child->SubtreeHeight());
    return height + 1;
}

int nWidget::Depth() const
{
    int depth = 0;
    // The loop stops after kMaxDepth + 1 steps, so a chain longer than the limit reads as 257
    // rather than being walked to its end.
    for (const nWidget* w = this; w && depth <= kMaxDepth; w = w->parent)
        ++depth;
    return depth;
}

void nWidget::LogRefusedLink(nWidget* newParent, const char* reason) const
{
    Bv::Log::Warning() << "Widget " << id << " cannot become a child of widget " << newParent->id << ": " << reason
                       << ".\n";
}

bool nWidget::SetParent(nWidget* newParent)
{
    if (newParent == parent)
        return true;
    if (newParent)
    {
        for (nWidget* up = newParent; up; up = up->parent)
            if (up == this)
            {
                LogRefusedLink(newParent, "it would contain itself");
                return false;
            }
        // Depth counts newParent itself and SubtreeHeight counts this widget, so the sum is the
        // level the deepest moved leaf would reach. A parent at depth 250 takes a subtree of
        // height 6 (256) but not one of height 7 (257).
        if (newParent->Depth() + SubtreeHeight() > kMaxDepth)
        {
            LogRefusedLink(newParent, "the tree would be deeper than 256 levels");
            return false;
        }
    }
    // held lives until the method returns, so erasing this widget from the old parent's list
    // cannot free it before it is linked to the new one.
    nSharedPtr<nWidget> held(this); // the old parent may hold the last reference
    if (parent)
    {
        parent->OnChildLeaving(this);
        std::erase_if(parent->children, [this](const nSharedPtr<nWidget>& c) { return c.Get() == this; });
        parent->changed = true;
    }
    parent = newParent;
    if (parent)
    {
        // The widget is appended, so it always becomes its new parent's last child; both parents
        // are marked changed because their child lists differ.
        parent->children.emplace_back(this);
        parent->changed = true;
    }
    return true;
}

nWidget* nWidget::FindChild(int32_t wanted)
{
    // The search is preorder, so when ids are duplicated the first match in that walk wins.
    if (id == wanted)
        return this;
    for (const nSharedPtr<nWidget>& child : children)
        if (nWidget* found = child->FindChild(wanted))
            return found;
    return nullptr;
}

void nWidget::SetHidden(bool value)
{
    if (hidden == value)
        return;
    hidden = value;
    changed = true;
}

nRect nWidget::AlignInCell(const nRect& cell, const nRect& content) const
{
    const int32_t cw = content.ex - content.sx, ch = content.ey - content.sy;
    nRect aligned(cell.sx, cell.sy, cell.sx + cw, cell.sy + ch);
    const int32_t cellWidth = cell.ex - cell.sx, cellHeight = cell.ey - cell.sy;
    // Only the content's width and height count, never its position. In a cell 0..100 wide,
    // content 40 wide goes to 30..70 when middle, 60..100 when right and 0..100 when fill, and
    // stays at 0..40 for any other value. An odd remainder is truncated, and content wider than
    // the cell gets a negative offset.
    if (hAlign == WidgetAlignMiddle)
    {
        aligned.sx += (cellWidth - cw) / 2;
        aligned.ex += (cellWidth - cw) / 2;
    }
    else if (hAlign == WidgetAlignRight)
        aligned = nRect(cell.ex - cw, aligned.sy, cell.ex, aligned.ey);
    else if (hAlign == WidgetAlignFill)
        aligned.ex = cell.ex;
    if (vAlign == WidgetAlignMiddle)
    {
        aligned.sy += (cellHeight - ch) / 2;
        aligned.ey += (cellHeight - ch) / 2;
    }
    else if (vAlign == WidgetAlignBottom)
        aligned = nRect(aligned.sx, cell.ey - ch, aligned.ex, cell.ey);
    else if (vAlign == WidgetAlignFill)
        aligned.ey = cell.ey;
    return aligned;
}
