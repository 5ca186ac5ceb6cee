/*
 * Holds a text and its parameters, setting changed whenever either is replaced; UpdateLayout
 * measures only while changed, and Draw lays the text out in the cell, draws the lines aligned
 * there, then clears changed.
 */
#include "ui/nTextWidget.h"

#include "ui/nTextLayout.h"

nTextWidget::nTextWidget(int32_t id, const char* value, nTextFontEx* font) : nWidget(id, KindText), text(value ? value : "")
{
    params.font = font;
    // White and opaque, where default parameters draw black.
    params.red = params.green = params.blue = params.alpha = 255;
}

void nTextWidget::UpdateLayout()
{
    if (params.font.IsValid() && changed)
        rect = MeasureText(params.font.Get(), text.GetText());
}

void nTextWidget::Draw(nPicture& picture, const nRect& cell)
{
    if (hidden)
        return;
    // LayoutText fills the shared line table that DrawTextLines reads next, so no other layout may
    // run between the two calls.
    const nRect extent = LayoutText(params, text.GetText(), cell);
    const nRect aligned = AlignInCell(cell, extent);
    rect = DrawTextLines(params, extent, picture, aligned, cell);
    changed = false;
}

void nTextWidget::SetText(const char* value)
{
    text = value ? value : "";
    changed = true;
}

void nTextWidget::SetFont(nTextFontEx* font)
{
    params.font = font;
    changed = true;
}

void nTextWidget::SetParameters(const nTextParameters& value)
{
    // Equal parameters leave changed untouched, so no re-measure follows.
    if (params == value)
        return;
    params = value;
    changed = true;
}
