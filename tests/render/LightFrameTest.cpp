// Lit frames through the real OpenGL renderer on llvmpipe: one small scene
// (a floor, a cube and a sphere) under each light kind, with and without
// shadows at several filter and split settings, compared with reference
// pictures; and each deferred frame against its forward frame.

#include "EGLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../video/LightTestSupport.h"
#include "../video/TerrainTestSupport.h"
#include "FrameCompare.h"
#include "core/nVariant.h"
#include "platform/JobSystem.h"
#include "resources/PictureCodec.h"
#include "resources/nMaterial.h"
#include "video/nRenderResourceFactory.h"
#include "video/nViewCamera.h"

using namespace egltest;

namespace {

constexpr uint32_t kLightSide = 128;

// A world matrix at eye looking at target, local y up.
nMatrix4 LookAt(const nVector& eye, const nVector& target)
{
    nVector forward = target - eye;
    forward = forward * (1.0f / std::sqrt(nVector::Dot(forward, forward)));
    nVector up(0.0f, 1.0f, 0.0f);
    nVector right(up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
                  up.x * forward.y - up.y * forward.x);
    right = right * (1.0f / std::sqrt(nVector::Dot(right, right)));
    const nVector trueUp(forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
                         forward.x * right.y - forward.y * right.x);
    nMatrix4 m;
    const nVector columns[4] = {right, trueUp, forward, eye};
    for (int c = 0; c < 4; ++c)
    {
        m(0, c) = columns[c].x;
        m(1, c) = columns[c].y;
        m(2, c) = columns[c].z;
    }
    return m;
}

lighttest::TestItem Placed(const nVector& position, const nVector& scale)
{
    lighttest::TestItem item;
    item.world = nMatrix4::ComposeEuler(position, nVector(0.0f, 0.4f, 0.0f), scale);
    item.inverse = nMatrix4::InverseTransform(item.world);
    item.previous = item.world;
    return item;
}

class LitScene : public VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        if (IsSkipped())
            return;
        RegisterPictureCodecs();
        SetPictureFileSystem(&core.fileSystem);
        jobs.Start(2);
        renderer = std::make_unique<nEGLRenderer>();
        renderer->SetHiddenOutput(true);
        renderer->SetJobSystem(&jobs);
        ASSERT_TRUE(renderer->Open(kLightSide, kLightSide, 32, false, nullptr)) << log.All();
        ASSERT_TRUE(renderer->Setup(true)) << log.All();
        nRenderResourceFactory* factory = renderer->GetResourceFactory();
        for (const char* path : {"@sys/gen/plane", "@sys/gen/cube", "@sys/gen/sphere"})
        {
            shapes.emplace_back(factory->LoadGeometry(path, false, nullptr));
            ASSERT_TRUE(shapes.back().Get()) << path;
        }
        renderable.entries = {{&floor, shapes[0].Get()}, {&cube, shapes[1].Get()}, {&sphere, shapes[2].Get()}};
        camera.SetWorldMatrix(LookAt(nVector(0.0f, 3.0f, -6.0f), nVector(0.0f, 0.3f, 0.0f)));
        camera.SetZoomFactor(1.6f);
        camera.SetNearDistance(0.5f);
        camera.SetFarDistance(40.0f);
        environment.view = &camera;
        environment.ambient = nColor(0.1f, 0.1f, 0.1f, 1.0f);
        environment.background = nColor(0.0f, 0.0f, 0.0f, 1.0f);
        renderer->SetEnvironment(&environment);
    }
    void TearDown() override
    {
        if (renderer)
        {
            renderer->SetEnvironment(nullptr);
            renderer->SetViewItem(nullptr);
        }
        shapes.clear();
        renderer.reset();
        jobs.Stop();
        SetPictureFileSystem(nullptr);
        VideoTest::TearDown();
    }
    void Set(const char* key, const nVariant& value)
    {
        renderer->GetRegistry().SetKey(key, &value);
        renderer->GetRegistry().SendBatchComplete();
    }
    std::unique_ptr<nPicture> Draw(nIRenderLight& light)
    {
        environment.lights = {&light};
        renderer->AddToQueue(&renderable);
        renderer->BeginDrawList();
        renderer->RenderList();
        renderer->EndDrawList();
        renderer->ResetQueue();
        auto picture = std::make_unique<nPicture>();
        renderer->GrabDisplayToPicture(*picture);
        return picture;
    }

    varianttest::CoreContent core;
    CapturedLog log;
    Bv::Threading::JobSystem jobs;
    std::unique_ptr<nEGLRenderer> renderer;
    std::vector<nSharedPtr<nRenderGeometry>> shapes;
    lighttest::TestItem floor = Placed(nVector(0.0f, 0.0f, 0.0f), nVector(4.0f, 1.0f, 4.0f));
    lighttest::TestItem cube = Placed(nVector(-0.9f, 0.5f, 0.3f), nVector(1.0f, 1.0f, 1.0f));
    lighttest::TestItem sphere = Placed(nVector(1.0f, 0.6f, -0.2f), nVector(0.6f, 0.6f, 0.6f));
    lighttest::TestRenderable renderable;
    lighttest::LightEnvironment environment;
    nViewCamera camera;
};

struct LightSetup
{
    nLightType type;
    nVector position;
};

std::unique_ptr<lighttest::TestLight> MakeLight(nLightType type, int32_t shadow)
{
    auto light = std::make_unique<lighttest::TestLight>(type, nVector(0.0f, 0.0f, 0.0f), shadow);
    light->parameters.diffuse = nColor(1.0f, 0.9f, 0.8f, 1.0f);
    light->parameters.nearDistance = 0.5f;
    light->parameters.volumeRange = 30.0f;
    light->parameters.shadowRange = 20.0f;
    light->parameters.shadowDistribution = 0.5f;
    light->parameters.shadowBias = 0.002f;
    light->parameters.coneAngle = 0.45f;
    light->parameters.edgeAngle = 0.15f;
    if (type == nLightType::Point)
    {
        // The box (2.1 x the range a side) holds the camera and the whole
        // floor, and its far side stays inside the camera's far plane.
        light->parameters.volumeRange = 12.0f;
        light->Place(nMatrix4::FromPosition(nVector(0.3f, 2.2f, -1.2f)));
    }
    else if (type == nLightType::Spot)
        light->Place(LookAt(nVector(-1.5f, 4.0f, -2.5f), nVector(0.0f, 0.0f, 0.0f)));
    else
        light->Place(LookAt(nVector(-3.0f, 6.0f, -2.0f), nVector(0.0f, 0.0f, 0.0f)));
    return light;
}

struct FrameCase
{
    const char* name;
    nLightType type;
    int32_t shadow;
    int quality;
    int splits;
};

class LitFrames : public LitScene, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(LitFrames, MatchTheirReference)
{
    const FrameCase& c = GetParam();
    Set("ShadowMapping:PCF:Quality", nVariant(c.quality));
    Set("ShadowMapping:PSSM:Split", nVariant(c.splits));
    auto light = MakeLight(c.type, c.shadow);
    auto frame = Draw(*light);
    EXPECT_EQ(CompareWithReference(*frame, std::string("light_") + c.name), "") << log.All();
}

INSTANTIATE_TEST_SUITE_P(Forward, LitFrames,
                         ::testing::Values(FrameCase{"point", nLightType::Point, 0, 1, 3},
                                           FrameCase{"spot", nLightType::Spot, 0, 1, 3},
                                           FrameCase{"parallel", nLightType::Parallel, 0, 1, 3},
                                           FrameCase{"spot_pcf0", nLightType::Spot, 2, 0, 3},
                                           FrameCase{"spot_pcf1", nLightType::Spot, 2, 1, 3},
                                           FrameCase{"spot_pcf2", nLightType::Spot, 2, 2, 3},
                                           FrameCase{"spot_pcf3", nLightType::Spot, 2, 3, 3},
                                           FrameCase{"point_shadow", nLightType::Point, 2, 1, 3},
                                           FrameCase{"parallel_pssm2", nLightType::Parallel, 2, 1, 2},
                                           FrameCase{"parallel_pssm4", nLightType::Parallel, 2, 1, 4}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// A synthetic terrain drawn through the page cache: four nodes of a 128 x
// 128 grid, textured so that the page matrix and the texture coordinates
// show (the pattern runs once over the whole terrain, across the nodes'
// seams), lit by a parallel light over gentle waves.
class TerrainFrame : public LitScene
{
protected:
    class Terrain : public nRenderable
    {
    public:
        void GetBounds(nMinMax& out) override { out = nMinMax(); }
        int Submit(nIViewItem*, nIViewItem*, nPrimitiveStack& stack, bool, bool) override
        {
            for (auto& node : nodes)
                stack.Push(new nRenderablePrimitive(item, node.get()));
            return int(nodes.size());
        }
        nIRenderItem* item = nullptr;
        std::vector<std::unique_ptr<terraintest::TestNode>> nodes;
    };
};

TEST_F(TerrainFrame, PagesMapTheGridAndItsTextureAcrossNodes)
{
    terraintest::TestGrid grid(128, 128, 0.05f);
    for (int32_t z = 0; z <= 128; ++z)
        for (int32_t x = 0; x <= 128; ++x)
        {
            const size_t i = size_t(z) * 129 + size_t(x);
            grid.heights[i] = 0.15f * std::sin(float(x) * 0.15f) * std::cos(float(z) * 0.1f);
            grid.normals[i * 3 + 1] = 127;
        }
    nMaterial source;
    source.name = "terrain";
    source.renderFlags = nRenderFlagUnlit;
    source.NewTextureStage(nTextureChannelDiffuse, "@core/builtin/maps/missing_texture.png", nUVSourceUVMap, 0);
    nSharedPtr<nRenderMaterial> material(renderer->NewMaterial("terrain"));
    ASSERT_TRUE(material->Load(renderer->GetResourceFactory(), source)) << log.All();
    Terrain terrain;
    lighttest::TestItem ground;
    terrain.item = &ground;
    for (int32_t node = 0; node < 4; ++node)
    {
        terrain.nodes.push_back(std::make_unique<terraintest::TestNode>(&grid, (node % 2) * 64, (node / 2) * 64, 1));
        terrain.nodes.back()->material = material.Get();
    }
    renderable.entries.clear();
    environment.ambient = nColor(1.0f, 1.0f, 1.0f, 1.0f);
    environment.lights.clear();
    renderer->AddToQueue(&terrain);
    renderer->BeginDrawList();
    renderer->RenderList();
    renderer->EndDrawList();
    renderer->ResetQueue();
    nPicture frame;
    renderer->GrabDisplayToPicture(frame);
    EXPECT_EQ(renderer->GetBatchStatistics().terrainPageUploads, 4u);
    EXPECT_EQ(CompareWithReference(frame, "terrain_pages"), "") << log.All();
}

// Pixels whose channels differ by more than tolerance, as a share of all.
double ShareOver(const nPicture& a, const nPicture& b, int tolerance)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return 1.0;
    const size_t pixels = size_t(a.GetWidth()) * a.GetHeight();
    size_t over = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a.GetBuffer()[i * 4 + c]) - int(b.GetBuffer()[i * 4 + c])) > tolerance)
            {
                ++over;
                break;
            }
    return double(over) / double(pixels);
}

// Where the two techniques light the same opaque surfaces the same way (no
// sky, fog, antialiasing or projection map, a volume covering the light's
// reach, a black background) their frames agree within 8 levels a channel
// on all but 1 % of the pixels.
TEST_P(LitFrames, DeferredEqualsForward)
{
    const FrameCase& c = GetParam();
    Set("ShadowMapping:PCF:Quality", nVariant(c.quality));
    Set("ShadowMapping:PSSM:Split", nVariant(c.splits));
    auto light = MakeLight(c.type, c.shadow);
    auto forward = Draw(*light);
    nVariant deferred;
    deferred.SetString("Deferred");
    Set("Technique", deferred);
    ASSERT_EQ(renderer->GetTechnique(), uint32_t(TechniqueDeferred));
    auto frame = Draw(*light);
    EXPECT_LE(ShareOver(*frame, *forward, 8), 0.01) << c.name;
    // Not everything is black: the comparison sees lit pixels.
    nPicture dark;
    ASSERT_TRUE(dark.Alloc(kLightSide, kLightSide, nPictureFormat::RGBA8));
    std::fill(dark.GetBuffer(), dark.GetBuffer() + kLightSide * kLightSide * 4, uint8_t(0));
    EXPECT_GT(ShareOver(*forward, dark, 8), 0.3);
}

// Deferred fog grows with G-buffer 0's depth between the fog's distances;
// a fog whose far distance is not beyond its near one leaves the frame as
// it was.
TEST_F(LitScene, DeferredFogFollowsDepthAndNeedsARange)
{
    nVariant deferred;
    deferred.SetString("Deferred");
    Set("Technique", deferred);
    auto light = MakeLight(nLightType::Parallel, 0);
    auto clear = Draw(*light);
    environment.fogColor = nColor(1.0f, 0.0f, 0.0f, 1.0f);
    environment.fogNear = 10.0f;
    environment.fogFar = 5.0f;
    auto inverted = Draw(*light);
    EXPECT_LE(ShareOver(*inverted, *clear, 2), 0.0);
    environment.fogNear = 2.0f;
    environment.fogFar = 12.0f;
    auto foggy = Draw(*light);
    EXPECT_GT(ShareOver(*foggy, *clear, 8), 0.3);
    // Farther surfaces (higher up the frame) are redder than nearer ones.
    const uint8_t* pixels = foggy->GetBuffer();
    const auto red = [&](uint32_t x, uint32_t y) { return int(pixels[(y * kLightSide + x) * 4]); };
    EXPECT_NE(red(64, 60), red(64, 120));
}

} // namespace
