// The renderer interface's shared state, the null renderer's answers and the
// recording renderer's log of the frame protocol.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/nSharedPtr.h"
#include "core/nVariant.h"
#include "video/nIViewItem.h"
#include "video/nNullRenderer.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderData.h"

namespace {

// Compares all four edges exactly, with no tolerance. Every rect checked in this file is built
// from whole numbers or -1.
bool Same(const nRectF& a, const nRectF& b)
{
    return a.sx == b.sx && a.sy == b.sy && a.ex == b.ex && a.ey == b.ey;
}

// Submit records the camera and the shadow and cull flags it was given. It pushes one primitive
// whose kind is m_value and returns that same value. The destructor bumps an optional shared
// counter, so a test can see whether anything deleted the object.
class CountingRenderable : public nRenderable
{
public:
    explicit CountingRenderable(int value, int* deaths = nullptr) : m_value(value), m_deaths(deaths) {}
    ~CountingRenderable() override
    {
        if (m_deaths)
            ++*m_deaths;
    }
    void GetBounds(nMinMax& out) override { out = nMinMax(); }
    int Submit(nIViewItem* camera, nIViewItem*, nPrimitiveStack& stack, bool shadowPass, bool cull) override
    {
        lastCamera = camera;
        lastShadow = shadowPass;
        lastCull = cull;
        stack.Push(new nRenderablePrimitive(m_value));
        return m_value;
    }
    nIViewItem* lastCamera = nullptr;
    bool lastShadow = false;
    bool lastCull = false;

private:
    int m_value;
    int* m_deaths;
};

// Hands back one matrix for both the world and the inverse world. It counts UpdateViewMatrices
// calls and records the viewport width and frustum distances the renderer passes in.
class FakeCamera : public nIViewItem
{
public:
    nRegistry* GetRegistry() override { return &registry; }
    void UpdateViewMatrices() override { ++updates; }
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return world; }
    void ComputeProjectionMatrix(const float viewport[4], nMatrix4&) override { lastViewportWidth = viewport[2] - viewport[0]; }
    void ComputeFrustum(const float*, float nearDistance, float farDistance, nFrustum&) override
    {
        frustumNear = nearDistance;
        frustumFar = farDistance;
    }
    nRegistry registry;
    nMatrix4 world;
    int updates = 0;
    float lastViewportWidth = 0.0f;
    float frustumNear = 0.0f;
    float frustumFar = 0.0f;
};

TEST(NullRenderer, AnswersEveryCallAsDocumented)
{
    nNullRenderer r;
    EXPECT_STREQ(r.GetName(), "Null Renderer.");
    EXPECT_STREQ(r.GetDescription(), "A null renderer that render nothing.");
    EXPECT_STREQ(r.GetVersion(), "0.0");
    // Every factory returns null, so code running on this renderer must expect no geometry,
    // material, texture or shader objects.
    EXPECT_EQ(r.NewGeometry("g"), nullptr);
    EXPECT_EQ(r.NewMaterial("m"), nullptr);
    EXPECT_EQ(r.NewTexture("t"), nullptr);
    EXPECT_EQ(r.NewShader("s"), nullptr);
    EXPECT_TRUE(r.BeginDrawList());
    EXPECT_TRUE(r.Setup(true));
    EXPECT_EQ(r.GetOutputWindowHandle(), 0u);
    EXPECT_EQ(r.NewOutputWindow(nullptr), nullptr);
    EXPECT_EQ(r.GetLimit(), 16384u);
    EXPECT_EQ(r.GetStringMember(), nullptr);

    // Everything that would draw is accepted and changes nothing visible.
    nVector points[3];
    r.DrawLines(1, points, nullptr, 0, 0, nullptr);
    r.DrawTriangles(1, points, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
    r.DrawSprites(3, points, nullptr, nullptr, nullptr, 1.0f, 0, 0, nullptr);
    float x = 3.0f, y = 4.0f;
    r.Write(nullptr, "text", &x, &y, nullptr, 1.0f, nullptr, 0);
    // Write leaves the pen position where it was.
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    r.EndDrawList();
    r.RenderList();
    r.ShowFrame();
    r.ClearFrame(0, 0, 0, 1, 1, nRenderer::ClearColor | nRenderer::ClearDepth);
    r.SetViewport(nRectF(5, 5, 10, 10));
    r.SetClipping(nullptr);
    r.Close();

    nRectF clip;
    r.GetClipping(clip);
    // Only null was ever passed to SetClipping, and GetClipping then fills all four edges with -1.
    EXPECT_TRUE(Same(clip, nRectF(-1.0f, -1.0f, -1.0f, -1.0f)));
}

// One action applied to a fresh renderer, paired with the size its viewport and output must then
// report.
struct SizeCase
{
    const char* name;
    std::function<void(nNullRenderer&)> act;
    uint32_t width, height;
};

TEST(NullRenderer, ViewportAndOutputFollowOpenAndResize)
{
    // A fresh renderer reports 1x1 before any Open. Open sets both the viewport and the output
    // size, and a later Resize replaces both.
    const std::vector<SizeCase> cases = {
        {"fresh", [](nNullRenderer&) {}, 1, 1},
        {"open", [](nNullRenderer& r) { EXPECT_TRUE(r.Open(640, 480, 32, false, nullptr)); }, 640, 480},
        {"open then resize",
         [](nNullRenderer& r) {
             r.Open(640, 480, 32, false, nullptr);
             EXPECT_TRUE(r.Resize(800, 600));
         },
         800, 600},
    };
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        nNullRenderer r;
        c.act(r);
        nRectF viewport;
        EXPECT_EQ(r.GetViewport(&viewport), &viewport);
        EXPECT_TRUE(Same(viewport, nRectF(0.0f, 0.0f, float(c.width), float(c.height))));
        uint32_t w = 0, h = 0;
        r.GetOutputSize(w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(RendererBase, OutputTextureDecidesTheSizeAndIsHeldOnce)
{
    nRecordingRenderer r;
    r.Open(640, 480, 32, false, nullptr);
    nSharedPtr<nRenderTexture> texture(r.NewTexture("target"));
    // Gives the texture a 128x64 size of its own, which the output size must then follow instead
    // of the 640x480 window.
    texture->Upload(nullptr, 128, 64, 0, 0, 1);
    r.SetOutputTexture(texture);
    EXPECT_EQ(texture->GetRefCount(), 2);
    r.SetOutputTexture(texture);
    // Setting the same texture again takes no second reference, so the count stays at the test's
    // one plus the renderer's one.
    EXPECT_EQ(texture->GetRefCount(), 2);
    uint32_t w = 0, h = 0;
    r.GetOutputSize(w, h);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 64u);

    // Null releases it; the last holder's release then deletes it.
    const int live = nRecordingRenderer::GetLiveDataCount();
    r.SetOutputTexture(nullptr);
    EXPECT_EQ(texture->GetRefCount(), 1);
    texture = nullptr;
    EXPECT_EQ(nRecordingRenderer::GetLiveDataCount(), live - 1);
    r.GetOutputSize(w, h);
    // With no output texture, the output size falls back to the window opened at 640x480.
    EXPECT_EQ(w, 640u);
}

TEST(RendererBase, ResetStatisticsKeepsNamesAndMarks)
{
    nNullRenderer r;
    nRendererStatistics& s = r.GetStatistics();
    s.adapter = "llvmpipe";
    s.vendor = "Mesa";
    s.queuePasses = s.lightsProcessed = s.renderablesProcessed = s.renderablesDrawn = s.listsDrawn = s.trianglesDrawn = 7;
    s.renderQueueTime = Bv::Time(1, 5);
    s.renderQueueMark = Bv::Time(9, 0);
    s.postProcessMark = Bv::Time(8, 0);
    s.lightSliceTime = s.lightTasksTime = s.postProcessTime = Bv::Time(2, 0);
    // Counters and durations return to zero. The adapter and vendor names and both mark times keep
    // their values.
    r.ResetStatistics();
    EXPECT_STREQ(s.adapter.GetText(), "llvmpipe");
    EXPECT_STREQ(s.vendor.GetText(), "Mesa");
    for (uint32_t counter : {s.queuePasses, s.lightsProcessed, s.renderablesProcessed, s.renderablesDrawn, s.listsDrawn,
                             s.trianglesDrawn})
        EXPECT_EQ(counter, 0u);
    EXPECT_EQ(s.renderQueueTime.seconds, 0);
    EXPECT_EQ(s.postProcessTime.seconds, 0);
    EXPECT_EQ(s.lightSliceTime.seconds, 0);
    EXPECT_EQ(s.renderQueueMark.seconds, 9);
    EXPECT_EQ(s.postProcessMark.seconds, 8);
}

TEST(RendererBase, QueueCollectsInOrderAndNeverDeletesItsEntries)
{
    int deaths = 0;
    CountingRenderable a(2, &deaths), b(5, &deaths);
    FakeCamera camera;
    {
        nNullRenderer r;
        r.AddToQueue(&a);
        r.AddToQueue(&b);
        nPrimitiveStack stack;
        stack.Push(new nRenderablePrimitive(99)); // cleared first
        // The result 7 is the sum of the two Submit returns, 2 + 5. The test then checks that the
        // stack holds their primitives in queue order, with the extra primitive pushed before the
        // call gone.
        EXPECT_EQ(r.CollectQueue(stack, &camera, &camera, true), 7);
        ASSERT_EQ(stack.GetCount(), 2u);
        EXPECT_EQ(stack[0]->kind, 2);
        EXPECT_EQ(stack[1]->kind, 5);
        EXPECT_TRUE(a.lastShadow);
        EXPECT_TRUE(a.lastCull);
        EXPECT_EQ(b.lastCamera, &camera);
        // Destroyed with a full queue.
    }
    // The renderer was destroyed with both items still queued, yet neither was deleted: the queue
    // does not own its entries.
    EXPECT_EQ(deaths, 0);
    nNullRenderer r;
    r.AddToQueue(&a);
    // ResetQueue empties the queue without deleting a.
    r.ResetQueue();
    EXPECT_EQ(r.GetQueue().GetCount(), 0u);
}

TEST(RendererBase, ApplyViewUsesTheViewItemOrLeavesEverythingAlone)
{
    nRecordingRenderer r;
    r.Open(320, 200, 32, false, nullptr);
    r.ClearCalls();
    r.ApplyView();
    // With no view item, only the ApplyView entry is recorded and no matrix is set.
    EXPECT_EQ(r.GetCalls(), std::vector<std::string>{"ApplyView"});

    FakeCamera camera;
    r.SetViewItem(&camera);
    EXPECT_EQ(r.GetViewRegistry(), &camera.registry);
    r.ClearCalls();
    r.ApplyView();
    // With a camera, ApplyView updates the camera's matrices once, requests a projection over the
    // 320-wide viewport and a frustum with -1 for both distances, and records the view matrix
    // before the projection.
    EXPECT_EQ(r.GetCalls(), (std::vector<std::string>{"ApplyView", "SetViewMatrix with inverse", "SetProjectionMatrix"}));
    EXPECT_EQ(camera.updates, 1);
    EXPECT_FLOAT_EQ(camera.lastViewportWidth, 320.0f);
    EXPECT_EQ(camera.frustumNear, -1.0f);
    EXPECT_EQ(camera.frustumFar, -1.0f);
    r.SetViewItem(nullptr);
    EXPECT_EQ(r.GetViewRegistry(), nullptr);
}

TEST(RendererBase, RegistryChangesReachTheRenderer)
{
    struct Listening : nNullRenderer
    {
        int OnRegistryMessage(nRegistryMessage message, nRegistry* sender, void* data) override
        {
            seen.push_back(int(message));
            if (message == nRegistryMessageKeySet && data)
                keys.push_back(static_cast<nString*>(data)->GetText());
            EXPECT_EQ(sender, &GetRegistry());
            return 0;
        }
        std::vector<int> seen;
        std::vector<std::string> keys;
    } r;
    nVariant value(true);
    r.GetRegistry().SetKey("ShadowMapping:Enable", &value);
    r.GetRegistry().SendBatchComplete();
    // SetKey and SendBatchComplete each deliver one message, in call order. Exactly one of those
    // messages carries the key name as its data.
    EXPECT_EQ(r.seen, (std::vector<int>{2, 3}));
    ASSERT_EQ(r.keys.size(), 1u);
    EXPECT_EQ(r.keys[0], "ShadowMapping:Enable");
}

TEST(RendererBase, FrameProtocolIsRecordedInOrder)
{
    nRecordingRenderer r;
    CountingRenderable item(1);
    r.ResetStatistics();
    r.AddToQueue(&item);
    r.BeginDrawList();
    r.RenderList();
    r.EndDrawList();
    r.ResetQueue();
    r.ShowFrame();
    // AddToQueue and ResetQueue leave no entry in the record. RenderList logs the queue length,
    // which is 1 here.
    EXPECT_EQ(r.GetCalls(),
              (std::vector<std::string>{"ResetStatistics", "BeginDrawList", "RenderList queue=1", "EndDrawList", "ShowFrame"}));
}

TEST(RendererBase, StatisticsOverlayWritesItsLines)
{
    nRecordingRenderer r;
    nRendererStatistics& s = r.GetStatistics();
    s.queuePasses = 2;
    s.renderablesProcessed = 10;
    s.renderablesDrawn = 4;
    s.listsDrawn = 700;
    s.trianglesDrawn = 1500;
    s.renderQueueTime = Bv::Time(0, 20000000); // 20 ms: green
    nRasterFont* fonts[2] = {nullptr, nullptr};
    float x = 0.0f, y = 0.0f;
    r.DrawStatistics(fonts, &x, &y);
    const auto& calls = r.GetCalls();
    auto has = [&](const std::string& line) { return std::find(calls.begin(), calls.end(), line) != calls.end(); };
    // The numbers follow from the counters. 4 drawn over 2 passes averages 2; 4 of 10 submitted is
    // 40%; 1500 triangles over 700 lists is about 2 per list; 1500 over 2 passes is 750, while
    // 1500 in total prints as 1.5K.
    EXPECT_TRUE(has("Write Profiler\n\n color=1,0.9,0,1 scale=1 align=0"));
    EXPECT_TRUE(has("Write Render queue: 20.00 ms\n color=0,1,0,1 scale=1 align=0"));
    EXPECT_TRUE(has("Write Renderable drawn = 4 (pass avg. = 2)\n scale=1 align=0"));
    EXPECT_TRUE(has("Write Passed culling: 40.00% (draw/submit ratio)\n scale=1 align=0"));
    EXPECT_TRUE(has("Write List drawn = 700 (avg. tri/list = 2, efficiency = 0.29)\n color=0,1,0,1 scale=1 align=0"));
    EXPECT_TRUE(has("Write Triangle drawn = 1.5K (pass avg. = 750)\n scale=1 align=0"));
    // The cursor only moves down, so y ends above 16 once the lines and the two gaps have been
    // written.
    EXPECT_GT(y, 16.0f); // two 8-unit gaps plus the lines
}

TEST(RendererBase, StatisticNumbersUseThousandsAndMillions)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{0.0f, "0"}, {999.0f, "999"}, {1500.0f, "1.5K"}, {2500000.0f, "2.5M"}};
    // Values under a thousand print as whole numbers. Larger ones print with one decimal and a K
    // or M suffix, so 1500 becomes 1.5K and 2500000 becomes 2.5M.
    for (const auto& c : cases)
        EXPECT_STREQ(FormatStatisticValue(c.value).GetText(), c.text) << c.value;
    EXPECT_STREQ(FormatStatisticCount(1500).GetText(), "1.5K");
}

} // namespace
