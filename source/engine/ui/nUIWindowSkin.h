#pragma once

#include <cstdint>

#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "resources/nPicture.h"
#include "ui/nTextFont.h"

// The frame and title look of windows: eight edge and corner pictures, the
// interior colour and the title's font, band and colour. Colours are packed
// bytes: red, green, blue, alpha from the lowest.
class nUIWindowSkin : public nSharedObject
{
public:
    enum Piece : int32_t
    {
        TopEdge,
        LeftEdge,
        RightEdge,
        BottomEdge,
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
        PieceCount,
    };

    // A missing or empty piece measures 0.
    int32_t Width(Piece piece) const;
    int32_t Height(Piece piece) const;
    nPicture* Get(Piece piece) const { return pieces[piece].Get(); }

    nSharedPtr<nPicture> pieces[PieceCount];
    uint32_t backgroundColor = 0;
    nSharedPtr<nTextFontEx> titleFont;
    int32_t titleTop = 0;
    int32_t titleBottom = 0;
    int32_t titleSize = 16;
    uint32_t titleColor = 0xFFFFFFFF;

    // Paints the frame into a picture of the given window size: cleared, the
    // interior filled and shaded, corners and tiled edges; pieces that do
    // not fit are clipped.
    void PaintFrame(nPicture& picture, int32_t width, int32_t height) const;
};
