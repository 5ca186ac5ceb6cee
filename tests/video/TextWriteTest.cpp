// Text written through the GPU renderer: the glyph quads Write submits as
// triangles records, which reach DrawTriangles, read back as pixel boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "video/testing/nRecordingGPURenderer.h"
#include "video/nQuadBatch.h"
#include "video/nRasterFont.h"
#include "../support/CapturedLog.h"

namespace {

// A quad in pixels, measured from the viewport's top-left corner with y growing downward.
struct Box
{
    float left, top, right, bottom;
};

// A copy of one DrawTriangles call, so the arrays can be inspected after the caller has refilled
// its own.
struct Draw
{
    uint32_t triangles = 0;
    nRenderTexture* texture = nullptr;
    int32_t blendMode = 0;
    uint32_t flags = 0;
    std::vector<nVector> positions;
    std::vector<uint16_t> indices;
    std::vector<nColor> colors;
    std::vector<tVector2<float>> uvs;
};

// Keeps every DrawTriangles call instead of drawing it.
class TriangleSink : public nRecordingGPURenderer
{
public:
    // Copies count * 3 indices but only count * 2 vertices, which holds for quads where two
    // triangles share four vertices: 2 triangles copy 4 vertices, 128 triangles copy 256.
    void DrawTriangles(uint32_t count, const nVector* positions, const uint16_t* indices, const nColor* colors,
                       const tVector2<float>* uvs, nRenderTexture* texture, int32_t blendMode, uint32_t flags,
                       nRenderShader*) override
    {
        Draw draw;
        draw.triangles = count;
        draw.texture = texture;
        draw.blendMode = blendMode;
        draw.flags = flags;
        draw.indices.assign(indices, indices + count * 3);
        const uint32_t vertices = count * 2; // quads: four vertices per two triangles
        draw.positions.assign(positions, positions + vertices);
        draw.colors.assign(colors, colors + vertices);
        draw.uvs.assign(uvs, uvs + vertices);
        draws.push_back(draw);
    }
    std::vector<Draw> draws;
};

// The viewport size in pixels; Boxes maps device coordinates back through these values.
constexpr float kVw = 640.0f;
constexpr float kVh = 480.0f;

class TextWriteTest : public ::testing::Test
{
protected:
    // The page is 64 x 32 pixels, so glyph fractions become pixels. A's size of 0.125 x 0.25 is 8
    // x 8, its offset (0.0625, 0.125) is (4, 4), and its advance of 0.1875 is 12. The line height
    // of 0.5 is 16 pixels.
    TextWriteTest()
    {
        page = renderer.NewTexture("page");
        page->Upload(nullptr, 64, 32, 0, 0, 0);
        font.pages.resize(2);
        font.pages[0] = page; // page 1 stays empty, as after a failed load
        font.name = "test.nml";
        font.lineHeight = 0.5f; // 16 pixels
        Glyph('A', {true, 0.25f, 0.5f, 0.125f, 0.25f, 0.0625f, 0.125f, 0.1875f, 0});
        // B uses page 1, which has no texture, so it is never drawn.
        Glyph('B', {true, 0.0f, 0.0f, 0.125f, 0.25f, 0.0f, 0.0f, 0.125f, 1});
        Glyph(0xE9, {true, 0.0f, 0.0f, 0.0625f, 0.125f, 0.0f, 0.0f, 0.25f, 0});
        // Write needs a viewport with area; a zero-sized one draws nothing and leaves the pen
        // where it was.
        renderer.SetViewport(nRectF(0.0f, 0.0f, kVw, kVh));
    }

    void Glyph(int code, const nRasterGlyph& glyph) { font.glyphs[code] = glyph; }

    // The quads drawn, as pixel boxes from the viewport's top-left.
    std::vector<Box> Boxes() const
    {
        std::vector<Box> boxes;
        // Positions are device coordinates from -1 to 1 with y pointing up. Vertex 0 is the quad's
        // top-left and vertex 2 its bottom-right. For example, x = -0.675 maps to 0.325 * 0.5 *
        // 640 = 104.
        for (const Draw& draw : renderer.draws)
            for (size_t i = 0; i + 3 < draw.positions.size(); i += 4)
                boxes.push_back({(draw.positions[i].x + 1.0f) * 0.5f * kVw, (1.0f - draw.positions[i].y) * 0.5f * kVh,
                                 (draw.positions[i + 2].x + 1.0f) * 0.5f * kVw,
                                 (1.0f - draw.positions[i + 2].y) * 0.5f * kVh});
        return boxes;
    }

    TriangleSink renderer;
    nRenderTexture* page = nullptr;
    nRasterFont font;
    // Gathers log lines for the fixture's lifetime, so tests can count warnings.
    CapturedLog log;
};

// As the cases use them, alignment 0 is left, 1 centred and 2 right. endX and endY are where the
// pen is expected after Write.
struct WriteCase
{
    const char* name;
    const char* text;
    float x, y;
    int32_t alignment;
    uint8_t normalized;
    uint8_t aspect;
    std::vector<Box> boxes;
    float endX, endY;
};

class TextWriteCases : public TextWriteTest, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(TextWriteCases, QuadsAndPen)
{
    const WriteCase& c = GetParam();
    // A world matrix that is not the identity, so the final check shows whether Write put it back
    // after drawing in device coordinates.
    const nMatrix4 world = nMatrix4::FromPosition(nVector(1.0f, 2.0f, 3.0f));
    renderer.SetWorldMatrix(world, nullptr);
    nTextPlacement placement;
    placement.aspect = c.aspect;
    placement.normalized = c.normalized;
    float x = c.x;
    float y = c.y;
    // The pen is passed by pointer and advanced by Write.
    renderer.Write(&font, c.text, &x, &y, &placement, 1.0f, nullptr, c.alignment);
    const std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        EXPECT_NEAR(boxes[i].left, c.boxes[i].left, 1e-3f) << i;
        EXPECT_NEAR(boxes[i].top, c.boxes[i].top, 1e-3f) << i;
        EXPECT_NEAR(boxes[i].right, c.boxes[i].right, 1e-3f) << i;
        EXPECT_NEAR(boxes[i].bottom, c.boxes[i].bottom, 1e-3f) << i;
    }
    EXPECT_NEAR(x, c.endX, 1e-3f);
    EXPECT_NEAR(y, c.endY, 1e-3f);
    // The caller's matrices are back after the device-coordinate draws.
    EXPECT_EQ(std::memcmp(&renderer.GetWorldMatrix(), &world, sizeof world), 0);
}

// A at (100, 50) sits at (4, 4) from the pen, 8 x 8 pixels, and moves the pen 12 to 112. Right
// alignment subtracts the line's advance first, so A starts at 88 + 4 = 92 and the pen ends at
// 100. Centring subtracts half, 6, giving 98. For "AA\nA" the right-aligned widths are 24 and 12
// per line, and the newline adds 16 to y.
const Box kA{104, 54, 112, 62}; // "A" written at (100, 50)

// The normalised cases give the pen and glyph sizes as fractions of the viewport. (0.5, 0.5) is
// (320, 240), and A's height of 0.25 is 120 pixels. Without aspect, its width of 0.125 becomes 80
// pixels and the pen ends at 0.5 + 0.1875. With aspect, horizontal sizes shrink by 480/640: the
// width becomes 60, the offset 30, and the pen ends at 0.640625. Undefined X adds nothing, B adds
// its 8 without a quad, and byte 0xE9 finds glyph 233 with an advance of 16.
INSTANTIATE_TEST_SUITE_P(
    Placement, TextWriteCases,
    ::testing::Values(
        WriteCase{"Left", "A", 100, 50, 0, 0, 1, {kA}, 112, 50},
        WriteCase{"RightEndsAtX", "A", 100, 50, 2, 0, 1, {{92, 54, 100, 62}}, 100, 50},
        WriteCase{"Centred", "A", 100, 50, 1, 0, 1, {{98, 54, 106, 62}}, 106, 50},
        WriteCase{"RightAlignsEachLine", "AA\nA", 100, 50, 2, 0, 1,
                  {{80, 54, 88, 62}, {92, 54, 100, 62}, {92, 70, 100, 78}}, 100, 66},
        WriteCase{"Newline", "A\nA", 100, 50, 0, 0, 1, {kA, {104, 70, 112, 78}}, 112, 66},
        WriteCase{"YSnapsDown", "A", 100, 50.7f, 0, 0, 1, {kA}, 112, 50},
        WriteCase{"UndefinedTakesNoSpace", "AXA", 100, 50, 0, 0, 1, {kA, {116, 54, 124, 62}}, 124, 50},
        WriteCase{"MissingPageLeavesItsStep", "ABA", 100, 50, 0, 0, 1, {kA, {124, 54, 132, 62}}, 132, 50},
        WriteCase{"HighBytesAreUnsigned", "\xe9" "A", 100, 50, 0, 0, 1, {{100, 50, 104, 54}, {120, 54, 128, 62}},
                  128, 50},
        WriteCase{"NormalisedWithAspect", "A", 0.5f, 0.5f, 0, 1, 1, {{350, 300, 410, 420}}, 0.640625f, 0.5f},
        WriteCase{"NormalisedWithoutAspect", "A", 0.5f, 0.5f, 0, 1, 0, {{360, 300, 440, 420}}, 0.6875f, 0.5f},
        WriteCase{"Empty", "", 100, 50, 0, 0, 1, {}, 100, 50}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(TextWriteTest, OneQuadIsTwoTrianglesOfThePageInWhite)
{
    float x = 100.0f;
    float y = 50.0f;
    renderer.Write(&font, "A", &x, &y, nullptr, 1.0f, nullptr, 0);
    ASSERT_EQ(renderer.draws.size(), 1u);
    const Draw& draw = renderer.draws[0];
    EXPECT_EQ(draw.triangles, 2u);
    EXPECT_EQ(draw.texture, page);
    EXPECT_EQ(draw.blendMode, 1);
    EXPECT_EQ(draw.flags, 0x600u);
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // A's page rectangle, starting at the top-left corner and going clockwise.
    const float uv[4][2] = {{0.25f, 0.5f}, {0.375f, 0.5f}, {0.375f, 0.75f}, {0.25f, 0.75f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(draw.uvs[i].u, uv[i][0]);
        EXPECT_FLOAT_EQ(draw.uvs[i].v, uv[i][1]);
        // Since channels go no higher than 1, a product of 1 means all four are 1: a null colour
        // gives white.
        EXPECT_FLOAT_EQ(draw.colors[i].r * draw.colors[i].g * draw.colors[i].b * draw.colors[i].a, 1.0f);
        EXPECT_FLOAT_EQ(draw.positions[i].z, 0.5f);
    }

    // A given colour reaches the vertices unchanged, alpha and all.
    const nColor red(1.0f, 0.0f, 0.0f, 0.5f);
    renderer.Write(&font, "A", &x, &y, nullptr, 1.0f, &red, 0);
    ASSERT_EQ(renderer.draws.size(), 2u);
    EXPECT_FLOAT_EQ(renderer.draws[1].colors[3].a, 0.5f);
    EXPECT_FLOAT_EQ(renderer.draws[1].colors[3].g, 0.0f);
}

// 130 glyphs go out as two runs of 64 quads (128 triangles each) and one run of 2 quads (4
// triangles). The last index of a full run is 64 * 4 - 1 = 255.
TEST_F(TextWriteTest, LongTextFlushesEverySixtyFourGlyphs)
{
    const std::string text(130, 'A');
    float x = 0.0f;
    float y = 0.0f;
    renderer.Write(&font, text.c_str(), &x, &y, nullptr, 1.0f, nullptr, 0);
    ASSERT_EQ(renderer.draws.size(), 3u);
    EXPECT_EQ(renderer.draws[0].triangles, 128u);
    EXPECT_EQ(renderer.draws[1].triangles, 128u);
    EXPECT_EQ(renderer.draws[2].triangles, 4u);
    EXPECT_EQ(renderer.draws[0].indices.back(), 255u);
    // No seam: the first glyph of the second run follows the last of the first.
    const std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 130u);
    // Each A advances 12 pixels, so glyph 64 starts 12 after glyph 63 even though they are in
    // different draws. The pen ends at 130 * 12 = 1560.
    EXPECT_NEAR(boxes[64].left - boxes[63].left, 12.0f, 1e-3f);
    EXPECT_NEAR(x, 130 * 12.0f, 1e-2f);
}

// Each run of glyphs is one triangles record, drawn as it is submitted:
// after the passes waiting in an open frame list, before Write returns (its
// arrays are refilled by the next run, its matrices put back). Catches a
// run kept waiting in the list, and one drawn ahead of the passes before.
TEST_F(TextWriteTest, EachRunIsOneTrianglesRecordDrawnAfterWhatWaits)
{
    renderer.ClearRecords();
    renderer.OpenFrameList();
    nDrawPassBegin begin;
    begin.sets = nDrawPassBegin::SetsViewport;
    begin.viewport[2] = kVw;
    begin.viewport[3] = kVh;
    // The pass record stays waiting in the open list until it is closed.
    renderer.BeginPass(begin);
    const std::string text(70, 'A');
    float x = 0.0f;
    float y = 0.0f;
    // 70 glyphs split into a run of 64 (128 triangles) and a run of 6 (12 triangles).
    renderer.Write(&font, text.c_str(), &x, &y, nullptr, 1.0f, nullptr, 0);
    EXPECT_EQ(renderer.draws.size(), 2u);
    EXPECT_FALSE(renderer.HasWaitingRecords());
    renderer.CloseFrameList();
    ASSERT_EQ(renderer.replayedRecords.size(), 3u);
    EXPECT_EQ(renderer.replayedRecords[0].kind, nDrawRecordKind::PassBegin);
    for (uint32_t i = 1; i < 3; ++i)
    {
        ASSERT_EQ(renderer.replayedRecords[i].kind, nDrawRecordKind::Triangles);
        EXPECT_EQ(renderer.replayedRecords[i].Triangles().texture, page);
    }
    EXPECT_EQ(renderer.replayedRecords[1].Triangles().triangleCount, 128u);
    EXPECT_EQ(renderer.replayedRecords[2].Triangles().triangleCount, 12u);
    // No device call was made ahead of the waiting pass.
    EXPECT_EQ(renderer.callsBeforeWaitingRecords, std::vector<std::string>{});
}

TEST_F(TextWriteTest, NothingToDrawLeavesThePen)
{
    float x = 100.0f;
    float y = 50.0f;
    // With a zero-sized viewport, Write returns before touching the pen.
    renderer.SetViewport(nRectF(0.0f, 0.0f, 0.0f, 0.0f));
    renderer.Write(&font, "A", &x, &y, nullptr, 1.0f, nullptr, 0);
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 50.0f);

    renderer.SetViewport(nRectF(0.0f, 0.0f, kVw, kVh));
    nRasterFont empty;
    empty.name = "empty.nml";
    // A font with no pages logs its warning on every call, not only the first, and moves nothing.
    renderer.Write(&empty, "A", &x, &y, nullptr, 1.0f, nullptr, 0);
    renderer.Write(&empty, "A", &x, &y, nullptr, 1.0f, nullptr, 0);
    EXPECT_EQ(log.Count("[!] No glyph page in raster font 'empty.nml'."), 2);
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 50.0f);
    EXPECT_TRUE(renderer.draws.empty());
}

// A batch joins quads only of one texture and blend mode; the pattern's
// indices are offset by the vertices already held.
TEST(QuadBatchTest, RunsBreakOnTextureAndBlendMode)
{
    TriangleSink renderer;
    nRenderTexture* first = renderer.NewTexture("first");
    nRenderTexture* second = renderer.NewTexture("second");
    const nVector positions[4];
    const nColor colors[4];
    const tVector2<float> uvs[4];
    // This pattern reverses the winding. As the second quad, its indices are offset by 4, giving 7
    // 6 5 7 5 4.
    const uint16_t reversed[6] = {3, 2, 1, 3, 1, 0};
    {
        nQuadBatch batch(&renderer);
        batch.AddQuad(nQuadBatch::kTextPattern, positions, colors, uvs, first, 1);
        batch.AddQuad(reversed, positions, colors, uvs, first, 1);
        // A change of texture sends the first two quads as one draw.
        batch.AddQuad(nQuadBatch::kTextPattern, positions, colors, uvs, second, 1);
        // A change of blend mode sends the third quad, so two draws exist before any Flush; the
        // explicit Flush sends the fourth.
        batch.AddQuad(nQuadBatch::kTextPattern, positions, colors, uvs, second, 2);
        EXPECT_EQ(renderer.draws.size(), 2u);
        batch.Flush();
        batch.Flush(); // nothing left to draw
    }
    ASSERT_EQ(renderer.draws.size(), 3u);
    EXPECT_EQ(renderer.draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 7, 6, 5, 7, 5, 4}));
    EXPECT_EQ(renderer.draws[0].texture, first);
    EXPECT_EQ(renderer.draws[1].texture, second);
    EXPECT_EQ(renderer.draws[2].blendMode, 2);
    EXPECT_EQ(renderer.draws[2].triangles, 2u);
    delete first;
    delete second;
}

} // namespace
