// The interface and texture natives on the OpenGL renderer: textures filled
// from 32-bit and 24-bit pictures read back from the GL (sizes, texels,
// wrapping, release), and a UI layer built wholly by script (sizers, text in
// two alignments, a bitmap, a flipped sprite under a parent, a fade) drawn
// and compared with a reference frame.

#include "ScriptFrameFixture.h"

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/nSharedPtr.h"
#include "resources/nPicture.h"
#include "resources/nPictureFormat.h"
#include "script/api/ApiKinds.h"
#include "ui/nUIFontCache.h"
#include "ui/nUIScene.h"

using namespace egltest;

namespace {

// A 64 x 32 picture of the format whose bytes count up in steps of 7.
nSharedPtr<nPicture> Pattern(const nPictureFormat& format)
{
    nSharedPtr<nPicture> picture(new nPicture());
    EXPECT_TRUE(picture->Alloc(64, 32, format));
    for (uint64_t i = 0; i < picture->GetByteSize(); ++i)
        picture->GetBuffer()[i] = uint8_t(i * 7 + 1);
    return picture;
}

// Level 0 of a 2D texture as RGBA bytes, read from the GL.
std::vector<uint8_t> Texels(GLuint name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    std::vector<uint8_t> bytes(size_t(LevelParameter(0, GL_TEXTURE_WIDTH)) *
                               size_t(LevelParameter(0, GL_TEXTURE_HEIGHT)) * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

TEST_F(ScriptFrame, TextureNativesUploadWrapAndReleaseGLTextures)
{
    const nSharedPtr<nPicture> rgba = Pattern(nPictureFormat::RGBA8);
    const nSharedPtr<nPicture> rgb = Pattern(nPictureFormat::RGB8);
    zztest::BindReference<objectTypePicture>(*harness, "rgba", rgba.Get());
    zztest::BindReference<objectTypePicture>(*harness, "rgb", rgb.Get());
    ASSERT_TRUE(harness->Run("tex <- ResourceFactoryNewTexture(f);")) << Events();
    auto* texture = dynamic_cast<nEGLTexture*>(RootObject<objectTypeTexture>("tex"));
    ASSERT_NE(texture, nullptr);

    // The 32-bit picture goes up byte for byte.
    zztest::RunCases(*harness, {
        {"TextureUpdate(tex, rgba)", "true"},
        {"TextureGetWidth(tex) + \"x\" + TextureGetHeight(tex)", "64x32"},
    });
    ASSERT_NE(texture->GetGLName(), 0u);
    EXPECT_EQ(Texels(texture->GetGLName()),
              std::vector<uint8_t>(rgba->GetBuffer(), rgba->GetBuffer() + rgba->GetByteSize()));

    // Repeat or clamp per axis, U first, read from the GL's own state.
    struct WrapCase
    {
        const char* call;
        GLint s, t;
    };
    for (const WrapCase& c : {WrapCase{"TextureSetWrapping(tex, true, false)", GL_REPEAT, GL_CLAMP_TO_EDGE},
                              WrapCase{"TextureSetWrapping(tex, false, true)", GL_CLAMP_TO_EDGE, GL_REPEAT},
                              WrapCase{"TextureSetWrapping(tex, false, false)", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}})
    {
        ASSERT_EQ(harness->Eval(c.call), "null") << c.call;
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), c.s) << c.call;
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), c.t) << c.call;
    }

    // The 24-bit picture replaces it as opaque RGBA of the same size: read
    // four bytes a pixel from its own buffer it would run past the end and
    // shear every row.
    zztest::RunCases(*harness, {
        {"TextureUpdate(tex, rgb)", "true"},
        {"TextureGetWidth(tex) + \"x\" + TextureGetHeight(tex)", "64x32"},
    });
    std::vector<uint8_t> expected;
    for (uint64_t i = 0; i < rgb->GetByteSize(); i += 3)
        expected.insert(expected.end(), {rgb->GetBuffer()[i], rgb->GetBuffer()[i + 1], rgb->GetBuffer()[i + 2], 255});
    EXPECT_EQ(Texels(texture->GetGLName()), expected);

    // Release deletes the GL object; the texture and its reference stay,
    // sized 0 until the next upload.
    const GLuint name = texture->GetGLName();
    zztest::RunCases(*harness, {
        {"TextureRelease(tex)", "null"},
        {"TextureGetWidth(tex) + \"x\" + TextureGetHeight(tex)", "0x0"},
    });
    EXPECT_EQ(texture->GetGLName(), 0u);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    zztest::RunCases(*harness, {
        {"TextureUpdate(tex, rgba)", "true"},
        {"TextureGetWidth(tex) + \"x\" + TextureGetHeight(tex)", "64x32"},
    });
    EXPECT_EQ(Texels(texture->GetGLName()),
              std::vector<uint8_t>(rgba->GetBuffer(), rgba->GetBuffer() + rgba->GetByteSize()));
    EXPECT_EQ(log.Count("[!] "), 0) << log.All();
}

// A UI scene over the script's VM as "ui" and DejaVu Sans as "font".
class UIScriptFrame : public ScriptFrame
{
protected:
    void SetUp() override
    {
        ScriptFrame::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(core.fileSystem.Mount(new Bv::IO::CFile("/usr/share/fonts/truetype/dejavu"), "@fonts/"));
        fonts = nSharedPtr<nUIFontCache>(new nUIFontCache());
        nTextFontEx* font = fonts->LoadFont("@fonts/DejaVuSans.ttf", nullptr);
        ASSERT_NE(font, nullptr) << log.All();
        ui = nSharedPtr<nUIScene>(new nUIScene(harness->vm));
        zztest::BindReference<objectTypeScene2d>(*harness, "ui", ui.Get());
        zztest::BindReference<objectTypeFont>(*harness, "font", font);
    }
    void TearDown() override
    {
        // The scene's items hold script handles and renderer textures.
        if (ui.IsValid())
            ui->Clear();
        ui = nSharedPtr<nUIScene>();
        ScriptFrame::TearDown();
        fonts = nSharedPtr<nUIFontCache>();
    }

    nSharedPtr<nUIFontCache> fonts;
    nSharedPtr<nUIScene> ui;
};

TEST_F(UIScriptFrame, ScriptBuiltLayerMatchesItsReferenceFrame)
{
    ASSERT_TRUE(harness->Run(R"(
        UISetInternalResolution(ui, 128, 128);
        local Box = function(sx, sy, ex, ey) {
            local r = Rect();
            r.sx = sx; r.sy = sy; r.ex = ex; r.ey = ey;
            return r;
        };

        // A window: a column of two lines aligned left, at the cell's left,
        // over a row of a bitmap and two lines aligned right, at the cell's
        // right.
        local window = UIAddNamedWindow(ui, "panel", 6, 44, 116, 80);
        WindowSetBackgroundColor(window, 0xFFE0E8F0);
        local column = UIAddVerticalSizerWidget(ui, 1);
        SizerSetBorderSize(column, 3, 3, 3, 3);
        local left = UIAddTextWidget(ui, 2, "Left\naligned text", font);
        TextSetParameters(left, {size = 12, align = "left", color = 0x203080FF});
        WidgetSetHAlign(left, WidgetAlignLeft);
        WidgetSetVAlign(left, WidgetAlignTop);
        local row = UIAddHorizontalSizerWidget(ui, 3);
        local bitmap = UIAddBitmapWidget(ui, 4);
        // Red over green on the left, blue on the right: any turn or mirror shows.
        local swatch = NewPicture(20, 20);
        PictureFill(swatch, Vector(0.1, 0.6, 0.2, 1));
        PictureFillRect(swatch, Vector(0.85, 0.1, 0.1, 1), Box(0, 0, 10, 10));
        PictureFillRect(swatch, Vector(0.1, 0.2, 0.9, 1), Box(10, 0, 20, 20));
        BitmapSetPicture(bitmap, swatch);
        local right = UIAddTextWidget(ui, 5, "Right\nside", font);
        TextSetParameters(right, {size = 12});
        TextSetAlignment(right, TextAlignRight);
        TextSetColor(right, 150, 20, 20, 255);
        WidgetSetHAlign(right, WidgetAlignRight);
        WidgetSetVAlign(right, WidgetAlignTop);
        WidgetSetFormattingSize(right, 3, 1);
        SizerAddWidget(row, bitmap);
        SizerAddWidget(row, right);
        SizerAddWidget(column, left);
        SizerAddWidget(column, row);
        WindowSetBaseWidget(window, column);
        WindowRenderSetup(window, f);

        // An arrow pointing left on a blue ground, as a texture filled from a picture.
        local arrow = NewPicture(24, 16);
        PictureFill(arrow, Vector(0.3, 0.45, 0.65, 1));
        for (local x = 0; x < 24; x += 1)
            PictureFillRect(arrow, Vector(1, 0.9, 0.3, 1), Box(x, 8 - x / 3, x + 1, 8 + x / 3));
        local texture = ResourceFactoryNewTexture(f);
        TextureUpdate(texture, arrow);

        // The parent turned a little and half transparent; its child sits
        // beside it, mirrored left to right, and follows both.
        local parent = UIAddSprite(ui, 10, texture, 20, 14, 24, 16);
        SpriteSetPivot(parent, 12, 8);
        SpriteSetRotation(parent, 0.3);
        SpriteSetOpacity(parent, 0.6);
        local child = UIAddSprite(ui, 11, texture, 50, 4, 24, 16);
        SpriteSetParent(child, parent);
        SpriteSetFlip(child, true, false);

        // A quarter of dark red over everything.
        UISetGlobalFadeColor(ui, 90, 0, 0);
        UISetGlobalFadeEffect(ui, 0.25);
    )")) << Events();

    renderer->SetViewport(nRectF(0.0f, 0.0f, float(kScriptFrameSide), float(kScriptFrameSide)));
    renderer->ClearFrame(0.15f, 0.15f, 0.2f, 1.0f, 1.0f, 3);
    ui->Render(renderer.get(), nullptr);
    ui->DrawGlobalFade(renderer.get());
    nPicture frame;
    renderer->GrabDisplayToPicture(frame);
    ASSERT_TRUE(frame.Convert(nPictureFormat::RGBA8));
    EXPECT_EQ(CompareWithReference(frame, "ui_script_layer", 8, 0.005), "") << log.All();
    EXPECT_EQ(log.Count("[!] "), 0) << log.All();
}

} // namespace
