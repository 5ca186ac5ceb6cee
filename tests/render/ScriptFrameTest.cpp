// Frames drawn by scripts through the renderer, picture and resource natives
// on the OpenGL renderer: crosses, lines, blended and textured triangles and
// raster text against a reference frame; a cleared frame grabbed into a
// picture, read back by the natives and, once saved, by stb_image.

#include "ScriptFrameFixture.h"

#include <fstream>
#include <sstream>
#include <string>

#include <stb_image.h>

using namespace egltest;

namespace {

// The script draws everything into one frame: a clear, identity matrices, then lines, crosses, two
// triangles, two textured triangles and text. The C++ side only grabs and compares.
TEST_F(ScriptFrame, ImmediateShapesTexturesAndText)
{
    // Run fails on any script exception, and Events() then lists those exceptions in the failure
    // message.
    ASSERT_TRUE(harness->Run(R"(
        RendererClearFrame(r, 0.05, 0.05, 0.1);
        RendererSetAllMatricesToIdentity(r);
        local white = Vector(1, 1, 1, 1);
        // An opaque green line whatever its alpha, a white and a red cross.
        RendererDrawLineColored(r, Vector(-0.9, -0.9, 0), Vector(0.9, -0.6, 0), Vector(0, 1, 0, 0.2));
        RendererDrawCross(r, Vector(0.5, 0.5, 0));
        RendererDrawCrossColored(r, Vector(-0.6, 0.6, 0), Vector(1, 0, 0, 0.1));
        RendererDrawLine(r, Vector(-0.9, 0.9, 0), Vector(-0.3, 0.9, 0));
        // A triangle of opaque corners, then a half-transparent one over it.
        RendererDrawTriangle(r, Vector(-0.8, -0.5, 0), Vector(0, -0.5, 0), Vector(-0.4, 0.2, 0),
            Vector(1, 0, 0, 1), Vector(0, 1, 0, 1), Vector(0, 0, 1, 1), MaterialBlendNone,
            MaterialRenderDoubleSided | MaterialRenderNoZTest);
        RendererDrawTriangle(r, Vector(-0.6, -0.3, 0), Vector(0.2, -0.3, 0), Vector(-0.2, 0.4, 0),
            Vector(1, 1, 0, 0.5), Vector(1, 1, 0, 0.5), Vector(1, 1, 0, 0.5), MaterialBlendAlpha,
            MaterialRenderDoubleSided | MaterialRenderNoZTest);
        // Textured from a filled picture, and from a TGA (red left, blue right).
        local p = NewPicture(4, 4);
        PictureFill(p, Vector(1, 0.5, 0, 1));
        local orange = ResourceFactoryNewTexture(f);
        RendererTextureUpdate(orange, p);
        RendererDrawTriangleTextured(r, Vector(0.1, -0.2, 0), Vector(0.9, -0.2, 0), Vector(0.5, 0.3, 0), orange,
            UV(0, 0), UV(1, 0), UV(0.5, 1), white, white, white, MaterialBlendNone,
            MaterialRenderDoubleSided | MaterialRenderNoZTest);
        local file = ResourceFactoryLoadTexture(f, "@test/render/redblue.tga");
        RendererDrawTriangleTextured(r, Vector(0.1, 0.3, 0), Vector(0.9, 0.3, 0), Vector(0.9, 0.1, 0), file,
            UV(0, 0.5), UV(1, 0.5), UV(1, 0.5), white, white, white, MaterialBlendNone,
            MaterialRenderDoubleSided | MaterialRenderNoZTest);
        local font = LoadRasterFont(f, "@gen/fonts/profiler_base.nml", "@gen/fonts/profiler_base");
        RendererWrite(r, font, "Hi!", 0.05, 0.05, 1, false, WriterAlignLeft, Vector(1, 1, 0.5, 1));
    )")) << Events();
    nPicture frame;
    // Grabbed after the script returns, so the picture holds every draw above.
    renderer->GrabDisplayToPicture(frame);
    // An empty result means the grab matched the script_natives reference.
    EXPECT_EQ(CompareWithReference(frame, "script_natives"), "") << log.All();
}

// Checks that a grab of a red clear reads back the same through the picture natives and, once
// saved as TGA, through stb_image.
TEST_F(ScriptFrame, AGrabbedClearReadsRedThroughTheNativesAndStbImage)
{
    // Both pictures start at 1 x 1 and are grabbed into; the blue line runs along y = 0 across the
    // whole width.
    ASSERT_TRUE(harness->Run(R"(
        RendererClearFrame(r, 1, 0, 0);
        grabbed <- NewPicture(1, 1);
        RendererGrabDisplayToPicture(r, grabbed);
        RendererDrawLineColored(r, Vector(-1, 0, 0), Vector(1, 0, 0), Vector(0, 0, 1, 1));
        lined <- NewPicture(1, 1);
        RendererGrabDisplayToPicture(r, lined);
        PictureSaveTGA(lined, "@frames/lined.tga");
    )")) << Events();
    // Each expression runs in the VM and its string is compared: the picture made at 1 x 1 now
    // reports the 128 x 128 frame, and pixel (5, 7) is opaque red.
    zztest::RunCases(*harness, {
        {"PictureGetRect(grabbed).ex + \"x\" + PictureGetRect(grabbed).ey", "128x128"},
        {"(function(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; })(PictureGetPixel(grabbed, 5, 7))",
         "1,0,0,1"},
    });
    // stb_image, not the engine's reader, finds the same pixels in the file.
    std::ifstream in(output / "lined.tga", std::ios::binary);
    std::stringstream bytes;
    // The whole saved file is read into memory, so stb_image decodes exactly those bytes.
    bytes << in.rdbuf();
    const std::string file = bytes.str();
    int width = 0, height = 0, channels = 0;
    // Asking for 4 channels makes stb_image return RGBA whatever the file stores, which is the
    // layout compared with the picture buffer below.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()), int(file.size()), &width,
                                            &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    // The picture the script stored in the root table under "lined".
    nPicture* lined = RootObject<objectTypePicture>("lined");
    ASSERT_NE(lined, nullptr);
    ASSERT_EQ(width, int(lined->GetWidth()));
    ASSERT_EQ(height, int(lined->GetHeight()));
    // Same size and byte for byte equal to the engine's picture, so the saved file keeps its row
    // order and channel order.
    EXPECT_EQ(std::memcmp(pixels, lined->GetBuffer(), size_t(width) * size_t(height) * 4), 0);
    // Red where nothing was drawn, the blue line across the middle.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[2], 0);
    int blue = 0;
    // Scans column 64 top to bottom and needs at least one full-blue pixel there, without pinning
    // the line to a given row.
    for (int y = 0; y < height; ++y)
        blue += pixels[(size_t(y) * size_t(width) + 64) * 4 + 2] == 255;
    EXPECT_GE(blue, 1);
    stbi_image_free(pixels);
}

} // namespace
