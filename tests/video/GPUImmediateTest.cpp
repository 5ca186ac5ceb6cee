// Immediate drawing on the recording back end: which program draws, the
// state around the draw, sprite corners, and draws cut below 65536 vertices.

#include <cstring>

#include "GPUTestSupport.h"

namespace {

using namespace gputest;

using Lines = std::vector<std::string>;

// Fixture that gives every test one texture, referenced by the fixture for its whole life, on top
// of the recording renderer from GPUFixture.
class ImmediateTest : public GPUFixture
{
protected:
    // The texture is created, referenced and uploaded before any test runs, and the recorded calls
    // are then cleared. Without that, its setup calls would show up in each test's Filter results.
    ImmediateTest()
    {
        texture = renderer.NewTexture("tex");
        // Balanced by the Release in the destructor, so the texture outlives every draw a test
        // makes with it.
        texture->AddRef();
        // The upload passes no pixel data. Its recorded calls are the reason ClearCalls follows.
        texture->Upload(nullptr, 8, 8, 0, 0, 0);
        renderer.ClearCalls();
    }
    ~ImmediateTest() override { texture->Release(); }

    // Builds the label the recording renderer prints for the core program in a slot, so expected
    // "BindShader" lines need no hard-coded labels.
    std::string Core(uint32_t slot) { return nRecordingGPURenderer::Label(renderer.GetCoreShader(slot)); }

    nRenderTexture* texture = nullptr;
};

// One way to feed a triangle draw: whether per-vertex colours and a texture are passed, and which
// core program must be bound as a result.
struct ProgramCase
{
    const char* name;
    bool colors;
    bool texture;
    int expected; // core slot, -1: nothing drawn
};

// Colours alone, a texture alone, or both each pick a different core program. With neither,
// nothing at all is recorded, even though UVs are always passed. Only the texture pointer decides
// the textured choice.
TEST_F(ImmediateTest, TrianglesChooseTheirCoreProgram)
{
    const ProgramCase cases[] = {
        {"colours", true, false, CoreSingleColor},
        {"texture", false, true, CoreSingleTexture},
        {"both", true, true, CoreSingleTextureColor},
        {"neither", false, false, -1},
    };
    const nVector positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const nColor colors[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const tVector2<float> uvs[3] = {{0, 0}, {1, 0}, {0, 1}};
    for (const ProgramCase& c : cases)
    {
        // Cleared per case, so each Filter sees only this case's draw.
        renderer.ClearCalls();
        renderer.DrawTriangles(1, positions, nullptr, c.colors ? colors : nullptr, uvs, c.texture ? texture : nullptr,
                               ImmediateBlendNone, 0, nullptr);
        if (c.expected < 0)
        {
            EXPECT_TRUE(renderer.GetCalls().empty()) << c.name;
            continue;
        }
        // Exactly one bind is expected. The trailing " null" is part of how the recording renderer
        // prints the bind.
        EXPECT_EQ(renderer.Filter({"BindShader"}), (Lines{"BindShader " + Core(uint32_t(c.expected)) + " null"}))
            << c.name;
        // One triangle is recorded as three vertices with the indices 0 1 2.
        EXPECT_EQ(renderer.Filter({"DrawPrimitives"}), (Lines{"DrawPrimitives triangles 3 3 [0 1 2]"})) << c.name;
        // A texture call is recorded only when a texture is passed.
        EXPECT_EQ(renderer.Filter({"Texture"}).size(), c.texture ? 1u : 0u) << c.name;
    }
    // Three of the four cases draw one triangle each. The count comes out as 3 although ClearCalls
    // runs per case, so the statistic survives ClearCalls and adds nothing for the "neither" case.
    EXPECT_EQ(renderer.GetStatistics().trianglesDrawn, 3u);
}

// A program supplied by the caller is taken as already bound, so neither lines nor triangles
// record a bind. Both draws still happen, and the triangle draw does so without colours or
// texture, unlike the "neither" case above.
TEST_F(ImmediateTest, ACallersProgramIsUsedAsTheCallerBoundIt)
{
    const nVector positions[2] = {{0, 0, 0}, {1, 1, 1}};
    nGPUShader* own = renderer.GetCoreShader(CoreSingleColor);
    renderer.DrawLines(1, positions, nullptr, ImmediateBlendNone, 0, own);
    renderer.DrawTriangles(1, positions, nullptr, nullptr, nullptr, nullptr, ImmediateBlendNone, 0, own);
    EXPECT_TRUE(renderer.Filter({"BindShader"}).empty());
    EXPECT_EQ(renderer.Filter({"DrawPrimitives"}).size(), 2u);
}

TEST_F(ImmediateTest, LinesChooseColouredOrPlainProgram)
{
    const nVector positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Zero-filled: only whether the pointer is null matters to the choice of program.
    const nColor colors[4] = {};
    renderer.DrawLines(2, positions, colors, ImmediateBlendNone, 0, nullptr);
    renderer.DrawLines(2, positions, nullptr, ImmediateBlendNone, 0, nullptr);
    // The first draw has colours and takes the single-colour program. The second has none and
    // takes the simple one.
    EXPECT_EQ(renderer.Filter({"BindShader"}),
              (Lines{"BindShader " + Core(CoreSingleColor) + " null", "BindShader " + Core(CoreSimple) + " null"}));
    // Two lines give four vertices per draw.
    EXPECT_EQ(renderer.Filter({"DrawPrimitives"}),
              (Lines{"DrawPrimitives lines 4 6", "DrawPrimitives lines 4 6"}));
    // lastDrawn keeps the last draw's attribute as flat xyz floats: 4 vertices × 3 = 12 values, in
    // the order given.
    EXPECT_EQ(renderer.lastDrawn["a_position"], (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}));
}

// A blend mode and flag set, with the state calls expected just before and just after the draw.
struct StateCase
{
    int32_t blend;
    uint32_t flags;
    Lines before;
    Lines after;
};

// Before the draw, blending is set only for a blending mode, then depth mask, depth test and
// culling follow the flags. After it, the same state is put back in reverse order to fixed
// defaults. The restore list is identical for the alpha and additive cases whatever they set.
// ImmediateBlendNone records no blend calls on either side.
TEST_F(ImmediateTest, StateAroundTheDrawFollowsBlendModeAndFlags)
{
    const StateCase cases[] = {
        {ImmediateBlendNone, 0,
         {"SetDepthMask 1", "EnableDepthTest 1", "EnableCulling 1"},
         {"EnableCulling 1", "EnableDepthTest 1", "SetDepthMask 1"}},
        {ImmediateBlendAlpha, ImmediateNoCulling,
         {"EnableBlend 1", "SetBlendFunc 2 3", "SetDepthMask 1", "EnableDepthTest 1", "EnableCulling 0"},
         {"EnableCulling 1", "EnableDepthTest 1", "SetDepthMask 1", "EnableBlend 0", "SetBlendFunc 2 3"}},
        {ImmediateBlendAdd, ImmediateNoDepthWrite | ImmediateNoDepthTest,
         {"EnableBlend 1", "SetBlendFunc 2 1", "SetDepthMask 0", "EnableDepthTest 0", "EnableCulling 1"},
         {"EnableCulling 1", "EnableDepthTest 1", "SetDepthMask 1", "EnableBlend 0", "SetBlendFunc 2 3"}},
    };
    const nVector positions[2] = {{0, 0, 0}, {1, 1, 1}};
    // DrawPrimitives is among the filtered words, so the check also pins the state calls on each
    // side of the draw.
    const std::vector<std::string> stateWords = {"EnableBlend", "SetBlendFunc", "SetDepthMask", "EnableDepthTest",
                                                 "EnableCulling", "DrawPrimitives"};
    for (const StateCase& c : cases)
    {
        renderer.ClearCalls();
        renderer.DrawLines(1, positions, nullptr, c.blend, c.flags, nullptr);
        Lines expected = c.before;
        // One line draws two vertices.
        expected.push_back("DrawPrimitives lines 2 6");
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(renderer.Filter(stateWords), expected) << c.blend << " " << c.flags;
    }
}

TEST_F(ImmediateTest, SpriteCornersFaceTheCamera)
{
    // A camera turned a quarter about y: right is -z, up is +y.
    nMatrix4 camera;
    // Column 0 is the camera's right axis, set to -z. Column 2 is set to +x, and the untouched
    // column 1 keeps +y as up.
    camera.SetColumn(0, nVector(0, 0, -1, 0));
    camera.SetColumn(2, nVector(1, 0, 0, 0));
    renderer.SetViewMatrix(camera, nullptr);
    // Two sprites give two quads of four corners and two triangles each: 8 vertices, 12 indices.
    const nVector points[2] = {{10, 0, 0}, {0, 5, 0}};
    const float sizes[2] = {1.0f, 2.0f};
    const nColor colors[2] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    // The expected corners fit a half extent s of size × 0.5 here. The first sprite, size 1, gets
    // s = 0.5, so p + s(U − R) = (10, 0, 0) + 0.5·((0,1,0) − (0,0,−1)) = (10, 0.5, 0.5).
    renderer.DrawSprites(2, points, colors, sizes, texture, 0.5f, ImmediateBlendAlpha, 0, nullptr);
    EXPECT_EQ(renderer.Filter({"BindShader"}), (Lines{"BindShader " + Core(CoreSingleTextureColor) + " null"}));
    // Each quad is split as corners 0 1 2 and 0 2 3, offset by 4 per sprite.
    EXPECT_EQ(renderer.Filter({"DrawPrimitives"}), (Lines{"DrawPrimitives triangles 12 3 [0 1 2 0 2 3 4 5 6 4 6 7]"}));
    // Corners p + s(U - R), p + s(U + R), p + s(R - U), p - s(U + R).
    const std::vector<float> expected = {10, 0.5f, 0.5f, 10, 0.5f, -0.5f, 10, -0.5f, -0.5f, 10, -0.5f, 0.5f,
                                         0,  6,    1,    0,  6,    -1,    0,  4,     -1,    0,  4,     1};
    EXPECT_EQ(renderer.lastDrawn["a_position"], expected);
    // Every quad maps its corners to (0,0), (1,0), (1,1), (0,1) in corner order.
    EXPECT_EQ(renderer.lastDrawn["a_uv0"], (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1}));
    const std::vector<float>& rgb = renderer.lastDrawn["a_rgb"];
    // Eight corners × four colour components.
    ASSERT_EQ(rgb.size(), 32u);
    // Floats 12..15 belong to vertex 3, the first sprite's last corner, and 16..19 to vertex 4,
    // the second sprite's first corner. Each corner carries its own sprite's colour.
    EXPECT_EQ(std::vector<float>(rgb.begin() + 12, rgb.begin() + 16), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(rgb.begin() + 16, rgb.begin() + 20), (std::vector<float>{0, 1, 0, 1}));
    // Two sprites × two triangles.
    EXPECT_EQ(renderer.GetStatistics().trianglesDrawn, 4u);
}

// Unlike lines and triangles, a sprite draw records a bind of the caller's program when one is
// given. Without one, and with neither colours nor texture, the simple core program is bound.
TEST_F(ImmediateTest, SpritesWithoutColourOrTextureUseTheCallersProgramBoundHere)
{
    const nVector point(0, 0, 0);
    nGPUShader* own = renderer.GetCoreShader(CoreSingleColor);
    renderer.DrawSprites(1, &point, nullptr, nullptr, nullptr, 1.0f, ImmediateBlendNone, 0, own);
    renderer.DrawSprites(1, &point, nullptr, nullptr, nullptr, 1.0f, ImmediateBlendNone, 0, nullptr);
    EXPECT_EQ(renderer.Filter({"BindShader"}),
              (Lines{"BindShader " + Core(CoreSingleColor) + " null", "BindShader " + Core(CoreSimple) + " null"}));
}

// 30000 triangles are 90000 vertices, more than 16-bit indices reach. The first chunk takes 65535
// vertices (21845 whole triangles) and the second takes the remaining 90000 − 65535 = 24465.
TEST_F(ImmediateTest, TrianglesBeyondSixteenBitIndicesAreDrawnInChunks)
{
    const uint32_t triangles = 30000;
    std::vector<nVector> positions(triangles * 3);
    // Each vertex's x is its own index, so a drawn x tells which source vertex a chunk starts or
    // ends at.
    for (uint32_t i = 0; i < positions.size(); ++i)
        positions[i] = nVector(float(i), 0, 0);
    const nColor white(1, 1, 1, 1);
    std::vector<nColor> colors(positions.size(), white);
    renderer.DrawTriangles(triangles, positions.data(), nullptr, colors.data(), nullptr, nullptr, ImmediateBlendNone,
                           0, nullptr);
    const Lines draws = renderer.Filter({"DrawPrimitives"});
    ASSERT_EQ(draws.size(), 2u);
    // Indices restart at 0 in every chunk. The recorded line lists the first twelve and then the
    // last.
    EXPECT_EQ(draws[0], "DrawPrimitives triangles 65535 3 [0 1 2 3 4 5 6 7 8 9 10 11 ... 65534]");
    EXPECT_EQ(draws[1], "DrawPrimitives triangles 24465 3 [0 1 2 3 4 5 6 7 8 9 10 11 ... 24464]");
    // The second chunk starts at the first vertex the first one left.
    const std::vector<float>& drawn = renderer.lastDrawn["a_position"];
    ASSERT_EQ(drawn.size(), 24465u * 3);
    // lastDrawn holds the second chunk, whose first vertex is source vertex 65535.
    EXPECT_EQ(drawn[0], 65535.0f);
    // The last drawn vertex is source vertex 89999.
    EXPECT_EQ(drawn[drawn.size() - 3], float(triangles * 3 - 1));
    // The statistic counts the triangles of all chunks together.
    EXPECT_EQ(renderer.GetStatistics().trianglesDrawn, triangles);
}

// Each sprite takes 4 vertices and 6 indices. A chunk holds 16384 sprites, which is 65536 vertices
// (indices 0..65535) and 98304 indices. The remaining 20000 − 16384 = 3616 sprites give 21696
// indices.
TEST_F(ImmediateTest, SpritesBeyondSixteenBitIndicesAreDrawnInChunks)
{
    std::vector<nVector> points(20000, nVector(1, 2, 3));
    // A distinct last point lets the second chunk's end be traced to it.
    points.back() = nVector(7, 7, 7);
    renderer.DrawSprites(uint32_t(points.size()), points.data(), nullptr, nullptr, nullptr, 1.0f, ImmediateBlendNone,
                         0, nullptr);
    const Lines draws = renderer.Filter({"DrawPrimitives"});
    ASSERT_EQ(draws.size(), 2u);
    // Only the first 32 characters are compared, the head before the listed indices.
    EXPECT_EQ(draws[0].substr(0, 32), "DrawPrimitives triangles 98304 3");
    EXPECT_NE(draws[0].find("... 65535]"), std::string::npos);
    EXPECT_EQ(draws[1].substr(0, 32), "DrawPrimitives triangles 21696 3");
    const std::vector<float>& drawn = renderer.lastDrawn["a_position"];
    // 3616 quads × 4 corners × 3 floats.
    ASSERT_EQ(drawn.size(), 3616u * 4 * 3);
    // The last quad is the last point's.
    EXPECT_NEAR(drawn[drawn.size() - 3], 7.0f, 1.5f);
    // 20000 sprites × 2 triangles, summed over both chunks.
    EXPECT_EQ(renderer.GetStatistics().trianglesDrawn, 40000u);
}

} // namespace
