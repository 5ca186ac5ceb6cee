#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "UITestFonts.h"
#include "resources/PictureTGA.h"
#include "ui/nContainerWidget.h"
#include "ui/nDrawableWidget.h"
#include "ui/nSizerWidget.h"
#include "ui/nTextLayout.h"
#include "ui/nTextWidget.h"
#include "ui/nUIFontCache.h"
#include "ui/nUIScene.h"
#include "ui/nUIWindow.h"
#include "video/nRecordingRenderer.h"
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
        factories->SetRendererFactory(new nRendererResourceFactory(&renderer));
    }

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
        window->Draw(&renderer, tVector2<float>(1280, 960), nMatrix3(), nullptr);
        const std::string upload = "Texture.UpdateRect (null) " + std::to_string(c.pictureWidth) + "x" +
                                   std::to_string(c.pictureHeight) + " at 0,0";
        EXPECT_EQ(TextureCalls(renderer), c.changes ? std::vector<std::string>{upload} : std::vector<std::string>{});
        renderer.ClearCalls();
        window->Draw(&renderer, tVector2<float>(1280, 960), nMatrix3(), nullptr);
        EXPECT_TRUE(TextureCalls(renderer).empty());
    }
}

// Compares with a reference picture made once and checked by eye. A
// per-channel difference over 48 counts as different; at most 0.5 % of the
// pixels may be (glyph rasterisation differs a little between FreeType builds).
void ExpectSimilar(const nPicture& picture, const char* referenceName)
{
    const std::string path = std::string(ZZ_TEST_DATA_DIR) + "/ui/" + referenceName;
    std::vector<char> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    nPicture reference;
    ASSERT_TRUE(DecodePictureTGA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), reference));
    ASSERT_TRUE(reference.Convert(nPictureFormat::RGBA8));
    ASSERT_EQ(reference.GetWidth(), picture.GetWidth());
    ASSERT_EQ(reference.GetHeight(), picture.GetHeight());
    uint64_t different = 0;
    const uint64_t pixels = uint64_t(picture.GetWidth()) * picture.GetHeight();
    for (uint64_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(picture.GetBuffer()[i * 4 + c]) - int(reference.GetBuffer()[i * 4 + c])) > 48)
            {
                ++different;
                break;
            }
    EXPECT_LE(different, pixels / 200) << different << " of " << pixels << " pixels differ from " << path;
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

    nSharedPtr<nVSizerWidget> column(new nVSizerWidget(1));
    nSharedPtr<nTextWidget> title(new nTextWidget(2, "Zedeziv ~~Color(255, 200, 0, 255)UI", font));
    title->SetParent(column);
    nSharedPtr<nHSizerWidget> row(new nHSizerWidget(3));
    row->SetParent(column);
    nSharedPtr<nCanvasWidget> swatch(new nCanvasWidget(4, 30, 30));
    for (uint32_t i = 0; i < 30 * 30; ++i)
    {
        uint8_t* p = swatch->GetPicture()->GetBuffer() + i * 4;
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
    const nRect extent = LayoutText(params, text, rect);
    DrawTextLines(params, extent, picture, rect, rect);
    ExpectSimilar(picture, "text-justified.tga");
}

} // namespace
