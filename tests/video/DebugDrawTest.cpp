// Debug shapes: the immediate calls each one makes, their endpoints and
// colours, and the world matrix they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "video/testing/nRecordingGPURenderer.h"
#include "video/nDebugDraw.h"

namespace {

// One recorded line: its two ends, the colour of its first end and its blend mode.
struct Line
{
    nVector from, to;
    nColor color;
    int32_t blendMode;
};

class ShapeSink : public nRecordingGPURenderer
{
public:
    // Accepts only single-line calls without a shader and checks that both ends share a colour, so
    // storing one colour per line loses nothing.
    void DrawLines(uint32_t count, const nVector* positions, const nColor* colors, int32_t blendMode, uint32_t,
                   nRenderShader* program) override
    {
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(program, nullptr);
        lines.push_back({positions[0], positions[1], colors[0], blendMode});
        EXPECT_EQ(std::memcmp(&colors[0], &colors[1], sizeof(nColor)), 0);
    }
    // Records the triangle count of each call and checks that no index buffer is passed.
    void DrawTriangles(uint32_t count, const nVector*, const uint16_t* indices, const nColor*, const tVector2<float>*,
                       nRenderTexture*, int32_t, uint32_t, nRenderShader*) override
    {
        EXPECT_EQ(indices, nullptr);
        triangleCalls.push_back(count);
    }
    // Counts each world matrix set and forwards it, so GetWorldMatrix still reports the last one.
    void SetWorldMatrix(const nMatrix4& world, const nMatrix4* inverse) override
    {
        ++worldSets;
        nRecordingGPURenderer::SetWorldMatrix(world, inverse);
    }
    std::vector<Line> lines;
    std::vector<uint32_t> triangleCalls;
    int worldSets = 0;
};

// Sums the absolute differences on each axis and accepts totals under 1e-4.
bool Near(const nVector& a, const nVector& b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) < 1e-4f; }
// Colours are compared exactly, channel by channel.
bool Same(const nColor& a, const nColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

const nColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);

struct ShapeCase
{
    const char* name;
    std::function<void(nRenderer*)> draw;
    size_t lines;
    nColor color; // of every line
    bool resetsWorld;
    // Every line end lies at this distance from the centre (negative: not checked).
    float radius;
    nVector centre;
};

class DebugShapes : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(DebugShapes, Calls)
{
    const ShapeCase& c = GetParam();
    ShapeSink renderer;
    // A translated world is set first so a shape that resets the world can be told from one that
    // leaves it alone. The counter is then cleared so only the shape's own sets are seen.
    const nMatrix4 moved = nMatrix4::FromPosition(nVector(5.0f, 6.0f, 7.0f));
    renderer.SetWorldMatrix(moved, nullptr);
    renderer.worldSets = 0;
    c.draw(&renderer);
    EXPECT_EQ(renderer.lines.size(), c.lines);
    for (const Line& line : renderer.lines)
    {
        EXPECT_TRUE(Same(line.color, c.color));
        if (c.radius >= 0.0f)
        {
            EXPECT_NEAR((line.from - c.centre).Length(), c.radius, 1e-4f);
            EXPECT_NEAR((line.to - c.centre).Length(), c.radius, 1e-4f);
        }
    }
    const nMatrix4 identity;
    EXPECT_EQ(renderer.worldSets, c.resetsWorld ? 1 : 0);
    // Compares bytes: identity after one reset, otherwise the translation to (5, 6, 7) still in
    // place.
    EXPECT_EQ(std::memcmp(&renderer.GetWorldMatrix(), c.resetsWorld ? &identity : &moved, sizeof identity), 0);
}

const nVector kC(1.0f, 2.0f, 3.0f);
const nColor kRed(1.0f, 0.0f, 0.0f, 1.0f);

// Radii follow from sizes: the unit box's corners lie sqrt(3) out, Cube's size of 2 puts corners 2
// * sqrt(3) away, and the OBB's size of 2 gives sqrt(3). The square's corners are sqrt(2) out, as
// are Cylinder's ring ends. Line leaves the world untouched. Sphere's 108 lines are three
// 36-segment circles, Cylinder's 76 are two rings plus 4 sides, and Cone's 40 are one ring plus 4
// sides.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DebugShapes,
    ::testing::Values(
        ShapeCase{"Line", [](nRenderer* r) { DebugDrawLine(kC, kC + nVector(0, 1, 0), r, nullptr, 2, 0); }, 1, kWhite,
                  false, -1.0f, kC},
        ShapeCase{"Cross", [](nRenderer* r) { DebugDrawCross(kC, r, 0.5f, nullptr); }, 3, kWhite, true, 0.5f, kC},
        ShapeCase{"MinMax",
                  [](nRenderer* r) {
                      nMinMax box;
                      box.min = nVector(-1, -1, -1);
                      box.max = nVector(1, 1, 1);
                      DebugDrawMinMax(box, r, nullptr, 0);
                  },
                  12, kDebugBoxColor, true, std::sqrt(3.0f), nVector(0, 0, 0)},
        ShapeCase{"Cube", [](nRenderer* r) { DebugDrawCube(kC, nVector(2, 2, 2), nullptr, r); }, 12, kDebugCubeColor,
                  true, std::sqrt(12.0f), kC},
        ShapeCase{"OBB",
                  [](nRenderer* r) {
                      nOBB box;
                      box.position = kC;
                      box.size = nVector(2, 2, 2);
                      DebugDrawOBB(&kRed, r, box, 0);
                  },
                  12, kRed, true, std::sqrt(3.0f), kC},
        ShapeCase{"Square", [](nRenderer* r) { DebugDrawSquare(kC, 1.0f, 0, r); }, 4, kWhite, true, std::sqrt(2.0f), kC},
        ShapeCase{"Circle", [](nRenderer* r) { DebugDrawCircle(kC, r, 2.0f, nullptr, nullptr); }, 36, kWhite, true, 2.0f,
                  kC},
        ShapeCase{"ZeroRadiusCircle", [](nRenderer* r) { DebugDrawCircle(kC, r, 0.0f, nullptr, &kRed); }, 36, kRed, true,
                  0.0f, kC},
        ShapeCase{"Sphere", [](nRenderer* r) { DebugDrawSphere(nullptr, r, kC, 3.0f); }, 108, kWhite, true, 3.0f, kC},
        ShapeCase{"OrientedSphere",
                  [](nRenderer* r) { DebugDrawOrientedSphere(nMatrix4::FromPosition(kC), r, 1.5f, &kRed, 1); }, 108,
                  kRed, true, 1.5f, kC},
        ShapeCase{"Cylinder", [](nRenderer* r) { DebugDrawCylinder(nullptr, r, kC, 2.0f, 1.0f, &kRed, 0); }, 76, kRed,
                  true, std::sqrt(2.0f), kC},
        ShapeCase{"Cone", [](nRenderer* r) { DebugDrawCone(nullptr, r, kC, 2.0f, 1.0f, &kRed, 0); }, 40, kRed, true,
                  -1.0f, kC},
        ShapeCase{"Capsule", [](nRenderer* r) { DebugDrawCapsule(&kRed, r, kC, 1.0f, 2.0f, nullptr, 0); }, 218, kRed,
                  true, -1.0f, kC}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(DebugDraw, CrossCircleAndConeGeometry)
{
    ShapeSink renderer;
    // A cross of half-length 0.5 along each axis; the first line spans x and the third ends on +z.
    DebugDrawCross(kC, &renderer, 0.5f, nullptr);
    ASSERT_EQ(renderer.lines.size(), 3u);
    EXPECT_TRUE(Near(renderer.lines[0].from, nVector(0.5f, 2, 3)));
    EXPECT_TRUE(Near(renderer.lines[0].to, nVector(1.5f, 2, 3)));
    EXPECT_TRUE(Near(renderer.lines[2].to, nVector(1, 2, 3.5f)));

    // A circle of the orientation's X and Y: around Z by default, closed.
    renderer.lines.clear();
    nMatrix3 standing; // columns X = world Y, Y = world Z, Z = world X
    // Nine floats are copied straight into the matrix storage.
    const float axes[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    std::memcpy(standing.m, axes, sizeof axes);
    DebugDrawCircle(kC, &renderer, 1.0f, &standing, nullptr);
    ASSERT_EQ(renderer.lines.size(), 36u);
    // With 36 segments of 10 degrees each, lines[9] starts a quarter turn on, at the orientation's
    // second axis. The last line ends where the first began, which closes the ring.
    EXPECT_TRUE(Near(renderer.lines[0].from, kC + nVector(0, 1, 0)));
    EXPECT_TRUE(Near(renderer.lines[9].from, kC + nVector(0, 0, 1)));
    EXPECT_TRUE(Near(renderer.lines[35].to, renderer.lines[0].from));
    // No point leaves the centre's x, so the ring lies in the plane across world X.
    for (const Line& line : renderer.lines)
        EXPECT_NEAR(line.from.x, kC.x, 1e-5f);

    // Cone: the side lines meet at the apex, half the height up Z.
    renderer.lines.clear();
    DebugDrawCone(nullptr, &renderer, kC, 2.0f, 1.0f, nullptr, 0);
    ASSERT_EQ(renderer.lines.size(), 40u);
    for (size_t i = 36; i < 40; ++i)
    {
        EXPECT_TRUE(Near(renderer.lines[i].to, kC + nVector(0, 0, 1)));
        EXPECT_NEAR(renderer.lines[i].from.z, kC.z - 1.0f, 1e-5f);
    }
}

TEST(DebugDraw, SolidBoxIsTwelveSingleTriangleCalls)
{
    ShapeSink renderer;
    nVector corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = nVector(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    DebugDrawSolidBox(corners, &renderer, nullptr, 1);
    // Six faces of two triangles each, drawn as 12 separate one-triangle calls with no lines.
    EXPECT_EQ(renderer.triangleCalls, std::vector<uint32_t>(12, 1u));
    EXPECT_TRUE(renderer.lines.empty());
}

} // namespace
