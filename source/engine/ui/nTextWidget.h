#pragma once

#include "core/nString.h"
#include "ui/nTextParameters.h"
#include "ui/nWidget.h"

// Lays out and paints a text in its cell.
class nTextWidget : public nWidget
{
public:
    nTextWidget(int32_t id, const char* text, nTextFontEx* font);

    void UpdateLayout() override;
    void Draw(nPicture& picture, const nRect& cell) override;

    void SetText(const char* value);
    const nString& GetText() const { return text; }
    void SetFont(nTextFontEx* font);
    // Copies (and invalidates) only when a field differs.
    void SetParameters(const nTextParameters& value);
    const nTextParameters& GetParameters() const { return params; }

private:
    nTextParameters params;
    nString text;
};
