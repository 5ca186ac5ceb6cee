/*
 * Tests the debug drawer that gathers Bullet's drawLine, drawContactPoint and draw3dText calls
 * into batched renderer calls, and the world's DebugDraw that drives it. Each test either feeds a
 * drawer directly and calls Flush, or lets a world draw itself, then reads back what a recording
 * renderer saw. DrawCalls keeps only the DrawLines and Write entries, so other recorded calls
 * never affect the comparisons. LineRenderer also keeps the endpoints of the last batch, so exact
 * coordinates can be checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhysicsTestSupport.h"
#include "physics/nBulletDebugDraw.h"
#include "video/nIViewItem.h"
#include "video/testing/nRecordingRenderer.h"

namespace {

// Keeps the line positions it is given, besides recording the call.
class LineRenderer : public nRecordingRenderer
{
public:
    void DrawLines(uint32_t count, const nVector* positions, const nColor* colors, int32_t blend, uint32_t flags,
                   nRenderShader* shader) override
    {
        nRecordingRenderer::DrawLines(count, positions, colors, blend, flags, shader);
        // Each line has two endpoints, so count lines span count * 2 positions; assign replaces
        // the previous batch, so only the last DrawLines call's endpoints are kept.
        lines.assign(positions, positions + count * 2);
    }
    std::vector<nVector> lines;
};

// rfind with a start position of 0 only matches at the front, so this is a starts-with test on
// each recorded call.
std::vector<std::string> DrawCalls(const nRecordingRenderer& renderer)
{
    std::vector<std::string> calls;
    for (const std::string& call : renderer.GetCalls())
        if (call.rfind("DrawLines", 0) == 0 || call.rfind("Write", 0) == 0)
            calls.push_back(call);
    return calls;
}

// A view whose two matrices are the same default-built matrix and whose WorldToScreen always
// succeeds at a fixed point, so text output depends only on whether camera and font are set.
class FixedCamera : public nIViewItem
{
public:
    nRegistry* GetRegistry() override { return nullptr; }
    void UpdateViewMatrices() override {}
    const nMatrix4& GetWorldMatrix() const override { return m_matrix; }
    const nMatrix4& GetInverseWorldMatrix() const override { return m_matrix; }
    void ComputeProjectionMatrix(const float*, nMatrix4&) override {}
    void ComputeFrustum(const float*, float, float, nFrustum&) override {}
    bool WorldToScreen(const float*, const nVector&, nVector& out, bool) override
    {
        out = nVector(0.25f, 0.75f, 0, 1);
        return true;
    }

private:
    nMatrix4 m_matrix;
};

TEST(BulletDebugDraw, LinesGoOutInBatchesOf2048)
{
    nRecordingRenderer renderer;
    nBulletDebugDraw drawer(&renderer);
    for (int i = 0; i < 3000; ++i)
        drawer.drawLine(btVector3(0, 0, 0), btVector3(1, float(i), 0), btVector3(1, 0, 0));
    drawer.Flush();
    // 3000 lines are more than one batch: 2048 go out when the buffer fills and the other 952
    // (3000 - 2048) go out on Flush, which leaves the count at zero.
    const std::vector<std::string> expected = {"DrawLines 2048 blend=0 flags=0", "DrawLines 952 blend=0 flags=0"};
    EXPECT_EQ(DrawCalls(renderer), expected);
    EXPECT_EQ(drawer.GetLineCount(), 0);
}

TEST(BulletDebugDraw, AnEmptyWorldFlushesOnceWithNoLine)
{
    nBulletWorld world;
    world.Open();
    nRecordingRenderer renderer;
    // With no bodies the world still flushes once, so the recording holds a single DrawLines of
    // zero lines.
    world.DebugDraw(&renderer, nullptr, nullptr);
    EXPECT_EQ(DrawCalls(renderer), std::vector<std::string>{"DrawLines 0 blend=0 flags=0"});
    ASSERT_NE(world.GetDebugDrawer(), nullptr);
    EXPECT_EQ(world.GetDebugDrawer()->getDebugMode(), 6153);
    // Another renderer gets a drawer of its own.
    nRecordingRenderer other;
    // A drawer tied to the first renderer is not reused for a different one; the world's drawer
    // now points at other.
    world.DebugDraw(&other, nullptr, nullptr);
    EXPECT_EQ(world.GetDebugDrawer()->GetRenderer(), &other);
    EXPECT_EQ(DrawCalls(other).size(), 1u);
}

TEST(BulletDebugDraw, ContactPointsAreHalfUnitCrosses)
{
    LineRenderer renderer;
    nBulletDebugDraw drawer(&renderer);
    // The cross is three axis-aligned segments of half-length 0.25 centred on (1, 2, 3): x from
    // 0.75 to 1.25, then y from 1.75 to 2.25, then z from 2.75 to 3.25.
    drawer.drawContactPoint(btVector3(1, 2, 3), btVector3(0, 1, 0), 0.1f, 5, btVector3(0, 1, 0));
    drawer.Flush();
    const std::vector<nVector> expected = {nVector(0.75f, 2, 3), nVector(1.25f, 2, 3), nVector(1, 1.75f, 3),
                                           nVector(1, 2.25f, 3), nVector(1, 2, 2.75f), nVector(1, 2, 3.25f)};
    EXPECT_EQ(renderer.lines, expected);
}

TEST(BulletDebugDraw, TextNeedsBothCameraAndFont)
{
    nRecordingRenderer renderer;
    nBulletDebugDraw drawer(&renderer);
    FixedCamera camera;
    // The drawer only hands the font on to the renderer, and the recording
    // renderer never reads it: any address stands for one.
    alignas(16) char fontPlace[16] = {};
    nRasterFont* font = reinterpret_cast<nRasterFont*>(fontPlace);
    // Only the fourth call, with both camera and font set, produces a Write; the first three are
    // dropped without any call.
    drawer.draw3dText(btVector3(0, 0, 0), "none");
    drawer.camera = &camera;
    drawer.draw3dText(btVector3(0, 0, 0), "camera only");
    drawer.camera = nullptr;
    drawer.font = font;
    drawer.draw3dText(btVector3(0, 0, 0), "font only");
    drawer.camera = &camera;
    drawer.draw3dText(btVector3(0, 0, 0), "both");
    const std::vector<std::string> calls = DrawCalls(renderer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("both"), std::string::npos) << calls[0];
}

TEST(BulletDebugDraw, AWorldDrawsItsBodiesWireframes)
{
    PhysicsScene scene;
    scene.AddGround();
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
    scene.Add(desc, At(0, 0.5f, 0));
    scene.Run(5);
    LineRenderer renderer;
    // Camera and font are null here, so no text is written and every line lands in the one flush.
    scene.world.DebugDraw(&renderer, nullptr, nullptr);
    const std::vector<std::string> calls = DrawCalls(renderer);
    ASSERT_EQ(calls.size(), 1u);
    // Two boxes of 12 edges each, plus the contact crosses.
    EXPECT_GE(renderer.lines.size(), 48u);
}

} // namespace
