/*
 * A window shows itself by painting into its own RGBA picture and drawing that picture through the
 * sprite quad. Changes set FlagRepaint and FlagUpload through Invalidate. Draw calls Paint, which
 * repaints the background, the widget tree and the title when needed, then copies the picture into
 * the texture made by RenderSetup and clears FlagUpload. The skin decides whether a frame is
 * painted and where the title band and the widget area lie; a background picture replaces both the
 * frame and the title.
 */
#include "ui/nUIWindow.h"

#include <algorithm>
#include <cstring>

#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"

namespace {

const tVector2<float> kDefaultWindowSize(320.0f, 200.0f);

} // namespace

nUIWindow::nUIWindow(const char* name, const tVector2<float>* at, const tVector2<float>* extent, const char* text)
    : nUISprite(name, at, nullptr)
    , picture(new nPicture())
    , title(new nTextWidget(-1, text ? text : "Window Title", nullptr))
{
    itemType = ItemWindow;
    const tVector2<float> wanted = extent ? *extent : kDefaultWindowSize;
    // A size the base item rejects falls back to 320 x 200; the qualified call skips virtual
    // dispatch.
    if (!nUIWindow::SetSize(wanted.u, wanted.v))
        nUIWindow::SetSize(kDefaultWindowSize.u, kDefaultWindowSize.v);
}

nUIWindow::~nUIWindow() = default;

uint32_t nUIWindow::PixelWidth() const
{
    // Sizes above 8192 are capped, and the conversion truncates; e.g. 100.7 gives 100.
    return uint32_t(std::min(size.u, float(kMaxPictureSide)));
}

uint32_t nUIWindow::PixelHeight() const
{
    return uint32_t(std::min(size.v, float(kMaxPictureSide)));
}

bool nUIWindow::SetSize(float width, float height)
{
    if (!nUIItem::SetSize(width, height))
        return false;
    const uint32_t w = PixelWidth(), h = PixelHeight();
    const uint32_t pw = picture->GetWidth(), ph = picture->GetHeight();
    // The picture is kept while it fits within twice the size; e.g. width 300 keeps a 400-wide
    // picture (300 ≤ 400 ≤ 600), while width 150 reallocates it (400 > 300).
    if (!picture->HasPixels() || pw < w || ph < h || pw > 2 * uint64_t(w) || ph > 2 * uint64_t(h))
    {
        // A new picture is cleared to transparent black; a failed Alloc leaves the buffer
        // untouched.
        if (picture->Alloc(w, h, nPictureFormat::RGBA8))
            std::memset(picture->GetBuffer(), 0, size_t(picture->GetByteSize()));
        // The texture takes the picture's dimensions, which are what Draw uploads.
        if (GetTexture())
            GetTexture()->Resize(picture->GetWidth(), picture->GetHeight());
    }
    // Runs even when the picture is kept, so the new size gets repainted and uploaded.
    Invalidate();
    return true;
}

nRect nUIWindow::GetClientRect() const
{
    const nRect whole = nUIItem::GetClientRect();
    if (!HasFrame())
        return whole;
    // The full width and the top edge's height, measured from the window's top.
    return nRect(0, 0, whole.ex, skin->Height(nUIWindowSkin::TopEdge));
}

nRect nUIWindow::GetHitRect() const
{
    return nUIItem::GetClientRect();
}

nRect nUIWindow::GetInteriorRect() const
{
    const nRect whole = nUIItem::GetClientRect();
    if (!HasFrame())
        return whole;
    // The sides use the edge widths, but the top and bottom use the TopLeft and BottomRight corner
    // heights.
    return nRect(skin->Width(nUIWindowSkin::LeftEdge), skin->Height(nUIWindowSkin::TopLeft),
                 whole.ex - skin->Width(nUIWindowSkin::RightEdge), whole.ey - skin->Height(nUIWindowSkin::BottomRight));
}

void nUIWindow::SetSkin(nUIWindowSkin* value)
{
    skin = value;
    if (skin.IsValid())
    {
        nTextParameters params = title->GetParameters();
        params.font = skin->titleFont;
        // The colour bytes unpack red-first from the lowest byte; e.g. 0xFF0080FF gives red 255,
        // green 128 and blue 0, and alpha is forced to 255.
        params.red = int32_t(skin->titleColor & 0xFF);
        params.green = int32_t((skin->titleColor >> 8) & 0xFF);
        params.blue = int32_t((skin->titleColor >> 16) & 0xFF);
        params.alpha = 255;
        params.size = skin->titleSize;
        params.alignment = TextAlignCenter;
        title->SetParameters(params);
    }
    Invalidate();
}

void nUIWindow::RenderSetup(nResourceFactories* factories)
{
    // Any previous texture is dropped first, so without a renderer factory the window has no
    // texture.
    SetTexture(nullptr);
    if (factories && factories->GetRendererFactory())
    {
        nRenderTexture* texture = factories->GetRendererFactory()->NewTexture();
        SetTexture(texture);
        if (texture)
            texture->Upload(nullptr, picture->GetWidth(), picture->GetHeight(), 0, 0, 0);
    }
    flags |= FlagUpload;
}

void nUIWindow::SetBaseWidget(nWidget* widget)
{
    baseWidget = widget;
    Invalidate();
}

void nUIWindow::Invalidate()
{
    // Marks the widget tree and the title as changed too, so the next Paint redraws them and Draw
    // uploads the result.
    if (baseWidget.IsValid())
        baseWidget->Invalidate();
    title->Invalidate();
    flags |= FlagRepaint | FlagUpload;
}

void nUIWindow::SetBackgroundPicture(nPicture* value)
{
    backgroundPicture = value;
    Invalidate();
}

void nUIWindow::RepaintBackground()
{
    if (!picture->HasPixels())
        return;
    if (backgroundPicture.IsValid())
    {
        // Cleared first so that areas the background picture does not cover stay transparent; the
        // picture is copied at its own size from the top-left.
        std::memset(picture->GetBuffer(), 0, size_t(picture->GetByteSize()));
        const nRect whole(0, 0, int32_t(backgroundPicture->GetWidth()), int32_t(backgroundPicture->GetHeight()));
        backgroundPicture->BlitRect(*picture, &whole, &whole, nPicture::BlendReplace);
        return;
    }
    // A frame brings its own interior colour: filling the whole picture
    // afterwards would paint over it.
    if (HasFrame())
    {
        skin->PaintFrame(*picture, int32_t(PixelWidth()), int32_t(PixelHeight()));
        return;
    }
    // With no frame and no background picture, the whole picture takes backgroundColor, which is
    // all zeros unless set.
    picture->FillRect(backgroundColor[0], backgroundColor[1], backgroundColor[2], backgroundColor[3], nullptr, false);
}

void nUIWindow::Paint()
{
    if (baseWidget.IsValid())
    {
        // Held: a widget's paint may not drop the tree under us.
        nSharedPtr<nWidget> root = baseWidget;
        // With a widget tree, FlagRepaint is not checked: only a changed tree triggers a repaint,
        // and the Invalidate before it also sets FlagUpload.
        root->UpdateLayout();
        if (root->IsChanged())
        {
            Invalidate();
            RepaintBackground();
            root->Draw(*picture, WidgetRect());
            PaintTitle();
        }
    }
    else if (flags & FlagRepaint)
    {
        RepaintBackground();
        PaintTitle();
    }
}

nRect nUIWindow::WidgetRect() const
{
    if (!HasFrame())
        return nUIItem::GetClientRect();
    nRect rect = GetInteriorRect();
    // The widgets start below the title band and the top-left corner.
    rect.sx = skin->Width(nUIWindowSkin::TopLeft);
    if (ShowsTitle())
        rect.sy = skin->titleBottom + 4;
    return rect;
}

void nUIWindow::PaintTitle()
{
    if (!ShowsTitle() || !skin.IsValid() || !picture->HasPixels())
        return;
    const int32_t width = int32_t(PixelWidth());
    // The band runs between the top corners, from titleTop to titleBottom.
    const nRect band(skin->Width(nUIWindowSkin::TopLeft), skin->titleTop, width - skin->Width(nUIWindowSkin::TopRight),
                     skin->titleBottom);
    // An inverted band (a skin wider than the window) paints nothing.
    if (!band.IsEmpty())
        title->Draw(*picture, band);
}

void nUIWindow::Draw(nRenderer* renderer, const tVector2<float>&, const nMatrix3& drawing, nQuadBatch* batch)
{
    // A hidden window neither paints nor uploads.
    if (!IsVisibleSelf())
        return;
    Paint();
    nRenderTexture* texture = GetTexture();
    // The upload follows Paint and needs both a texture and pixels; without a texture, FlagUpload
    // stays set until one exists.
    if ((flags & FlagUpload) && texture && picture->HasPixels())
    {
        texture->UpdateRect(picture->GetBuffer(), picture->GetWidth(), picture->GetHeight(), 0, 0, 0);
        flags &= ~uint32_t(FlagUpload);
    }
    DrawQuad(renderer, drawing, batch);
}
