/*
 * Composites a widget's picture over a 32-bit target with per-pixel alpha, after aligning it in
 * its cell and clipping it to the cell, the picture and the target. Channel positions come from
 * each format's masks, and a source in another layout is first turned into RGBA8 bytes. A canvas
 * widget starts with its own zeroed RGBA8 picture, capped at kMaxSide a side.
 */
#include "ui/nDrawableWidget.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ui/nRGBA8Copy.h"

namespace {

// Byte index of a channel in a four-byte pixel: mask 0x0000FF00 has 8 trailing zeros, so byte 1.
int ChannelByte(uint32_t mask)
{
    return std::countr_zero(mask) / 8;
}

// All four masks must be set, so a target without alpha is never drawn into.
bool IsPlain32(const nPicture& picture)
{
    const nPictureFormat& f = picture.GetFormat();
    return picture.HasPixels() && !f.isFloat && f.bitsPerPixel == 32 && f.redMask && f.greenMask && f.blueMask &&
           f.alphaMask;
}

// The picture in a plain 32-bit layout: itself, or an RGBA8 copy of a
// picture of another format (24-bit and grey files).
nSharedPtr<nPicture> Plain32(nPicture& picture)
{
    return IsPlain32(picture) ? nSharedPtr<nPicture>(&picture) : MakeRGBA8Copy(picture);
}

} // namespace

void nDrawableWidget::Draw(nPicture& target, const nRect& cell)
{
    if (hidden || !changed || !picture.IsValid())
        return;
    const nRect content(0, 0, int32_t(picture->GetWidth()), int32_t(picture->GetHeight()));
    const nRect aligned = AlignInCell(cell, content);
    // Clipped to the cell, to the picture at its aligned place and to the target: with the picture
    // aligned at x = -10, drawing starts at target column 0 and reads source column 10.
    nRect visible = IntersectRect(aligned, cell);
    visible = IntersectRect(visible, nRect(aligned.sx, aligned.sy, aligned.sx + content.ex, aligned.sy + content.ey));
    visible = IntersectRect(visible, nRect(0, 0, int32_t(target.GetWidth()), int32_t(target.GetHeight())));
    // When nothing shows or either side has no plain layout, no pixel is written, though rect and
    // changed are still updated below.
    const nSharedPtr<nPicture> source = !visible.IsEmpty() && IsPlain32(target) ? Plain32(*picture) : nullptr;
    if (source.IsValid())
    {
        const nPictureFormat& sf = source->GetFormat();
        const nPictureFormat& df = target.GetFormat();
        const int sc[4] = {ChannelByte(sf.redMask), ChannelByte(sf.greenMask), ChannelByte(sf.blueMask),
                           ChannelByte(sf.alphaMask)};
        const int dc[4] = {ChannelByte(df.redMask), ChannelByte(df.greenMask), ChannelByte(df.blueMask),
                           ChannelByte(df.alphaMask)};
        for (int32_t y = visible.sy; y < visible.ey; ++y)
        {
            // Offsets are computed in 64 bits; visible lies inside the aligned picture, so y -
            // aligned.sy is a valid source row.
            const uint8_t* srcRow = source->GetBuffer() + (uint64_t(y - aligned.sy) * source->GetWidth()) * 4;
            uint8_t* dstRow = target.GetBuffer() + uint64_t(y) * target.GetWidth() * 4;
            for (int32_t x = visible.sx; x < visible.ex; ++x)
            {
                const uint8_t* s = srcRow + uint64_t(x - aligned.sx) * 4;
                uint8_t* d = dstRow + uint64_t(x) * 4;
                const int32_t sa = s[sc[3]], da = d[dc[3]];
                // Alpha over alpha, with /256 standing in for /255: sa = da = 255 gives 255 + 255
                // - 254 = 256, clamped to 255.
                const int32_t outAlpha = std::clamp(sa + da - sa * da / 256, 0, 255);
                for (int c = 0; c < 3; ++c)
                {
                    const int32_t src = s[sc[c]], dst = d[dc[c]];
                    // Colour weighted by each alpha and divided by the result: source 200 at sa
                    // 255 over da 0 gives (200 * 255) / 255 = 200; two transparent pixels give 0.
                    const int32_t value = outAlpha > 0 ? (src * sa + dst * da - sa * (dst * da) / 256) / outAlpha : 0;
                    d[dc[c]] = uint8_t(std::clamp(value, 0, 255));
                }
                d[dc[3]] = uint8_t(outAlpha);
            }
        }
    }
    rect = aligned;
    changed = false;
}

nCanvasWidget::nCanvasWidget(int32_t id, int32_t width, int32_t height) : nDrawableWidget(id, KindCanvas)
{
    // With no picture, Draw returns at once.
    if (width <= 0 || height <= 0)
        return;
    nSharedPtr<nPicture> created(new nPicture());
    if (!created->Alloc(uint32_t(std::min(width, kMaxSide)), uint32_t(std::min(height, kMaxSide)),
                        nPictureFormat::RGBA8))
        return;
    // Zero bytes make every pixel transparent, and compositing at sa = 0 keeps the target's alpha
    // and, wherever that alpha is above zero, its colour.
    std::memset(created->GetBuffer(), 0, size_t(created->GetByteSize()));
    picture = created;
}
