// Whole frames on the recording back end: BeginDrawList, RenderList and
// EndDrawList with and without an environment, a sky, frame-buffer users,
// and a view item deleted between frames.

#include "core/nVariant.h"
#include "resources/ProceduralGeometry.h"
#include "resources/nGeometry.h"

#include "GPUTestSupport.h"

namespace {

using namespace gputest;

using Lines = std::vector<std::string>;

// Fixture for whole frames, built on the GPU fixture's renderer; each test sets up a scene and
// then runs Frame.
class FrameTest : public GPUFixture
{
protected:
    // Each call runs one frame from start to finish; ResetQueue at the end keeps the next Frame
    // from queueing the renderable a second time.
    void Frame()
    {
        renderer.AddToQueue(&renderable);
        renderer.BeginDrawList();
        renderer.RenderList();
        renderer.EndDrawList();
        renderer.ResetQueue();
    }

    // The renderable that Frame queues; its entries pair items with geometries and are set by each
    // test.
    TestRenderable renderable;
};

// The calls between two markers (exclusive), or everything after from.
Lines Between(const Lines& calls, const std::string& from, const std::string& to)
{
    // With no from marker, the result is empty.
    auto start = std::find(calls.begin(), calls.end(), from);
    if (start == calls.end())
        return {};
    // The search starts after from, so a to equal to from finds the next occurrence; with no to,
    // the slice runs to the end of the calls.
    auto end = std::find(start + 1, calls.end(), to);
    return Lines(start + 1, end);
}

// Adds one opaque item and a view placed in the environment, so a frame with the environment set
// has something to draw and a view to draw it from.
class FrameWithScene : public FrameTest
{
protected:
    FrameWithScene()
    {
        // The fixture's renderer makes the material and the geometry; the tests draw this geometry
        // as the opaque bucket.
        opaque = Material("opaque");
        geometry = Geometry({opaque});
        renderable.entries = {{&item, geometry}};
        // The view is stored only in the environment; the tests check that the frame takes it from
        // there.
        environment.view = &view;
    }
    nGPUMaterial* opaque = nullptr;
    nGPUGeometry* geometry = nullptr;
    TestItem item;
    TestEnvironment environment;
    TestView view;
};

// With an environment and no sky, the frame binds the compose target and clears it to the
// environment's background before RenderList.
TEST_F(FrameWithScene, BeginClearsToTheBackgroundWithoutSky)
{
    renderer.SetEnvironment(&environment);
    Frame();
    const std::string target = nRecordingGPURenderer::Label(renderer.GetComposeTarget());
    EXPECT_EQ(Between(renderer.GetCalls(), "Marker BeginDrawList", "Marker RenderList"),
              (Lines{"BindRenderTarget " + target, "ClearFrame 0.25 0.5 0.75 1 1 3"}));
    // The renderer has taken the view from the environment during the frame.
    EXPECT_EQ(renderer.GetViewItem(), &view);
    // The environment's user render step ran once.
    EXPECT_EQ(environment.userRenders, 1);
    EXPECT_EQ(renderer.GetStatistics().renderablesProcessed, 1u);
    EXPECT_EQ(renderer.GetStatistics().renderablesDrawn, 1u);
    EXPECT_EQ(renderer.GetStatistics().listsDrawn, 1u);
    EXPECT_EQ(renderer.GetStatistics().trianglesDrawn, 1u);
    // The opaque and the blended bucket each made one pass, the empty
    // frame-buffer bucket none.
    EXPECT_EQ(renderer.Filter({"BeginMarker nGPURenderer::RenderListForward"}).size(), 2u);
    EXPECT_TRUE(renderer.Filter({"GrabDisplayToTexture"}).empty());
}

// Without an environment, the frame only binds the compose target: there is no clear, and the
// sky's depth-func line is absent.
TEST_F(FrameWithScene, WithoutEnvironmentNothingIsClearedAndNoSkyIsDrawn)
{
    renderer.SetViewItem(&view);
    Frame();
    EXPECT_EQ(Between(renderer.GetCalls(), "Marker BeginDrawList", "Marker RenderList"),
              (Lines{"BindRenderTarget " + nRecordingGPURenderer::Label(renderer.GetComposeTarget())}));
    EXPECT_TRUE(renderer.Filter({"SetDepthFunc 2"}).empty());
    EXPECT_EQ(renderer.GetStatistics().listsDrawn, 1u);
}

// One sky setup: whether a sky shader is set, how many layers are set (see the field comment), and
// whether the sky must be drawn.
struct SkyCase
{
    const char* name;
    bool shader;
    int layers; // 0 none, 1 layer 0 only, 2 both
    // The expected outcome: drawn only with a shader, or with both layers present.
    bool drawn;
};

TEST_F(FrameWithScene, SkyIsDrawnAfterTheOpaqueBucketWhenAShaderOrBothLayersExist)
{
    // One layer alone draws no sky; a shader draws one with or without layers.
    const SkyCase cases[] = {
        {"nothing", false, 0, false},
        {"one layer", false, 1, false},
        {"both layers", false, 2, true},
        {"shader", true, 0, true},
        {"shader and layers", true, 2, true},
    };
    nGPUShader* sky = renderer.GetCoreShader(CoreSkybox);
    ASSERT_NE(sky, nullptr);
    // The test holds its own reference to each layer across all cases, because each case releases
    // the layers the environment held.
    nRenderTexture* layers[2] = {renderer.NewTexture("layer0"), renderer.NewTexture("layer1")};
    for (nRenderTexture* layer : layers)
        layer->AddRef();
    renderer.SetEnvironment(&environment);
    for (const SkyCase& c : cases)
    {
        renderer.ClearCalls();
        environment.skyShader = c.shader ? sky : nullptr;
        for (int i = 0; i < 2; ++i)
        {
            // The layer set by the previous case is released before it is replaced.
            nSharedObject::Release(environment.layers[i]);
            environment.layers[i] = i < c.layers ? layers[i] : nullptr;
            // Each layer stored in the environment gets a reference, which the next case's Release
            // drops again.
            if (environment.layers[i])
                environment.layers[i]->AddRef();
        }
        Frame();
        const Lines clear = renderer.Filter({"ClearFrame"});
        // A drawn sky changes the frame's one clear, so the background colour clear appears only
        // when no sky is drawn.
        EXPECT_EQ(clear, (Lines{c.drawn ? "ClearFrame 0 0 0 1 1 2" : "ClearFrame 0.25 0.5 0.75 1 1 3"})) << c.name;
        const Lines& calls = renderer.GetCalls();
        auto skyBind = std::find(calls.begin(), calls.end(), "BindShader @core/shaders/gpu/skybox.nsa null");
        EXPECT_EQ(skyBind != calls.end(), c.drawn) << c.name;
        if (!c.drawn)
            continue;
        // Behind the opaque bucket: after its pass ended, before the blended one.
        const std::string forward = "BeginMarker nGPURenderer::RenderListForward";
        auto opaque = std::find(calls.begin(), calls.end(), forward);
        // The second forward marker belongs to the blended bucket; it is searched for only after
        // the first.
        auto blended = opaque == calls.end() ? calls.end() : std::find(opaque + 1, calls.end(), forward);
        EXPECT_LT(opaque - calls.begin(), skyBind - calls.begin()) << c.name;
        EXPECT_LT(skyBind - calls.begin(), blended - calls.begin()) << c.name;
        EXPECT_NE(blended, calls.end()) << c.name;
        // Where the depth kept its clear, set as the record is replayed.
        EXPECT_EQ(*(skyBind - 1), "SetDepthFunc 2") << c.name;
        const Lines textures = renderer.Filter({"Texture u_layer"});
        // Layer textures are bound only with both layers; a shader alone draws the sky without
        // them.
        if (c.layers == 2)
            EXPECT_EQ(textures, (Lines{"Texture u_layer0 layer0 0", "Texture u_layer1 layer1 1"})) << c.name;
        else
            EXPECT_TRUE(textures.empty()) << c.name;
    }
    // The test's own references are dropped; the last case leaves both layers held by the
    // environment.
    for (nRenderTexture* layer : layers)
        layer->Release();
}

TEST_F(FrameWithScene, SkyWithoutSecondLayerInputDrawsLayerZeroAlone)
{
    // The reloaded core shaders lack the u_layer1 input; recording is off during the reload, so
    // loading adds no calls to the trace.
    renderer.droppedInputs = {"u_layer1"};
    renderer.recording = false;
    ASSERT_TRUE(renderer.LoadCoreShaders(true));
    renderer.recording = true;
    // Both layers are set and no sky shader, which is enough for the sky to be drawn, as in the
    // both-layers case above.
    nRenderTexture* layers[2] = {renderer.NewTexture("layer0"), renderer.NewTexture("layer1")};
    for (int i = 0; i < 2; ++i)
    {
        environment.layers[i] = layers[i];
        layers[i]->AddRef();
    }
    renderer.SetEnvironment(&environment);
    Frame();
    // Only layer 0 is bound, since the shader has no input for layer 1.
    EXPECT_EQ(renderer.Filter({"Texture u_layer"}), (Lines{"Texture u_layer0 layer0 0"}));
}

// An item whose material uses the frame buffer makes the frame copy the display before drawing
// that item.
TEST_F(FrameWithScene, FrameBufferUsersDrawAfterACopyOfTheFrame)
{
    nGPUMaterial* refracting = Material("glass", nBlendOpAlpha, nRenderFlagUseFramebuffer);
    nGPUGeometry* glass = Geometry({refracting});
    TestItem pane(2.0f);
    renderable.entries.push_back({&pane, glass});
    renderer.SetEnvironment(&environment);
    Frame();
    const Lines& calls = renderer.GetCalls();
    // The copy goes into the texture t_compose1, and the forward pass of the frame-buffer bucket
    // follows it directly.
    auto grab = std::find(calls.begin(), calls.end(), "GrabDisplayToTexture t_compose1");
    ASSERT_NE(grab, calls.end());
    EXPECT_EQ(*(grab + 1), "BeginMarker nGPURenderer::RenderListForward");
    EXPECT_NE(std::find(grab, calls.end(), "Draw " + ListLabel(glass) + " 3"), calls.end());
    // Three forward passes: opaque, blended and frame buffer.
    EXPECT_EQ(renderer.Filter({"BeginMarker nGPURenderer::RenderListForward"}).size(), 3u);
}

TEST_F(FrameWithScene, AntialiasedFrameCopiesItsTargetIntoTheComposition)
{
    renderer.recording = false;
    // The variant is a function-local static, so the pointer given to SetKey stays valid after the
    // lambda returns; recording is off so the settings change adds no calls.
    renderer.GetRegistry().SetKey("Antialiasing:Enable", [] {
        static nVariant on;
        on.SetBool(true);
        return &on;
    }());
    // Sending the batch applies the key, after which antialiasing is expected to be active.
    renderer.GetRegistry().SendBatchComplete();
    renderer.recording = true;
    ASSERT_TRUE(renderer.IsAntialiasingActive());
    renderer.SetEnvironment(&environment);
    Frame();
    const std::string aa = nRecordingGPURenderer::Label(renderer.GetAntialiasingTarget());
    const std::string compose = nRecordingGPURenderer::Label(renderer.GetComposeTarget());
    // One blit copies the antialiasing target into the compose target, both 640x480, with colour
    // and depth.
    EXPECT_EQ(renderer.Filter({"Blit"}), (Lines{"Blit " + aa + " " + compose + " 640x480 640x480 color=1 depth=1"}));
    // The frame binds the antialiasing target, not the compose target, before clearing to the
    // background.
    EXPECT_EQ(Between(renderer.GetCalls(), "Marker BeginDrawList", "ClearFrame 0.25 0.5 0.75 1 1 3"),
              (Lines{"BindRenderTarget " + aa}));
}

// The deferred technique is chosen through the registry; a fog far distance of 100 makes the frame
// add a fog pass.
TEST_F(FrameWithScene, DeferredFogIsOneBlendedScreenPass)
{
    renderer.recording = false;
    nVariant deferred;
    deferred.SetString("Deferred");
    renderer.GetRegistry().SetKey("Technique", &deferred);
    renderer.GetRegistry().SendBatchComplete();
    renderer.recording = true;
    ASSERT_EQ(renderer.GetTechnique(), uint32_t(TechniqueDeferred));
    ASSERT_NE(renderer.GetCoreShader(CoreDeferredFog), nullptr);
    environment.fogFar = 100.0f;
    renderer.SetEnvironment(&environment);
    Frame();
    const Lines& calls = renderer.GetCalls();
    auto on = std::find(calls.begin(), calls.end(), "EnableBlend 1");
    ASSERT_NE(on, calls.end());
    // The fog pass lies between blending being turned on and turned off again.
    auto off = std::find(on, calls.end(), "EnableBlend 0");
    ASSERT_NE(off, calls.end());
    const std::string fog = "BindShader " + nRecordingGPURenderer::Label(renderer.GetCoreShader(CoreDeferredFog));
    EXPECT_GE(std::count_if(on, off, [&](const std::string& line) { return line.rfind(fog, 0) == 0; }), 1);
    // It finds the G-buffer texel under each pixel through the output size.
    EXPECT_EQ(std::count(on, off, "Uniform u_screen 0.0015625 0.00208333 0 0"), 1);
    // The whole fog pass is one DrawPrimitives call.
    EXPECT_EQ(std::count_if(on, off, [](const std::string& line) { return line.rfind("DrawPrimitives", 0) == 0; }),
              1);
}

TEST_F(FrameTest, AGeometrySetUpFromItsFileFormIsDrawn)
{
    nGeometry cube;
    // The cube comes from generated geometry; its setup runs with recording off, so only the
    // frame's calls are traced.
    ASSERT_TRUE(GenerateSystemGeometry(cube, "@sys/gen/cube"));
    cube.name = "cube";
    auto* geometry = static_cast<nGPUGeometry*>(renderer.NewGeometry("cube"));
    geometry->AddRef();
    geometries.push_back(geometry);
    renderer.recording = false;
    ASSERT_TRUE(geometry->Setup(renderer.GetResourceFactory(), cube));
    renderer.recording = true;
    EXPECT_TRUE(log.Has("[H] Setup geometry 'cube'.\n"));
    // The cube has one material, so it sets up one display list.
    ASSERT_EQ(geometry->GetDisplayListCount(), 1u);
    nGPUDisplayList* list = geometry->GetDisplayList(0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(geometry->materials.GetCount(), 1u);
    EXPECT_EQ(list->GetMaterial(), geometry->materials[0]);
    // 36 indices make 12 triangles, which the statistics check below.
    EXPECT_EQ(list->GetIndexCount(), 36u);
    // The single list spans the geometry's full width along x.
    EXPECT_EQ(geometry->boundsMax.x - geometry->boundsMin.x, list->boundsMax.x - list->boundsMin.x);

    TestItem item;
    TestView view;
    renderable.entries = {{&item, geometry}};
    renderer.SetViewItem(&view);
    Frame();
    EXPECT_EQ(renderer.Filter({"Draw list"}),
              (Lines{"Draw " + static_cast<nRecordingGPUDisplayList*>(list)->label + " 36"}));
    EXPECT_EQ(renderer.GetStatistics().trianglesDrawn, 12u);
}

TEST_F(FrameTest, ViewItemDeletedBetweenFramesIsForgotten)
{
    // The view is heap-owned so that it can be deleted while the renderer still holds it.
    auto view = std::make_unique<TestView>();
    renderer.SetViewItem(view.get());
    renderer.ApplyView();
    // Deleting the view clears both the renderer's view item and its view registry.
    view.reset();
    EXPECT_EQ(renderer.GetViewItem(), nullptr);
    EXPECT_EQ(renderer.GetViewRegistry(), nullptr);
    // The next queue run (as a script's "RendererRenderQueue") reads nothing of it.
    Frame();
    // With no view left, the frame runs no queue passes.
    EXPECT_EQ(renderer.GetStatistics().queuePasses, 0u);
}

TEST_F(FrameTest, ViewItemOutlivingItsRendererDoesNotReachBack)
{
    TestView view;
    {
        // A second renderer holds the same view and is destroyed first, at the end of this block.
        nRecordingGPURenderer other;
        other.SetViewItem(&view);
        renderer.SetViewItem(&view);
    }
    // Deleting the view now warns only the renderer still alive.
    EXPECT_EQ(renderer.GetViewItem(), &view);
}

} // namespace
