#pragma once

#include <memory>
#include <vector>

#include "ui/nWidget.h"

struct nContainerCell
{
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // relative to the container's top-left
    nSharedPtr<nWidget> widget;
};

// Places its children at fixed rectangles.
class nContainerWidget : public nWidget
{
public:
    explicit nContainerWidget(int32_t id) : nWidget(id, KindContainer) {}

    // Links the widget under the container and gives it a cell.
    bool AddWidget(nWidget* widget, const nRect& cellRect);
    nContainerCell* FindCell(nWidget* widget);

    void Invalidate() override;
    void UpdateLayout() override;
    void Draw(nPicture& picture, const nRect& cell) override;

protected:
    // A widget moving elsewhere takes no cell with it.
    void OnChildLeaving(nWidget* child) override;

private:
    std::vector<std::unique_ptr<nContainerCell>> cells;
};
