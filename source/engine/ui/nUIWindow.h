#pragma once

#include "core/nSharedPtr.h"
#include "resources/nPicture.h"
#include "ui/nUISprite.h"
#include "ui/nWidget.h"

// A sprite whose texture is a picture it paints itself: a background colour
// or picture and a widget tree, uploaded when it changes.
class nUIWindow : public nUISprite
{
public:
    // Pictures never exceed this many pixels a side.
    static constexpr uint32_t kMaxPictureSide = 8192;

    nUIWindow(const char* name, const tVector2<float>* position, const tVector2<float>* size);
    ~nUIWindow() override;

    // Reallocates the picture when it is too small or more than twice too
    // large; the texture follows the picture, so uploads always fit it.
    bool SetSize(float width, float height) override;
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
    nPicture* GetPicture() const { return picture.Get(); }
    // Paints the background and the widget tree as a frame's draw would,
    // without drawing or uploading.
    void Paint();

    float backgroundColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    void RepaintBackground();
    // Window size in whole pixels, capped.
    uint32_t PixelWidth() const;
    uint32_t PixelHeight() const;

    nSharedPtr<nPicture> picture;
    nSharedPtr<nWidget> baseWidget;
    nSharedPtr<nPicture> backgroundPicture;
};
