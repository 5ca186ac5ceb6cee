#pragma once

#include <cstdint>

#include "core/nSharedPtr.h"
#include "ui/nTextFont.h"

enum TextFormat : int32_t
{
    TextFormatStandard = 0,
    TextFormatLine = 0,
    TextFormatParagraph = 1,
    TextFormatColumn = 2,
};

enum TextAlign : int32_t
{
    TextAlignLeft = 0,
    TextAlignRight = 1,
    TextAlignCenter = 2,
    TextAlignJustify = 3,
};

// How a text is laid out and drawn. Each copy holds its own reference on the
// font, so copies and comparisons go field by field.
struct nTextParameters
{
    int32_t size = 16;
    float tracking = 0.0f;
    float leading = 0.0f;
    nSharedPtr<nTextFontEx> font;
    int32_t red = 0, green = 0, blue = 0, alpha = 255;
    int32_t format = TextFormatStandard;
    int32_t alignment = TextAlignLeft;
    int32_t columnWidth = 80;

    bool operator==(const nTextParameters&) const = default;
};
