/*
 * Splits a cell among children along one axis, horizontal for KindHSizer and vertical otherwise.
 * GetWeight reports a combined weight to an enclosing sizer, and Draw gives each visible child a
 * strip whose length follows its weight, laid one after another from the border. Invalidate and
 * UpdateLayout pass down to the children and carry their changed flags up, since Draw paints only
 * while the sizer is changed.
 */
#include "ui/nSizerWidget.h"

#include <algorithm>
#include <cmath>

void nSizerWidget::Invalidate()
{
    for (const nSharedPtr<nWidget>& child : children)
        child->Invalidate();
    changed = true;
}

void nSizerWidget::UpdateLayout()
{
    for (const nSharedPtr<nWidget>& child : children)
    {
        child->UpdateLayout();
        if (child->IsChanged())
            changed = true;
    }
}

// Along the axis weights add up, across it the largest counts: children (1, 2) and (3, 1) in a
// horizontal sizer give a sum of 4 and a largest of 2. Hidden children count here, unlike in Draw.
tVector2<float> nSizerWidget::GetWeight() const
{
    float sum = 0.0f, largest = 0.0f;
    for (const nSharedPtr<nWidget>& child : children)
    {
        const tVector2<float> w = child->GetWeight();
        sum += IsHorizontal() ? w.u : w.v;
        largest = std::max(largest, IsHorizontal() ? w.v : w.u);
    }
    if (IsHorizontal())
        return tVector2<float>(UsableWeight(weightX * sum), UsableWeight(weightY * largest));
    return tVector2<float>(UsableWeight(weightX * largest), UsableWeight(weightY * sum));
}

void nSizerWidget::Draw(nPicture& picture, const nRect& cell)
{
    if (hidden || !changed || children.empty())
        return;
    rect = nRect(cell.sx + int32_t(borderLeft), cell.sy + int32_t(borderTop), cell.ex - int32_t(borderRight),
                 cell.ey - int32_t(borderBottom));
    float total = 0.0f;
    for (const nSharedPtr<nWidget>& child : children)
        if (!child->IsHidden())
            total += IsHorizontal() ? child->GetWeight().u : child->GetWeight().v;
    // The share is measured on the cell before its borders.
    const float extent = float(IsHorizontal() ? int64_t(cell.ex) - cell.sx : int64_t(cell.ey) - cell.sy);
    // Pixels per unit of weight: an extent of 100 over a total of 4 gives 25, so a child of weight
    // 1 gets 25.
    const float unit = total > 0.0f ? extent / total : 0.0f;
    int64_t pen = IsHorizontal() ? rect.sx : rect.sy;
    // A copy: painting cannot change the list, but a child kept alive by it
    // stays valid whatever it does.
    const std::vector<nSharedPtr<nWidget>> current = children;
    for (const nSharedPtr<nWidget>& child : current)
    {
        if (child->IsHidden())
        {
            // Hidden children take no space but have their flag cleared, so UpdateLayout stops
            // reporting them.
            child->ClearChanged();
            continue;
        }
        if (total <= 0.0f)
            continue; // nothing to share: no child paints
        const float share = (IsHorizontal() ? child->GetWeight().u : child->GetWeight().v) * unit;
        // Shares are truncated and non-finite ones give 0: three equal children of a 100-pixel
        // extent get 33 each, leaving the last pixel unfilled.
        const int64_t size = std::isfinite(share) ? std::clamp<int64_t>(int64_t(share), 0, INT32_MAX) : 0;
        // The pen runs in 64 bits and is clamped only when turned into a rectangle.
        const int32_t from = int32_t(std::clamp<int64_t>(pen, INT32_MIN, INT32_MAX));
        const int32_t to = int32_t(std::clamp<int64_t>(pen + size, INT32_MIN, INT32_MAX));
        const nRect childCell = IsHorizontal() ? nRect(from, rect.sy, to, rect.ey) : nRect(rect.sx, from, rect.ex, to);
        child->Draw(picture, childCell);
        pen += size;
    }
    changed = false;
}
