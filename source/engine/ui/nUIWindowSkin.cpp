/*
 * Paints a window frame into a 32-bit picture from up to eight skin pieces. Corners are placed
 * once, edges are tiled between them, and the interior is filled with the skin's colour and then
 * given a vertical alpha shading. Missing or empty pieces measure 0 and are skipped, so a skin
 * with no pieces paints only the filled interior.
 */
#include "ui/nUIWindowSkin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool Usable(const nPicture* picture)
{
    return picture && picture->HasPixels() && picture->GetWidth() > 0 && picture->GetHeight() > 0;
}

// Repeats the piece over the area, starting at its top-left each time, so
// its rows and columns wrap.
void Tile(const nPicture* piece, nPicture& target, const nRect& area)
{
    if (!Usable(piece) || area.IsEmpty())
        return;
    const int32_t pw = int32_t(piece->GetWidth()), ph = int32_t(piece->GetHeight());
    for (int32_t y = area.sy; y < area.ey; y += ph)
        for (int32_t x = area.sx; x < area.ex; x += pw)
        {
            // The last tile in each row and column is cut to what remains; e.g. a 16-wide piece
            // over 40 pixels copies 16, then 16, then 8.
            const nRect source(0, 0, std::min(pw, area.ex - x), std::min(ph, area.ey - y));
            const nRect destination(x, y, x + source.ex, y + source.ey);
            piece->BlitRect(target, &source, &destination, nPicture::BlendReplace);
        }
}

void Place(const nPicture* piece, nPicture& target, int32_t x, int32_t y)
{
    if (!Usable(piece))
        return;
    const nRect source(0, 0, int32_t(piece->GetWidth()), int32_t(piece->GetHeight()));
    const nRect destination(x, y, x + source.ex, y + source.ey);
    piece->BlitRect(target, &source, &destination, nPicture::BlendReplace);
}

} // namespace

int32_t nUIWindowSkin::Width(Piece piece) const
{
    return Usable(pieces[piece].Get()) ? int32_t(pieces[piece]->GetWidth()) : 0;
}

int32_t nUIWindowSkin::Height(Piece piece) const
{
    return Usable(pieces[piece].Get()) ? int32_t(pieces[piece]->GetHeight()) : 0;
}

void nUIWindowSkin::PaintFrame(nPicture& picture, int32_t width, int32_t height) const
{
    // Only 32-bit pictures are painted, since the shading below edits pixels as 32-bit words.
    if (!picture.HasPixels() || picture.GetFormat().bitsPerPixel != 32)
        return;
    // The requested size is clamped to the picture, so frame positions stay inside it.
    width = std::min(width, int32_t(picture.GetWidth()));
    height = std::min(height, int32_t(picture.GetHeight()));
    std::memset(picture.GetBuffer(), 0, size_t(picture.GetByteSize()));
    const int32_t tlW = Width(TopLeft), tlH = Height(TopLeft);
    const int32_t trW = Width(TopRight), trH = Height(TopRight);
    const int32_t blW = Width(BottomLeft), blH = Height(BottomLeft);
    const int32_t brW = Width(BottomRight), brH = Height(BottomRight);
    // The interior spans from the top-left corner's size to the inner corner of the bottom-right
    // piece.
    const nRect interior(tlW, tlH, width - brW, height - brH);
    if (!interior.IsEmpty())
        picture.FillRect(float(backgroundColor & 0xFF) / 255.0f, float((backgroundColor >> 8) & 0xFF) / 255.0f,
                         float((backgroundColor >> 16) & 0xFF) / 255.0f, float(backgroundColor >> 24) / 255.0f,
                         &interior, false);
    Place(Get(TopLeft), picture, 0, 0);
    Place(Get(TopRight), picture, width - trW, 0);
    Place(Get(BottomLeft), picture, 0, height - blH);
    Place(Get(BottomRight), picture, width - brW, height - brH);
    // Edges are tiled only between the corners' extents; e.g. the left edge runs from the
    // top-left's height down to the bottom-left's top.
    Tile(Get(LeftEdge), picture, nRect(0, tlH, Width(LeftEdge), height - blH));
    Tile(Get(RightEdge), picture, nRect(width - Width(RightEdge), trH, width, height - brH));
    Tile(Get(TopEdge), picture, nRect(tlW, 0, width - trW, Height(TopEdge)));
    Tile(Get(BottomEdge), picture, nRect(blW, height - Height(BottomEdge), width - brW, height));

    // The interior's alpha dips to 0.85 over its first 70 % of rows and
    // climbs back over the rest.
    const uint32_t alphaShift = picture.GetFormat().alphaShift;
    // A shift above 24 would push the alpha byte out of the word, so the shading is skipped.
    if (interior.IsEmpty() || alphaShift > 24)
        return;
    const int32_t rows = interior.GetHeight();
    // E.g. with 100 rows, rows 0 to 69 fall from 1.0 toward 0.85 and rows 70 to 99 climb from 0.85
    // to about 0.995.
    const int32_t down = rows * 70 / 100;
    uint32_t* pixels = reinterpret_cast<uint32_t*>(picture.GetBuffer());
    for (int32_t row = 0; row < rows; ++row)
    {
        const float factor = row < down ? 1.0f - 0.15f * float(row) / float(down)
                                        : 0.85f + 0.15f * float(row - down) / float(std::max(rows - down, 1));
        // n runs from 0 to 255 and the product is shifted right by 8, so even a factor of 1.0
        // scales alpha by 255/256; e.g. 255 becomes 254.
        const uint32_t n = uint32_t(std::lround(factor * 255.0f));
        // Each row starts one picture width of words after the previous one.
        uint32_t* line = pixels + size_t(interior.sy + row) * picture.GetWidth();
        for (int32_t x = interior.sx; x < interior.ex; ++x)
        {
            const uint32_t alpha = (line[x] >> alphaShift) & 0xFF;
            line[x] = (line[x] & ~(0xFFu << alphaShift)) | (((alpha * n) >> 8) << alphaShift);
        }
    }
}
