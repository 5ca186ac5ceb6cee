// A UI layer drawn by the OpenGL renderer on a hidden 128 x 128 output and
// compared with a reference frame: alpha, additive, flipped and parented
// sprites, a window painted with widgets and text, and a fade over it all.

#include "../render/CoreFrameFixture.h"

#include <cmath>

#include "UITestPictures.h"
#include "platform/io/CFile.h"
#include "ui/nDrawableWidget.h"
#include "ui/nSizerWidget.h"
#include "ui/nTextWidget.h"
#include "ui/nUIFontCache.h"
#include "ui/nUIScene.h"
#include "ui/nUIWindow.h"
#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"
#include "../support/TestNumbers.h"

using namespace egltest;

namespace {

constexpr uint32_t kSide = 128;

class UIFrame : public CoreFrame<kSide>
{
protected:
    // A texture of the given size whose pixels the function gives (RGBA).
    template <class Pixel>
    nRenderTexture* Texture(const char* name, uint32_t width, uint32_t height, Pixel pixel)
    {
        nPicture picture;
        picture.Alloc(width, height, nPictureFormat::RGBA8);
        picture.SetName(name);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                pixel(x, y, picture.GetBuffer() + (size_t(y) * width + x) * 4);
        nRenderTexture* texture = renderer->GetResourceFactory()->NewTexture();
        EXPECT_TRUE(nRenderTexture::CreateFromPicture(*texture, picture)) << log.All();
        return texture;
    }

    nUISprite* Sprite(nUIScene& scene, nRenderTexture* texture, float x, float y, float w, float h, float z)
    {
        const tVector2<float> at(x, y), extent(w, h);
        nUISprite* sprite = new nUISprite("", &at, &extent);
        sprite->zOrder = z;
        sprite->SetTexture(texture);
        scene.AddItem(sprite);
        return sprite;
    }
};

TEST_F(UIFrame, LayerOfSpritesWindowAndFade)
{
    ASSERT_TRUE(core.fileSystem.Mount(new Bv::IO::CFile("/usr/share/fonts/truetype/dejavu"), "@fonts/"));
    nSharedPtr<nUIFontCache> fonts(new nUIFontCache());
    nTextFontEx* font = fonts->LoadFont("@fonts/DejaVuSans.ttf", nullptr);
    ASSERT_NE(font, nullptr) << log.All();

    nSharedPtr<nUIScene> scene(new nUIScene(nullptr));
    scene->SetVirtualSize(float(kSide), float(kSide));

    // Back to front: a translucent gradient, an additive disc over it, a
    // flipped arrow, and a rotated parent carrying a child.
    nRenderTexture* gradient = Texture("gradient", 32, 32, [](uint32_t x, uint32_t y, uint8_t* p) {
        p[0] = uint8_t(x * 8), p[1] = uint8_t(y * 8), p[2] = 160, p[3] = 160;
    });
    Sprite(*scene, gradient, 4, 4, 32, 32, 0.9f)->scale = tVector2<float>(2, 2);
    nRenderTexture* disc = Texture("disc", 32, 32, [](uint32_t x, uint32_t y, uint8_t* p) {
        const float d = std::hypot(float(x) - 15.5f, float(y) - 15.5f);
        const uint8_t v = d < 14.0f ? 140 : 0;
        p[0] = v, p[1] = uint8_t(v / 2), p[2] = 0, p[3] = 255;
    });
    Sprite(*scene, disc, 40, 20, 32, 32, 0.8f)->style |= nUISprite::StyleBlendAdditive;
    nRenderTexture* arrow = Texture("arrow", 24, 16, [](uint32_t x, uint32_t y, uint8_t* p) {
        // A wedge widening to the right: drawn flipped, it widens to the left.
        const bool inside = int(y) >= 8 - int(x) / 3 && int(y) < 8 + int(x) / 3;
        p[0] = inside ? 255 : 30, p[1] = inside ? 255 : 30, p[2] = inside ? 255 : 30, p[3] = 255;
    });
    Sprite(*scene, arrow, 92, 4, 24, 16, 0.7f)->flags |= nUISprite::FlagFlipU;
    nRenderTexture* block = Texture("block", 8, 8, [](uint32_t x, uint32_t y, uint8_t* p) {
        p[0] = 0, p[1] = (x + y) % 2 ? 220 : 120, p[2] = 60, p[3] = 255;
    });
    nUISprite* parent = Sprite(*scene, block, 104, 44, 16, 16, 0.6f);
    parent->pivot = tVector2<float>(8, 8);
    parent->angle = kPi / 6;
    parent->opacity = 0.5f; // its child shows at half opacity too
    nUISprite* child = Sprite(*scene, block, 10, 10, 8, 8, 0.6f);
    ASSERT_TRUE(child->SetParent(parent));

    // A window with a coloured swatch and a line of text side by side.
    const tVector2<float> at(8, 72), extent(112, 48);
    nUIWindow* window = new nUIWindow("w", &at, &extent);
    window->zOrder = 0.5f;
    window->backgroundColor[0] = 0.9f;
    window->backgroundColor[1] = 0.9f;
    window->backgroundColor[2] = 0.8f;
    window->backgroundColor[3] = 1.0f;
    scene->AddItem(window);
    nSharedPtr<nHSizerWidget> row(new nHSizerWidget(1));
    nSharedPtr<nCanvasWidget> swatch(new nCanvasWidget(2, 20, 20));
    for (uint32_t i = 0; i < 20 * 20; ++i)
    {
        uint8_t* p = swatch->GetPicture()->GetBuffer() + i * 4;
        p[0] = 200, p[1] = 30, p[2] = 30, p[3] = 255;
    }
    swatch->SetParent(row);
    nSharedPtr<nTextWidget> text(new nTextWidget(3, "UI text", font));
    nTextParameters params = text->GetParameters();
    params.size = 14;
    params.red = params.green = params.blue = 20;
    text->SetParameters(params);
    text->weightX = 3.0f;
    text->SetParent(row);
    window->SetBaseWidget(row);
    nSharedPtr<nResourceFactories> factories(new nResourceFactories());
    factories->SetRendererFactory(new nRendererResourceFactory(renderer.get()));
    window->RenderSetup(factories);

    scene->SetGlobalFadeAlpha(0.25f);
    scene->fadeColor.r = 0.2f;

    renderer->SetViewport(nRectF(0.0f, 0.0f, float(kSide), float(kSide)));
    renderer->ClearFrame(0.15f, 0.15f, 0.2f, 1.0f, 1.0f, 3);
    scene->Render(renderer.get(), nullptr);
    scene->DrawGlobalFade(renderer.get());
    nPicture frame;
    renderer->GrabDisplayToPicture(frame);
    ASSERT_TRUE(frame.Convert(nPictureFormat::RGBA8));
    ExpectSimilar(frame, "ui_layer.tga", 8, 0.01, false);
    EXPECT_EQ(log.Count("[!] "), 0) << log.All();
}

} // namespace
