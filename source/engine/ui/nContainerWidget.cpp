/*
 * Places child widgets at fixed rectangles kept relative to the container's own origin. Each child
 * has one heap-held cell with its rectangle and a shared reference; AddWidget reparents the child
 * before making or moving its cell, and OnChildLeaving drops the cell when the child goes
 * elsewhere. Invalidate and UpdateLayout pass down to every child and raise the changed flag,
 * which Draw needs set before it paints anything and clears afterwards.
 */
#include "ui/nContainerWidget.h"

#include <algorithm>

#include "core/Log.h"

bool nContainerWidget::AddWidget(nWidget* widget, const nRect& cellRect)
{
    if (widget == nullptr)
    {
        Bv::Log::Error() << "Cannot create a cell for a NULL widget.\n";
        return false;
    }
    // A refused reparent leaves the cells untouched.
    if (!widget->SetParent(this))
        return false;
    // A widget added again keeps its one cell, moved to the new rectangle.
    if (nContainerCell* held = FindCell(widget))
    {
        held->x0 = cellRect.sx;
        held->y0 = cellRect.sy;
        held->x1 = cellRect.ex;
        held->y1 = cellRect.ey;
        changed = true;
        return true;
    }
    // Cells are held by unique_ptr, so a pointer returned by FindCell stays valid when the vector
    // grows, until that cell is erased.
    auto cell = std::make_unique<nContainerCell>();
    cell->x0 = cellRect.sx;
    cell->y0 = cellRect.sy;
    cell->x1 = cellRect.ex;
    cell->y1 = cellRect.ey;
    cell->widget = widget;
    cells.push_back(std::move(cell));
    changed = true;
    return true;
}

void nContainerWidget::OnChildLeaving(nWidget* child)
{
    std::erase_if(cells, [child](const std::unique_ptr<nContainerCell>& cell) { return cell->widget.Get() == child; });
    changed = true;
}

nContainerCell* nContainerWidget::FindCell(nWidget* widget)
{
    for (const std::unique_ptr<nContainerCell>& cell : cells)
        if (cell->widget.Get() == widget)
            return cell.get();
    return nullptr;
}

void nContainerWidget::Invalidate()
{
    for (const std::unique_ptr<nContainerCell>& cell : cells)
        cell->widget->Invalidate();
    changed = true;
}

void nContainerWidget::UpdateLayout()
{
    for (const std::unique_ptr<nContainerCell>& cell : cells)
    {
        cell->widget->UpdateLayout();
        if (cell->widget->IsChanged())
            changed = true;
    }
}

void nContainerWidget::Draw(nPicture& picture, const nRect& cell)
{
    if (hidden || !changed || cells.empty())
        return;
    rect = cell;
    // References and absolute rectangles are gathered first, so each child is held by a reference
    // of its own while the children draw.
    std::vector<std::pair<nSharedPtr<nWidget>, nRect>> current;
    for (const std::unique_ptr<nContainerCell>& c : cells)
    {
        // Sums are taken in 64 bits and clamped: an origin of 2147483000 plus an offset of 1000
        // gives INT32_MAX rather than wrapping.
        const int64_t sx = int64_t(cell.sx) + c->x0, sy = int64_t(cell.sy) + c->y0;
        const int64_t ex = int64_t(cell.sx) + c->x1, ey = int64_t(cell.sy) + c->y1;
        auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        current.emplace_back(c->widget, nRect(fit(sx), fit(sy), fit(ex), fit(ey)));
    }
    for (auto& [widget, childCell] : current)
    {
        // A hidden child still has its flag cleared, so UpdateLayout stops marking the container
        // changed on its account.
        if (widget->IsHidden())
            widget->ClearChanged();
        else
            widget->Draw(picture, childCell);
    }
    changed = false;
}
