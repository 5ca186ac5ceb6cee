// Whole frames of the raytracer against reference pictures: mirrors that
// show each other and the scene, and a glass ball bending a checkered floor.
// Both use the default settings (shadows, reflections, transparency and the
// anti-aliasing pass).

#include <cmath>

#include <gtest/gtest.h>

#include "RaytracerStage.h"
#include "ReferencePicture.h"

namespace {

using namespace raytests;

constexpr int32_t kWidth = 96, kHeight = 72;

// A floor in the plane y = -2 facing up, over x in [-half, half] and z in
// [near, far], with UV set 0 running over [0, 1] across it.
nGeometry* Floor(float half, float nearZ, float farZ, const char* material)
{
    return WithPlanarUV(MakeMesh({{-half, -2, nearZ}, {-half, -2, farZ}, {half, -2, farZ}, {half, -2, nearZ}},
                                 {{0, 1, 2, 3}}, material),
                        0, 2);
}

// A ball whose binding normals point away from its centre, so it shades
// round rather than faceted.
nGeometry* SmoothBall(float radius, const char* material)
{
    nGeometry* g = MakeSphere(radius, 16, 24, material);
    const uint32_t n = g->bindings.GetCount();
    g->vertexNormals.Resize(n);
    for (uint32_t b = 0; b < n; ++b)
        g->vertexNormals[b] = g->vertices[g->bindings[b]].Normalize();
    return g;
}

// The camera raised to height, looking a little down on the scene.
void LookDownFrom(Stage& stage, float height)
{
    nItem* camera = stage.camera->GetItem();
    camera->SetPosition(nVector(0, height, 0));
    camera->SetRotation(nVector(0.2f, 0, 0));
}

// The stage's frame against the named reference.
void ExpectFrameMatches(Stage& stage, const char* reference)
{
    nSoftRaytracer tracer(&stage.factory, nullptr);
    nPicture frame;
    ASSERT_TRUE(tracer.SetScene(stage.scene.Get()));
    ASSERT_TRUE(tracer.Render(frame, kWidth, kHeight));
    ExpectMatchesReference(frame, reference);
}

// A red ball and a green box on a grey floor before two mirrors meeting
// at a right angle behind them: each mirror shows the objects and the other
// mirror, so the corner shows them twice reflected.
TEST(ReferenceScenes, Mirrors)
{
    Stage stage;
    LookDownFrom(stage, 2.0f);
    stage.scene->backgroundColor = nColor(0.1f, 0.1f, 0.25f, 1.0f);
    stage.scene->ambientColor = nColor(0.25f, 0.25f, 0.25f, 1.0f);
    stage.Material("floor", nColor(0.6f, 0.6f, 0.55f));
    stage.Material("red", nColor(0.9f, 0.15f, 0.1f));
    stage.Material("green", nColor(0.15f, 0.8f, 0.2f));
    nMaterial* mirror = stage.Material("mirror", nColor(0.05f, 0.05f, 0.08f));
    mirror->reflection = 0.85f;
    stage.Object("floor", Floor(20.0f, 0.0f, 30.0f, "floor"));
    stage.Object("ball", SmoothBall(1.2f, "red"), nVector(1.3f, -0.8f, 8.5f));
    stage.Object("box", MakeBox(nVector(-2.4f, -2.0f, 8.5f), nVector(-1.0f, -0.6f, 9.9f), "green"));
    // The left mirror faces right and towards the camera, the right one
    // left and towards it.
    stage.Object("left", MakeMesh({{-7, -2, 7}, {-7, 4, 7}, {0, 4, 14}, {0, -2, 14}}, {{0, 1, 2, 3}}, "mirror"));
    stage.Object("right", MakeMesh({{0, -2, 14}, {0, 4, 14}, {7, 4, 7}, {7, -2, 7}}, {{0, 1, 2, 3}}, "mirror"));
    stage.Light(nVector(3, 6, 2), true);
    ExpectFrameMatches(stage, "mirrors_96x72.tga");
}

// A glass ball (index 1.5, double-sided so the ray leaving it meets its
// inside) on a checkered floor in front of a checkered wall.
TEST(ReferenceScenes, GlassBallOnACheckeredFloor)
{
    Stage stage;
    LookDownFrom(stage, 2.0f);
    stage.scene->backgroundColor = nColor(0.2f, 0.25f, 0.35f, 1.0f);
    stage.scene->ambientColor = nColor(0.3f, 0.3f, 0.3f, 1.0f);
    stage.factory.pictures["tex/checker"] = Checker();
    for (const char* path : {"floor", "wall"})
    {
        nMaterial* m = stage.Material(path, nColor(1, 1, 1));
        m->textureStageCount = 1;
        m->stages[0].channel = nTextureChannelDiffuse;
        m->stages[0].path = "tex/checker";
        m->stages[0].uvSource = nUVSourceUVMap;
        // Four checker tiles across the UV set's unit square.
        m->stages[0].matrix(0, 0) = 4.0f;
        m->stages[0].matrix(1, 1) = 4.0f;
    }
    nMaterial* glass = stage.Material("glass", nColor(0.05f, 0.05f, 0.05f));
    glass->opacity = 0.1f;
    glass->ior = 1.5f;
    glass->reflection = 0.1f;
    glass->renderFlags |= nRenderFlagDoubleSided;
    stage.Object("floor", Floor(8.0f, 2.0f, 18.0f, "floor"));
    stage.Object("wall", WithPlanarUV(Wall(8.0f, 0.0f, "wall"), 0, 1), nVector(0, 6, 18));
    stage.Object("ball", SmoothBall(1.5f, "glass"), nVector(0.3f, -0.5f, 9.0f));
    stage.Light(nVector(-4, 6, 2), true);
    ExpectFrameMatches(stage, "glass_ball_96x72.tga");
}

} // namespace
