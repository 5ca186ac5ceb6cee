#pragma once

#include "core/nSharedPtr.h"
#include "resources/nPicture.h"
#include "ui/nTextWidget.h"
#include "ui/nUISprite.h"
#include "ui/nUIWindowSkin.h"
#include "ui/nWidget.h"

// A sprite whose texture is a picture it paints itself: a background colour
// or picture and a widget tree, uploaded when it changes.
class nUIWindow : public nUISprite
{
public:
    // Pictures never exceed this many pixels a side.
    static constexpr uint32_t kMaxPictureSide = 8192;

    // No title gives "Window Title"; no size 320 x 200.
    nUIWindow(const char* name, const tVector2<float>* position, const tVector2<float>* size,
              const char* title = nullptr);
    ~nUIWindow() override;

    // Reallocates the picture when it is too small or more than twice too
    // large; the texture follows the picture, so uploads always fit it.
    bool SetSize(float width, float height) override;
    // With a frame: the title band of the skin's top edge, as scripts see it.
    nRect GetClientRect() const override;
    // The whole window, frame included: widgets inside a frame are hit too.
    nRect GetHitRect() const override;
    // Inside the frame's edges; the whole window without a frame.
    nRect GetInteriorRect() const;
    void Draw(nRenderer* renderer, const tVector2<float>& virtualSize, const nMatrix3& drawing,
              nQuadBatch* batch) override;
    void RenderSetup(nResourceFactories* factories) override;
    // "Window" holding the sprite part; titles, backgrounds and widgets are
    // not stored.
    bool FromMetaTag(const nMetaTag* tag) override;
    nMetaTag* ToMetaTag() const override;

    void SetBaseWidget(nWidget* widget);
    nWidget* GetBaseWidget() const { return baseWidget.Get(); }
    void Invalidate();
    void SetBackgroundPicture(nPicture* value);
    nPicture* GetBackgroundPicture() const { return backgroundPicture.Get(); }
    // The title takes the skin's font, colour and size, centred.
    void SetSkin(nUIWindowSkin* value);
    nUIWindowSkin* GetSkin() const { return skin.Get(); }
    nTextWidget* GetTitle() const { return title.Get(); }
    nPicture* GetPicture() const { return picture.Get(); }
    // Paints the background and the widget tree as a frame's draw would,
    // without drawing or uploading.
    void Paint();

    float backgroundColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    void RepaintBackground();
    // Where the widget tree paints: the interior, below the title band.
    nRect WidgetRect() const;
    void PaintTitle();
    bool HasFrame() const { return skin.IsValid() && !(style & StyleNoDecoration); }
    bool ShowsTitle() const { return !(style & StyleNoTitleBar) && !backgroundPicture.IsValid(); }
    // Window size in whole pixels, capped.
    uint32_t PixelWidth() const;
    uint32_t PixelHeight() const;

    nSharedPtr<nUIWindowSkin> skin;
    nSharedPtr<nPicture> picture;
    nSharedPtr<nTextWidget> title;
    nSharedPtr<nWidget> baseWidget;
    nSharedPtr<nPicture> backgroundPicture;
};
