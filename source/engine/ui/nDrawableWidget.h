#pragma once

#include "core/nSharedPtr.h"
#include "resources/nPicture.h"
#include "ui/nWidget.h"

// Paints a picture, aligned in its cell and composited over the window.
class nDrawableWidget : public nWidget
{
public:
    explicit nDrawableWidget(int32_t id, Kind kind = KindDrawable) : nWidget(id, kind) {}

    void Draw(nPicture& target, const nRect& cell) override;
    nPicture* GetPicture() const { return picture.Get(); }

protected:
    nSharedPtr<nPicture> picture;
};

class nBitmapWidget : public nDrawableWidget
{
public:
    explicit nBitmapWidget(int32_t id) : nDrawableWidget(id, KindBitmap) {}
    void SetPicture(nPicture* value)
    {
        picture = value;
        changed = true;
    }
};

// Owns a picture of its own for scripts to paint into; sides that are not
// positive give no picture, and sides are capped at 8192 pixels.
class nCanvasWidget : public nDrawableWidget
{
public:
    static constexpr int32_t kMaxSide = 8192;
    nCanvasWidget(int32_t id, int32_t width, int32_t height);
};
