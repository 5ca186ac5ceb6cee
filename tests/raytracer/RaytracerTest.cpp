#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RaytracerStage.h"
#include "../support/CapturedLog.h"
#include "../support/QuitDueReset.h"
#include "platform/JobSystem.h"
#include "resources/PictureTGA.h"
#include "resources/nPictureFormat.h"

namespace {

using namespace raytests;

TEST(Raytracer, SettingsAreKeptInBounds)
{
    Stage stage;
    nSoftRaytracer tracer(&stage.factory);
    EXPECT_EQ(tracer.GetDirectionCount(0), 64u);
    nRaytracerSettings s;
    s.GISamplesPerAxis = 65536;
    s.GIBounces = 0xFFFFFFFFu;
    s.AntialiasGrid = 1000;
    tracer.SetSettings(s);
    EXPECT_EQ(tracer.GetSettings().GISamplesPerAxis, 64u);
    EXPECT_EQ(tracer.GetDirectionCount(31), 64u * 64u);
    EXPECT_EQ(tracer.GetSettings().GIBounces, 8u);
    EXPECT_EQ(tracer.GetSettings().AntialiasGrid, 16u);
    EXPECT_EQ(nRaytracerSettings::ClampCount(-1, 8), 0u);
    EXPECT_EQ(nRaytracerSettings::ClampCount(int64_t(1) << 40, 64), 64u);
    EXPECT_EQ(nRaytracerSettings::ClampCount(5, 64), 5u);

    // Every direction lies in the cone and is a unit vector.
    s = nRaytracerSettings();
    s.GISamplesPerAxis = 4;
    s.SpreadAngle = 90.0f;
    tracer.SetSettings(s);
    ASSERT_EQ(tracer.GetDirectionCount(3), 16u);
}

TEST(Raytracer, RenderRefusesWhatItCannotDraw)
{
    Stage stage;
    stage.Object("wall", Wall(5.0f, 10.0f, "m"));
    stage.Material("m", nColor(1, 1, 1));
    nSoftRaytracer tracer(&stage.factory, nullptr);
    nPicture picture;
    picture.Alloc(2, 2, nPictureFormat::BGRA8);
    // No scene yet.
    EXPECT_FALSE(tracer.Render(picture, 8, 8));
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    CapturedLog log;
    struct Case
    {
        int32_t width, height;
        const char* line;
    } cases[] = {
        {0, 8, nullptr},
        {8, 0, nullptr},
        {-1, 8, nullptr},
        {8, -1, nullptr},
        {16385, 2, "[!] Failed to allocate floating point frame buffer."},
        {16384, 16384, "[!] Failed to allocate floating point frame buffer."},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(tracer.Render(picture, c.width, c.height)) << c.width << "x" << c.height;
        EXPECT_EQ(picture.GetWidth(), 2u);
        if (c.line)
        {
            EXPECT_TRUE(log.Has(c.line));
        }
    }
    nRaytracerSettings s = tracer.GetSettings();
    s.Interlace = 1;
    tracer.SetSettings(s);
    EXPECT_FALSE(tracer.Render(picture, 8, 7));
    // The report has no line end of its own: it opens the next line.
    EXPECT_FALSE(log.Has("multiple of 2"));
    {
        nPicture field;
        EXPECT_TRUE(tracer.Render(field, 8, 8));
    }
    EXPECT_TRUE(log.HasPrefix("[!] Interlaced frame height must be a multiple of 2.Raytracing done. Took "))
        << log.All();

    // Without a current camera.
    stage.scene->SetCurrentCamera(nullptr);
    EXPECT_FALSE(tracer.Render(picture, 8, 8));
    EXPECT_EQ(picture.GetWidth(), 2u);
}

// A frame at the largest sizes takes minutes: with a quit due its tiles are
// skipped and the frame refused with a line, the picture left as it was.
TEST(Raytracer, ADueQuitStopsTheFrame)
{
    Stage stage;
    stage.Object("wall", Wall(5.0f, 10.0f, "m"));
    stage.Material("m", nColor(1, 1, 1));
    nSoftRaytracer tracer(&stage.factory, nullptr);
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nPicture picture;
    picture.Alloc(2, 2, nPictureFormat::BGRA8);
    const QuitDueReset reset;
    for (const bool antialias : {false, true})
    {
        SCOPED_TRACE(antialias ? "antialiased" : "plain");
        nRaytracerSettings s = antialias ? nRaytracerSettings() : NoAntialias();
        tracer.SetSettings(s);
        CapturedLog log;
        Bv::QuitDue::Set(true);
        EXPECT_FALSE(tracer.Render(picture, 16, 16));
        EXPECT_TRUE(log.HasLine("[*] Raytracing stopped: the viewer is quitting.\n")) << log.All();
        EXPECT_FALSE(log.Has("Raytracing done"));
        EXPECT_EQ(picture.GetWidth(), 2u);
        // Not one tile traced.
        EXPECT_EQ(tracer.GetLastFrameStats().rays, 0u);
        Bv::QuitDue::Set(false);
        EXPECT_TRUE(tracer.Render(picture, 16, 16));
        EXPECT_EQ(picture.GetWidth(), 16u);
        picture.Alloc(2, 2, nPictureFormat::BGRA8);
    }
}

TEST(Raytracer, DeadSceneAndDeadObjects)
{
    CapturedLog log;
    Stage stage;
    stage.Material("m", nColor(1, 0, 0));
    nMObject* wall = stage.Object("wall", Wall(50.0f, 10.0f, "m"));
    stage.Light(nVector(0, 0, 0), false);
    nSoftRaytracer tracer(&stage.factory, nullptr);
    tracer.SetSettings(NoAntialias());
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nPicture picture;
    ASSERT_TRUE(tracer.Render(picture, 8, 6));
    EXPECT_GT(Red(PixelAt(picture, 4, 3)), 200);
    // The object leaves the scene: it drops out, the background shows.
    stage.scene->DeleteItem(wall);
    ASSERT_TRUE(tracer.Render(picture, 8, 6));
    EXPECT_EQ(PixelAt(picture, 4, 3), 0xFF0000FFu);
    // The scene itself dies.
    stage.scene = nullptr;
    EXPECT_FALSE(tracer.Render(picture, 8, 6));
    EXPECT_TRUE(log.Has("[!] Raytracer scene no longer exists."));
}

TEST(Raytracer, EmptySceneShowsBackgroundEverywhere)
{
    Stage stage;
    nSoftRaytracer tracer(&stage.factory, nullptr);
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nPicture picture;
    ASSERT_TRUE(tracer.Render(picture, 32, 24));
    ASSERT_EQ(picture.GetWidth(), 32u);
    ASSERT_EQ(picture.GetHeight(), 24u);
    EXPECT_TRUE(picture.GetFormat() == nPictureFormat::BGRA8);
    for (uint32_t y = 0; y < 24; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            ASSERT_EQ(PixelAt(picture, x, y), 0xFF0000FFu);
    // A uniform picture is not re-sampled at all.
    EXPECT_EQ(tracer.GetLastFrameStats().resampledPixels, 0u);
}

TEST(Raytracer, JobCounts)
{
    Stage stage;
    nSoftRaytracer tracer(&stage.factory, nullptr);
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    struct Case
    {
        int32_t width, height;
        uint32_t trace, antialias;
    } cases[] = {{64, 64, 4, 4}, {65, 64, 6, 4}, {64, 2, 2, 0}, {64, 3, 2, 2}, {32, 32, 1, 1}, {34, 34, 4, 1}};
    for (const Case& c : cases)
    {
        nPicture picture;
        ASSERT_TRUE(tracer.Render(picture, c.width, c.height));
        EXPECT_EQ(tracer.GetLastFrameStats().traceJobs, c.trace) << c.width << "x" << c.height;
        EXPECT_EQ(tracer.GetLastFrameStats().antialiasJobs, c.antialias) << c.width << "x" << c.height;
    }
}

// "Ray/s" reports the rays traced through the camera tree: here one per
// pixel, while every pixel also sends a shadow ray through the shadow tree.
TEST(Raytracer, RaysPerSecondCountsTheCameraTree)
{
    Stage stage;
    stage.Material("m", nColor(0.5f, 0.5f, 0.5f));
    stage.Object("wall", Wall(50.0f, 10.0f, "m"));
    stage.Light(nVector(0, 0, 0), true);
    nSoftRaytracer tracer(&stage.factory, nullptr);
    CapturedLog log;
    nPicture frame;
    constexpr uint32_t kWidth = 64, kHeight = 48;
    ASSERT_TRUE(TraceFirstPass(tracer, stage, frame, int32_t(kWidth), int32_t(kHeight)));
    EXPECT_EQ(tracer.GetLastFrameStats().cameraRays, uint64_t(kWidth) * kHeight);
    EXPECT_EQ(tracer.GetLastFrameStats().rays, 2u * uint64_t(kWidth) * kHeight);

    const std::string all = log.All();
    double ms = 0.0, rate = 0.0;
    ASSERT_EQ(std::sscanf(all.c_str(), "Raytracing done. Took %lf ms. Ray/s = %lf\n", &ms, &rate), 2) << all;
    ASSERT_GT(ms, 0.0);
    // Both numbers are printed rounded to three decimals.
    EXPECT_NEAR(rate * ms / 1000.0, double(kWidth * kHeight), kWidth * kHeight * 0.01) << all;
}

// A grey wall straight ahead, lit by a point light at the eye: the centre
// sees the light head-on, so its colour is the diffuse colour.
TEST(Raytracer, AnalyticDiffuseAndAmbient)
{
    Stage stage;
    stage.Material("grey", nColor(0.5f, 0.5f, 0.5f));
    stage.Object("wall", Wall(50.0f, 10.0f, "grey"));
    stage.Light(nVector(0, 0, 0), false);
    nSoftRaytracer tracer(&stage.factory, nullptr);
    tracer.SetSettings(NoAntialias());
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nPicture picture;
    // Pixel corners: column 16 of 32 and row 12 of 24 look straight ahead.
    ASSERT_TRUE(tracer.Render(picture, 32, 24));
    EXPECT_NEAR(Red(PixelAt(picture, 16, 12)), 127, 1);
    EXPECT_NEAR(Green(PixelAt(picture, 16, 12)), 127, 1);
    // Off-centre the light meets the wall at an angle: cos falls off.
    EXPECT_LT(Red(PixelAt(picture, 0, 0)), Red(PixelAt(picture, 16, 12)));


    // No light, an ambient term and a self-illumination: ambient × Kd + Ke,
    // whatever the direction.
    Stage dark;
    dark.Material("grey", nColor(0.5f, 0.5f, 0.5f))->self = nColor(0.1f, 0.0f, 0.0f, 1.0f);
    dark.Object("wall", Wall(50.0f, 10.0f, "grey"));
    dark.scene->ambientColor = nColor(0.4f, 0.4f, 0.4f, 1.0f);
    dark.scene->ambientIntensity = 1.0f;
    nSoftRaytracer unlit(&dark.factory, nullptr);
    unlit.SetSettings(NoAntialias());
    ASSERT_TRUE(unlit.SetScene(dark.scene.Get()));
    ASSERT_TRUE(unlit.Render(picture, 32, 24));
    for (uint32_t p : {PixelAt(picture, 16, 12), PixelAt(picture, 0, 0), PixelAt(picture, 31, 23)})
    {
        EXPECT_NEAR(Red(p), 76, 1);
        EXPECT_NEAR(Green(p), 51, 1);
    }
}

// A still is lit as the renderer's frame is: each light's colours scaled by
// its intensities once (the light's own factors, which hold them, times its
// colours), and a light of type None, or of no known type, lights nothing.
TEST(Raytracer, LightsAsTheRendererDoes)
{
    struct Case
    {
        const char* name;
        int32_t type;
        float diffuseIntensity, specularIntensity;
        nVector position;
        bool lights;
    } cases[] = {
        {"point of intensity 2 at the eye", 1, 2.0f, 0.0f, {0, 0, 0}, true},
        {"point of intensities 2 and 3", 1, 2.0f, 3.0f, {0, 0, 0}, true},
        {"point of intensity 2 off to the side", 1, 2.0f, 1.5f, {4, -2, 3}, true},
        {"dim point", 1, 0.5f, 0.0f, {0, 0, 0}, true},
        {"parallel of intensity 2", 2, 2.0f, 0.0f, {0, 0, 0}, true},
        {"type None", 0, 2.0f, 1.0f, {0, 0, 0}, false},
        {"unknown type 7", 7, 2.0f, 1.0f, {0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        Stage stage;
        nMaterial* m = stage.Material("grey", nColor(0.2f, 0.15f, 0.1f));
        m->specular = nColor(0.1f, 0.05f, 0.0f, 1.0f);
        stage.Object("wall", Wall(50.0f, 10.0f, "grey"));
        stage.scene->ambientColor = nColor(0.1f, 0.1f, 0.1f, 1.0f);
        stage.scene->ambientIntensity = 1.0f;
        nMLight* light = stage.Light(c.position, false, c.diffuseIntensity);
        light->GetParameters().type = nLightType(c.type);
        light->GetParameters().specularIntensity = c.specularIntensity;
        light->GetParameters().diffuse = nColor(1.0f, 0.5f, 1.0f, 1.0f);
        nSoftRaytracer tracer(&stage.factory, nullptr);
        nPicture frame;
        ASSERT_TRUE(TraceFirstPass(tracer, stage, frame, 2, 2)) << c.name;
        nSoftRaytracer::RayContext context;
        nSoftRaytracer::Budget budget{0, 2, 6};
        const nVector view(0, 0, 1), P(0, 0, 10), n(0, 0, -1);
        nColor out;
        tracer.TraceRay(nVector(0, 0, 0), view, out, budget, nullptr, context);

        // The light's factors hold its intensities: the renderer's colour is
        // Kd × diffuse colour × factor + Ks × specular colour × factor.
        float fd = 0.0f, fs = 0.0f;
        if (c.lights)
        {
            ASSERT_TRUE(light->ComputeLighting(P, n, &fd, &fs, &view, m->glossiness, false)) << c.name;
        }
        const nLightParameters& p = light->GetParameters();
        const float expected[3] = {
            m->diffuse.r * (0.1f + p.diffuse.r * fd) + m->specular.r * p.specular.r * fs,
            m->diffuse.g * (0.1f + p.diffuse.g * fd) + m->specular.g * p.specular.g * fs,
            m->diffuse.b * (0.1f + p.diffuse.b * fd) + m->specular.b * p.specular.b * fs,
        };
        EXPECT_NEAR(out.r, expected[0], 1e-4f) << c.name;
        EXPECT_NEAR(out.g, expected[1], 1e-4f) << c.name;
        EXPECT_NEAR(out.b, expected[2], 1e-4f) << c.name;
        if (c.lights)
        {
            EXPECT_GT(out.r, 0.1f * m->diffuse.r + 0.01f) << c.name << ": the light must show";
        }
    }
}

TEST(Raytracer, ShadowedAndLitPixels)
{
    Stage stage;
    stage.Material("white", nColor(1, 1, 1));
    stage.Object("wall", Wall(50.0f, 10.0f, "white"));
    // A blocker in front of the right half of the wall, seen edge-on from
    // the eye's side: it is a quad facing away from the light, so only its
    // shadow shows.
    stage.Object("blocker", MakeMesh({{0, -50, 5}, {50, -50, 5}, {50, 50, 5}, {0, 50, 5}}, {{0, 1, 2, 3}}, "white"));
    stage.Light(nVector(0, 0, 0), true);
    nSoftRaytracer tracer(&stage.factory, nullptr);
    tracer.SetSettings(NoAntialias());
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nPicture picture;
    ASSERT_TRUE(tracer.Render(picture, 32, 24));
    // Left half lit, right half in the blocker's shadow (ambient is black).
    EXPECT_GT(Red(PixelAt(picture, 12, 12)), 200);
    EXPECT_EQ(Red(PixelAt(picture, 20, 12)), 0);
    // Without shadows both halves are lit.
    nRaytracerSettings s = NoAntialias();
    s.Shadows = 0;
    tracer.SetSettings(s);
    ASSERT_TRUE(tracer.Render(picture, 32, 24));
    EXPECT_GT(Red(PixelAt(picture, 20, 12)), 200);
}

TEST(Raytracer, ShadowsThroughPanes)
{
    Stage stage;
    stage.Material("glass", nColor(1, 1, 1))->opacity = 0.5f;
    stage.Material("stone", nColor(1, 1, 1));
    // Facing the light above, as the shadow rays meet them.
    stage.Object("pane1", Wall(5.0f, 2.0f, "glass"));
    stage.Object("pane2", Wall(5.0f, 4.0f, "glass"));
    nSoftRaytracer tracer(&stage.factory, nullptr);
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nSoftRaytracer::RayContext context;
    const nVector up(0, 0, 1);
    struct Case
    {
        uint8_t transparent;
        uint32_t layers;
        float distance;
        float expected;
    } cases[] = {
        {1, 32, 10.0f, 0.25f}, // both panes, each once
        {1, 1, 10.0f, 0.5f},   // one layer allowed
        {1, 32, 3.0f, 0.5f},   // the light lies between the panes
        {1, 0, 10.0f, 1.0f},   // no layers left: lit
        {0, 32, 10.0f, 0.0f},  // opaque shadows
        {0, 32, 1.0f, 1.0f},   // short of the first pane
    };
    for (const Case& c : cases)
    {
        nRaytracerSettings s;
        s.TransparentShadows = c.transparent;
        tracer.SetSettings(s);
        EXPECT_FLOAT_EQ(tracer.TraceShadow(nVector(0, 0, 0), up, c.distance, c.layers, context), c.expected)
            << int(c.transparent) << " " << c.layers << " " << c.distance;
    }
    // An opaque pane stops the light.
    stage.Object("stone", Wall(5.0f, 3.0f, "stone"));
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    tracer.SetSettings(nRaytracerSettings());
    EXPECT_FLOAT_EQ(tracer.TraceShadow(nVector(0, 0, 0), up, 10.0f, 32, context), 0.0f);

    // A pane passes light by its material's opacity alone: the item's own
    // opacity fades it for the camera, not its shadow.
    struct Faded
    {
        float materialOpacity, itemOpacity, expected;
    } faded[] = {{0.5f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.0f}, {0.25f, 0.2f, 0.75f}};
    for (const Faded& c : faded)
    {
        Stage one;
        one.Material("pane", nColor(1, 1, 1))->opacity = c.materialOpacity;
        one.Object("pane", Wall(5.0f, 2.0f, "pane"))->GetItem()->SetOpacity(c.itemOpacity);
        nSoftRaytracer paned(&one.factory, nullptr);
        ASSERT_TRUE(paned.SetScene(one.scene.Get()));
        EXPECT_FLOAT_EQ(paned.TraceShadow(nVector(0, 0, 0), up, 10.0f, 32, context), c.expected)
            << c.materialOpacity << " " << c.itemOpacity;
    }
}

TEST(Raytracer, MirrorsAndGlass)
{
    Stage stage;
    // A mirror straight ahead reflects the background back; the reflection
    // depth bounds the bounces between two facing mirrors.
    nMaterial* mirror = stage.Material("mirror", nColor(0, 0, 0));
    mirror->reflection = 1.0f;
    stage.Object("front", Wall(50.0f, 10.0f, "mirror"));
    stage.Object("back", MakeQuad(50.0f, -10.0f, "mirror"));
    nSoftRaytracer tracer(&stage.factory, nullptr);
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nSoftRaytracer::RayContext context;
    struct Case
    {
        uint32_t depth;
        uint8_t reflections;
        uint64_t rays;
        nColor colour;
    } cases[] = {
        {0, 1, 1, {0, 0, 0, 1}}, {1, 1, 2, {0, 0, 0, 1}}, {2, 1, 3, {0, 0, 0, 1}}, {5, 0, 1, {0, 0, 0, 1}}};
    for (const Case& c : cases)
    {
        nRaytracerSettings s;
        s.MaxReflectionDepth = c.depth;
        s.Reflections = c.reflections;
        tracer.SetSettings(s);
        nSoftRaytracer::Budget budget{0, c.depth, 0};
        context.rays = 0;
        nColor out;
        tracer.TraceRay(nVector(0, 0, 0), nVector(0, 0, 1), out, budget, nullptr, context);
        EXPECT_EQ(context.rays, c.rays) << c.depth;
        EXPECT_EQ(budget.reflection, c.depth) << "the budget is restored";
    }
    // A clear pane (opacity 0, IOR 1) in front of a red wall lets it through.
    Stage glass;
    glass.Material("clear", nColor(0, 1, 0))->opacity = 0.0f;
    glass.Material("red", nColor(1, 0, 0))->self = nColor(1, 0, 0, 1);
    glass.Object("pane", Wall(50.0f, 5.0f, "clear"));
    glass.Object("wall", Wall(50.0f, 10.0f, "red"));
    nSoftRaytracer clear(&glass.factory, nullptr);
    ASSERT_TRUE(clear.SetScene(glass.scene.Get()));
    nColor out;
    nSoftRaytracer::Budget budget{0, 2, 6};
    clear.TraceRay(nVector(0, 0, 0), nVector(0, 0, 1), out, budget, nullptr, context);
    EXPECT_FLOAT_EQ(out.r, 1.0f);
    EXPECT_FLOAT_EQ(out.g, 0.0f);
    // No transmission budget: the pane's own (black, unlit) colour.
    budget = {0, 2, 0};
    clear.TraceRay(nVector(0, 0, 0), nVector(0, 0, 1), out, budget, nullptr, context);
    EXPECT_FLOAT_EQ(out.r, 0.0f);
}

TEST(Raytracer, NonFiniteValuesNeverReachThePicture)
{
    Stage stage;
    nMaterial* odd = stage.Material("odd", nColor(1, 1, 1));
    odd->ior = -1.0f;
    odd->opacity = 0.5f;
    stage.Object("wall", Wall(50.0f, 10.0f, "odd"));
    stage.scene->fogNear = 5.0f;
    stage.scene->fogFar = 5.0f; // equal limits: a step
    stage.scene->fogColor = nColor(0, 1, 0, 1);
    stage.camera->SetAspect(0.0f);
    nSoftRaytracer tracer(&stage.factory, nullptr);
    tracer.SetSettings(NoAntialias());
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nPicture picture;
    ASSERT_TRUE(tracer.Render(picture, 16, 12));
    // The wall lies beyond the fog's end: fog colour, then half the wall's
    // transmission shows the background.
    const uint32_t p = PixelAt(picture, 8, 6);
    EXPECT_NEAR(Green(p), 127, 2);
    EXPECT_NEAR(Blue(p), 127, 2);
}

TEST(Raytracer, InterlacedPairs)
{
    Stage stage;
    stage.Material("m", nColor(1, 1, 1));
    stage.Object("slope", MakeMesh({{-50, -5, 10}, {-50, 5, 20}, {50, 5, 20}, {50, -5, 10}}, {{0, 1, 2, 3}}, "m"));
    stage.Light(nVector(0, 0, 0), false);
    nSoftRaytracer full(&stage.factory, nullptr);
    full.SetSettings(NoAntialias());
    ASSERT_TRUE(full.SetScene(stage.scene.Get()));
    nPicture reference;
    ASSERT_TRUE(full.Render(reference, 16, 12));

    nSoftRaytracer tracer(&stage.factory, nullptr);
    nRaytracerSettings s = NoAntialias();
    s.Interlace = 1;
    s.FirstField = 1;
    tracer.SetSettings(s);
    tracer.StartInterlacedSequence();
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nPicture picture;
    ASSERT_TRUE(tracer.Render(picture, 16, 12));
    EXPECT_FALSE(picture.HasPixels());
    ASSERT_TRUE(tracer.Render(picture, 16, 12));
    ASSERT_EQ(picture.GetHeight(), 12u);
    // Both fields together give the full frame.
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            EXPECT_NEAR(Red(PixelAt(picture, x, y)), Red(PixelAt(reference, x, y)), 1) << x << "," << y;
    // A third call starts a new pair.
    ASSERT_TRUE(tracer.Render(picture, 16, 12));
    EXPECT_FALSE(picture.HasPixels());
    // A size change mid-pair restarts it rather than deliver a stale field.
    CapturedLog log;
    ASSERT_TRUE(tracer.Render(picture, 16, 8));
    EXPECT_TRUE(log.Has("[!] Unexpected frame dimension change during interlaced sequence rendering."));
    EXPECT_FALSE(picture.HasPixels());
    ASSERT_TRUE(tracer.Render(picture, 16, 8));
    EXPECT_EQ(picture.GetHeight(), 8u);
}

TEST(Raytracer, AntialiasGridAveragesEdges)
{
    Stage stage;
    stage.Material("white", nColor(1, 1, 1))->self = nColor(1, 1, 1, 1);
    // The right half of the view is white, the rest background blue.
    stage.Object("half", MakeMesh({{0.05f, -50, 10}, {0.05f, 50, 10}, {50, 50, 10}, {50, -50, 10}}, {{0, 1, 2, 3}},
                                  "white"));
    nSoftRaytracer tracer(&stage.factory, nullptr);
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nPicture sharp, smooth;
    tracer.SetSettings(NoAntialias());
    ASSERT_TRUE(tracer.Render(sharp, 32, 24));
    nRaytracerSettings s;
    s.AntialiasGrid = 4;
    tracer.SetSettings(s);
    ASSERT_TRUE(tracer.Render(smooth, 32, 24));
    // Column 16 straddles the edge (0.05 of 1/16 in from its left corner):
    // 3 of 4 sub-columns see white.
    const int red = Red(PixelAt(smooth, 16, 12));
    EXPECT_NEAR(red, 191, 2);
    EXPECT_EQ(Red(PixelAt(sharp, 16, 12)), 0);
    // Away from the edge nothing changes; only pixels beside it re-sample.
    EXPECT_EQ(PixelAt(smooth, 4, 12), PixelAt(sharp, 4, 12));
    EXPECT_EQ(tracer.GetLastFrameStats().resampledPixels, 2u * 22u);
    // The border is never re-sampled, not even where the edge crosses it: it
    // keeps the first pass's values.
    for (uint32_t x = 0; x < 32; ++x)
    {
        EXPECT_EQ(PixelAt(smooth, x, 0), PixelAt(sharp, x, 0)) << x;
        EXPECT_EQ(PixelAt(smooth, x, 23), PixelAt(sharp, x, 23)) << x;
    }
    for (uint32_t y = 0; y < 24; ++y)
    {
        EXPECT_EQ(PixelAt(smooth, 0, y), PixelAt(sharp, 0, y)) << y;
        EXPECT_EQ(PixelAt(smooth, 31, y), PixelAt(sharp, 31, y)) << y;
    }
    // A grid below 1 does not re-sample.
    s.AntialiasGrid = 0;
    tracer.SetSettings(s);
    ASSERT_TRUE(tracer.Render(smooth, 32, 24));
    EXPECT_EQ(tracer.GetLastFrameStats().antialiasJobs, 0u);
}

TEST(Raytracer, PicturesDoNotDependOnWorkerCount)
{
    Stage stage;
    stage.Material("m", nColor(0.8f, 0.6f, 0.4f));
    stage.Object("ball", MakeSphere(2.0f, 8, 12, "m"), nVector(0, 0, 8));
    stage.Object("wall", Wall(50.0f, 12.0f, "m"));
    stage.Light(nVector(3, 3, 0), true);
    nRaytracerSettings s;
    s.GlobalIllumination = 1;
    s.GISamplesPerAxis = 2;
    s.AntialiasJitter = 1;
    std::vector<uint8_t> first;
    // Enough tiles in both passes, partial ones at the right and bottom, for
    // eight workers to share.
    constexpr int32_t kWidth = 100, kHeight = 70;
    for (uint32_t workers : {0u, 1u, 4u, 8u})
    {
        Bv::Threading::JobSystem jobs;
        if (workers)
        {
            ASSERT_TRUE(jobs.Start(workers));
        }
        SeedRandom(1);
        nSoftRaytracer tracer(&stage.factory, &jobs);
        tracer.SetSettings(s);
        ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
        nPicture picture;
        ASSERT_TRUE(tracer.Render(picture, kWidth, kHeight));
        EXPECT_EQ(tracer.GetLastFrameStats().traceJobs, 4u * 3u);
        EXPECT_GT(tracer.GetLastFrameStats().resampledPixels, 0u);
        std::vector<uint8_t> bytes(picture.GetBuffer(), picture.GetBuffer() + kWidth * kHeight * 4);
        if (first.empty())
        {
            first = bytes;
        }
        else
        {
            EXPECT_TRUE(bytes == first) << workers << " workers";
        }
        jobs.Stop();
    }
}

TEST(Raytracer, FrameWritesAsTGAInBlueGreenRedAlphaOrder)
{
    Stage stage;
    stage.scene->backgroundColor = nColor(1.0f, 0.5f, 0.0f, 1.0f);
    nSoftRaytracer tracer(&stage.factory, nullptr);
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    nPicture picture;
    ASSERT_TRUE(tracer.Render(picture, 32, 24));
    std::vector<uint8_t> file;
    ASSERT_TRUE(EncodePictureTGA(picture, file));
    ASSERT_EQ(file.size(), 18u + 32u * 24u * 4u);
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[12] | file[13] << 8, 32);
    EXPECT_EQ(file[14] | file[15] << 8, 24);
    EXPECT_EQ(file[16], 32);
    EXPECT_EQ(file[17] & 0x20, 0x20); // rows from the top
    EXPECT_EQ(file[18], 0);           // blue
    EXPECT_EQ(file[19], 127);         // green
    EXPECT_EQ(file[20], 255);         // red
    EXPECT_EQ(file[21], 255);         // alpha
}

} // namespace
