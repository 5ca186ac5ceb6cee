/*
 * Tests UI windows and their painting. A window's picture and texture follow its size. A widget
 * tree, a justified text layout and a skinned frame paint pictures that are compared with
 * references or checked pixel by pixel. The fixture routes resource creation through a factory
 * built on a recording renderer. `TextureCalls` keeps only the calls starting with "Texture.", so
 * uploads and resizes can be compared as strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/InstalledFileAccess.h"
#include "UITestFonts.h"
#include "UITestPictures.h"
#include "resources/PictureTGA.h"
#include "ui/nContainerWidget.h"
#include "ui/nDrawableWidget.h"
#include "ui/nSizerWidget.h"
#include "ui/nTextLayout.h"
#include "ui/nTextWidget.h"
#include "ui/nUIFontCache.h"
#include "ui/nUIScene.h"
#include "ui/nUIWindow.h"
#include "ui/nUIWindowSkin.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"

namespace {

std::vector<std::string> TextureCalls(const nRecordingRenderer& renderer)
{
    std::vector<std::string> calls;
    for (const std::string& call : renderer.GetCalls())
        if (call.rfind("Texture.", 0) == 0)
            calls.push_back(call);
    return calls;
}

class UIWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        renderer.Open(800, 600, 32, false, nullptr);
        // Textures that windows create after this go through the recording renderer, so their
        // calls appear in `GetCalls()`.
        factories->SetRendererFactory(new nRendererResourceFactory(&renderer));
    }

    zztest::InstalledFileAccess hostFiles{nullptr}; // fonts by host path, past any mounts
    nRecordingRenderer renderer;
    nSharedPtr<nResourceFactories> factories{new nResourceFactories()};
};

TEST_F(UIWindow, PicturesAndTexturesFollowTheSize)
{
    nSharedPtr<nUIWindow> window(new nUIWindow("w", nullptr, nullptr));
    EXPECT_EQ(window->GetSize().u, 320.0f);
    window->RenderSetup(factories);
    struct Case
    {
        float width, height;
        uint32_t pictureWidth, pictureHeight;
        std::vector<std::string> calls;
        bool changes = true; // a refused size changes nothing, so nothing uploads
    };
    // Sizes are truncated (150.9 becomes 150) and clamp to 1 at the low end and to 8192 at the
    // high end. The 200 x 150 size keeps the 330 x 200 picture without a resize call, while 150 x
    // 90 shrinks it. NaN is refused.
    const Case cases[] = {
        {330, 200, 330, 200, {"Texture.Resize (null) 330x200"}},
        {200, 150, 330, 200, {}},
        {150, 90, 150, 90, {"Texture.Resize (null) 150x90"}},
        {150.9f, 90.9f, 150, 90, {}},
        {0, -5, 1, 1, {"Texture.Resize (null) 1x1"}},
        {1.0e9f, 2, 8192, 2, {"Texture.Resize (null) 8192x2"}},
        {NAN, 10, 8192, 2, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        renderer.ClearCalls();
        window->SetSize(c.width, c.height);
        EXPECT_EQ(window->GetPicture()->GetWidth(), c.pictureWidth);
        EXPECT_EQ(window->GetPicture()->GetHeight(), c.pictureHeight);
        EXPECT_EQ(TextureCalls(renderer), c.calls);
        // Each draw after a change uploads the whole picture, which fits.
        renderer.ClearCalls();
        // The first draw after each `SetSize`, even one that kept the picture, uploads the full
        // picture once. The second draw finds nothing new and uploads nothing.
        window->Draw(&renderer, tVector2<float>(1280, 960), nMatrix3(), nullptr);
        const std::string upload = "Texture.UpdateRect (null) " + std::to_string(c.pictureWidth) + "x" +
                                   std::to_string(c.pictureHeight) + " at 0,0";
        EXPECT_EQ(TextureCalls(renderer), c.changes ? std::vector<std::string>{upload} : std::vector<std::string>{});
        renderer.ClearCalls();
        window->Draw(&renderer, tVector2<float>(1280, 960), nMatrix3(), nullptr);
        EXPECT_TRUE(TextureCalls(renderer).empty());
    }
}

TEST_F(UIWindow, WidgetTreePaintsTheReferencePicture)
{
    nSharedPtr<nUIFontCache> cache(new nUIFontCache());
    nTextFontEx* font = cache->LoadFont(kSansPath, nullptr);
    ASSERT_NE(font, nullptr);

    const tVector2<float> size(240, 120);
    nSharedPtr<nUIWindow> window(new nUIWindow("w", nullptr, &size));
    window->backgroundColor[0] = 0.1f;
    window->backgroundColor[1] = 0.2f;
    window->backgroundColor[2] = 0.4f;
    window->backgroundColor[3] = 1.0f;

    // The tree is a column holding the title and a row. The row holds a 30 x 30 canvas swatch and
    // a left-aligned paragraph at size 12.
    nSharedPtr<nVSizerWidget> column(new nVSizerWidget(1));
    nSharedPtr<nTextWidget> title(new nTextWidget(2, "Zedeziv ~~Color(255, 200, 0, 255)UI", font));
    title->SetParent(column);
    nSharedPtr<nHSizerWidget> row(new nHSizerWidget(3));
    row->SetParent(column);
    nSharedPtr<nCanvasWidget> swatch(new nCanvasWidget(4, 30, 30));
    for (uint32_t i = 0; i < 30 * 30; ++i)
    {
        uint8_t* p = swatch->GetPicture()->GetBuffer() + i * 4;
        // The alpha ramps across each row of the swatch: column 0 is 0, column 15 is 15 × 255 / 29
        // = 131, and column 29 is 255.
        p[0] = 220, p[1] = 40, p[2] = 40, p[3] = (i % 30) * 255 / 29;
    }
    swatch->SetParent(row);
    nTextParameters params = title->GetParameters();
    params.size = 12;
    params.format = TextFormatParagraph;
    params.alignment = TextAlignLeft;
    nSharedPtr<nTextWidget> body(new nTextWidget(5, "Fonts, sizers and canvases", font));
    body->SetParameters(params);
    body->hAlign = WidgetAlignLeft;
    body->SetParent(row);
    row->SetParent(column);
    window->SetBaseWidget(column);
    window->Paint();
    // Uses the default tolerances: at most 0.5% of pixels may differ by more than 48 in any
    // channel.
    ExpectSimilar(*window->GetPicture(), "window-widgets.tga");

    // A second paint without changes leaves the picture as it is.
    const std::vector<uint8_t> first(window->GetPicture()->GetBuffer(),
                                     window->GetPicture()->GetBuffer() + window->GetPicture()->GetByteSize());
    window->Paint();
    EXPECT_EQ(std::vector<uint8_t>(window->GetPicture()->GetBuffer(),
                                   window->GetPicture()->GetBuffer() + window->GetPicture()->GetByteSize()),
              first);
}

TEST_F(UIWindow, TextPicturesMatchTheirReference)
{
    nSharedPtr<nUIFontCache> cache(new nUIFontCache());
    nTextParameters params;
    params.font = cache->LoadFont(kSansPath, nullptr);
    ASSERT_TRUE(params.font.IsValid());
    params.format = TextFormatParagraph;
    params.alignment = TextAlignJustify;
    params.size = 14;
    nPicture picture;
    picture.Alloc(200, 90, nPictureFormat::RGBA8);
    picture.FillRect(1, 1, 1, 1, nullptr, false);
    const nRect rect(4, 4, 196, 86);
    const char* text = "Justified text wraps at the width; ~~Color(200, 0, 0, 255)red~~Color(0, 0, 0, 255) and "
                       "~~Size(20)larger~~Size(14) words.\\nA new line.";
    // `LayoutText` lays the lines out in `rect` and returns their extent. `DrawTextLines` then
    // needs that extent to paint into the picture.
    const nRect extent = LayoutText(params, text, rect);
    DrawTextLines(params, extent, picture, rect, rect);
    ExpectSimilar(picture, "text-justified.tga");
}

// A picture of one colour (bytes R, G, B, A).
nSharedPtr<nPicture> Solid(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    nSharedPtr<nPicture> picture(new nPicture());
    picture->Alloc(width, height, nPictureFormat::RGBA8);
    for (uint32_t i = 0; i < width * height; ++i)
    {
        uint8_t* p = picture->GetBuffer() + i * 4;
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
    return picture;
}

std::vector<int> PixelAt(const nPicture& picture, int x, int y)
{
    // Assumes an RGBA8 picture stored row by row at 4 bytes per pixel.
    const uint8_t* p = picture.GetBuffer() + (size_t(y) * picture.GetWidth() + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(UIWindow, SkinsFrameTheWindowAndTitleIt)
{
    nSharedPtr<nUIFontCache> cache(new nUIFontCache());
    nSharedPtr<nUIWindowSkin> skin(new nUIWindowSkin());
    // Corners 4 x 4, a top edge 3 wide and 6 high, side edges 2 wide.
    skin->pieces[nUIWindowSkin::TopLeft] = Solid(4, 4, 200, 0, 0);
    skin->pieces[nUIWindowSkin::TopRight] = Solid(4, 4, 0, 200, 0);
    skin->pieces[nUIWindowSkin::BottomLeft] = Solid(4, 4, 0, 0, 200);
    skin->pieces[nUIWindowSkin::BottomRight] = Solid(4, 4, 200, 200, 0);
    nSharedPtr<nPicture> top = Solid(3, 6, 10, 20, 30);
    top->GetBuffer()[0] = 99; // the first column's top pixel marks where each tile starts
    skin->pieces[nUIWindowSkin::TopEdge] = top;
    skin->pieces[nUIWindowSkin::LeftEdge] = Solid(2, 5, 40, 50, 60);
    skin->pieces[nUIWindowSkin::RightEdge] = Solid(2, 5, 70, 80, 90);
    skin->pieces[nUIWindowSkin::BottomEdge] = Solid(5, 2, 100, 110, 120);
    // The integer packs alpha, blue, green and red from the high byte down, so the painted RGBA
    // bytes are 0x60, 0x40, 0x20.
    skin->backgroundColor = 0xFF204060; // alpha 255, blue 0x20, green 0x40, red 0x60
    skin->titleFont = cache->LoadFont(kSansPath, nullptr);
    skin->titleTop = 0;
    skin->titleBottom = 14;
    skin->titleSize = 12;
    skin->titleColor = 0x00FFFFFF;

    const tVector2<float> size(40, 30);
    nSharedPtr<nUIWindow> window(new nUIWindow("w", nullptr, &size, "Hi"));
    window->SetSkin(skin);
    EXPECT_EQ(window->GetTitle()->GetParameters().alignment, TextAlignCenter);
    EXPECT_EQ(window->GetTitle()->GetParameters().size, 12);
    // The client rect is the 6-pixel band of the top edge. The interior leaves 2 pixels for each
    // side edge and 4 at the top and bottom.
    EXPECT_EQ(window->GetClientRect(), nRect(0, 0, 40, 6));
    EXPECT_EQ(window->GetInteriorRect(), nRect(2, 4, 38, 26));
    window->style |= nUISprite::StyleNoTitleBar; // the frame alone first
    window->Invalidate();
    window->Paint();
    const nPicture& picture = *window->GetPicture();

    // The top edge is tiled from x = 4, just past the left corner, so tiles start at 4, 7, … 34.
    // Marked pixels appear there, and the tile at 34 is cut off where the right corner begins at
    // 36.
    const struct
    {
        int x, y;
        std::vector<int> rgba;
    } pixels[] = {
        {0, 0, {200, 0, 0, 255}},         {39, 0, {0, 200, 0, 255}},   {0, 29, {0, 0, 200, 255}},
        {39, 29, {200, 200, 0, 255}},     {4, 0, {99, 20, 30, 255}},   {5, 0, {10, 20, 30, 255}},
        {7, 0, {99, 20, 30, 255}},        {34, 0, {99, 20, 30, 255}},  {36, 0, {0, 200, 0, 255}},
        {0, 10, {40, 50, 60, 255}},       {38, 10, {70, 80, 90, 255}}, {10, 28, {100, 110, 120, 255}},
        {10, 6, {0x60, 0x40, 0x20, 249}}, // the third interior row: 255 x 250 >> 8
    };
    for (const auto& p : pixels)
        EXPECT_EQ(PixelAt(picture, p.x, p.y), p.rgba) << p.x << ", " << p.y;
    // 22 interior rows: 15 down to 0.85 of the alpha, 7 back up.
    EXPECT_EQ(PixelAt(picture, 20, 4)[3], 254);
    EXPECT_LT(PixelAt(picture, 20, 4 + 14)[3], 225);
    EXPECT_GT(PixelAt(picture, 20, 4 + 14)[3], 215);
    EXPECT_GT(PixelAt(picture, 20, 25)[3], PixelAt(picture, 20, 4 + 14)[3]);

    // With the title: white text inside its band, none below.
    window->style &= ~uint32_t(nUISprite::StyleNoTitleBar);
    window->Invalidate();
    window->Paint();
    int bright = 0, brightBelow = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 4; x < 36; ++x)
            if (PixelAt(picture, x, y)[0] > 200 && PixelAt(picture, x, y)[1] > 200 && PixelAt(picture, x, y)[2] > 200)
                (y < 14 ? bright : brightBelow) += 1;
    EXPECT_GT(bright, 0);
    EXPECT_EQ(brightBelow, 0);
}

TEST_F(UIWindow, SkinsWithMissingOrOversizedPiecesAreClipped)
{
    nSharedPtr<nUIWindowSkin> skin(new nUIWindowSkin());
    skin->pieces[nUIWindowSkin::TopEdge] = new nPicture(); // no pixels
    skin->pieces[nUIWindowSkin::TopLeft] = Solid(64, 64, 1, 2, 3);
    skin->pieces[nUIWindowSkin::BottomRight] = Solid(64, 64, 4, 5, 6);
    skin->backgroundColor = 0xFFFFFFFF;
    const tVector2<float> size(20, 10);
    nSharedPtr<nUIWindow> window(new nUIWindow("w", nullptr, &size));
    window->SetSkin(skin);
    // The empty top edge gives a band of zero height. The 64 x 64 corners are larger than the 20 x
    // 10 window and leave no interior.
    EXPECT_EQ(window->GetClientRect(), nRect(0, 0, 20, 0));
    EXPECT_TRUE(window->GetInteriorRect().IsEmpty());
    nSharedPtr<nWidget> base(new nWidget(1));
    window->SetBaseWidget(base);
    window->Paint(); // no title font, an inverted interior and band: nothing but clipped corners
    // The bottom-right corner is clipped to the window, and its colour shows at the last pixel.
    EXPECT_EQ(PixelAt(*window->GetPicture(), 19, 9), (std::vector<int>{4, 5, 6, 255}));
    // The base widget is given the empty interior rect.
    EXPECT_TRUE(base->GetRect().IsEmpty());

    // Without decoration the skin is not painted.
    window->style |= nUISprite::StyleNoDecoration;
    window->backgroundColor[3] = 1.0f;
    window->Invalidate();
    window->Paint();
    // With `StyleNoDecoration` the window's own opaque background fills the picture, and the
    // client rect becomes the whole window.
    EXPECT_EQ(PixelAt(*window->GetPicture(), 19, 9), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(window->GetClientRect(), nRect(0, 0, 20, 10));
}

} // namespace
