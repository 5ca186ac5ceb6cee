// The shading rules one small scene each: a ray from the eye and the colour
// it must bring back, worked out from the shading's formulas (refraction by
// Snell's law, Schlick's Fresnel term, the occlusion and fog ramps, the
// sample count of global illumination) rather than taken from a run.

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RaytracerStage.h"
#include "scene/nMItem.h"

namespace {

using namespace raytests;

// A square of side 2 × half around centre, facing along the unit normal.
nGeometry* FacingQuad(const nVector& centre, const nVector& normal, float half, const char* material)
{
    const nVector helper = std::fabs(normal.y) < 0.9f ? nVector(0, 1, 0) : nVector(1, 0, 0);
    const nVector u = nVector::Cross(normal, helper).Normalize() * half;
    const nVector v = nVector::Cross(normal, u);
    return MakeMesh({centre - u - v, centre + u - v, centre + u + v, centre - u + v}, {{0, 1, 2, 3}}, material);
}

// Rectangles in the plane z, facing +Z, each {x0, y0, x1, y1}.
nGeometry* Rectangles(float z, const std::vector<std::vector<float>>& boxes, const char* material)
{
    std::vector<nVector> vertices;
    std::vector<std::vector<uint32_t>> polygons;
    for (const std::vector<float>& b : boxes)
    {
        const uint32_t first = uint32_t(vertices.size());
        vertices.insert(vertices.end(), {{b[0], b[1], z}, {b[2], b[1], z}, {b[2], b[3], z}, {b[0], b[3], z}});
        polygons.push_back({first, first + 1, first + 2, first + 3});
    }
    return MakeMesh(vertices, polygons, material);
}

// A material that shows its self-illumination and nothing else.
nMaterial* Glowing(Stage& stage, const char* path, const nColor& self)
{
    nMaterial* m = stage.Material(path, nColor(0, 0, 0));
    m->self = self;
    return m;
}

// Glowing red far wall and a glowing blue pane in front of it, for the
// transmission cases: the pane's own share shows as blue, what passes as red.
nMaterial* PaneBeforeRedWall(Stage& stage, float ior, float opacity)
{
    Glowing(stage, "red", nColor(1, 0, 0, 1));
    stage.Object("wall", Wall(50.0f, 10.0f, "red"));
    nMaterial* pane = Glowing(stage, "pane", nColor(0, 0, 1, 1));
    pane->ior = ior;
    pane->opacity = opacity;
    stage.Object("pane", Wall(50.0f, 5.0f, "pane"));
    return pane;
}

// A wall at z = 10 whose colour ramps in x: red (x + 10) / 20 from its
// vertex colours, under a white ambient light, so the colour tells where a
// ray met it.
void RampWall(Stage& stage)
{
    nMaterial* m = stage.Material("ramp", nColor(1, 1, 1));
    m->renderFlags |= nRenderFlagVertexColor;
    nGeometry* g = Wall(10.0f, 10.0f, "ramp");
    const uint32_t n = g->bindings.GetCount();
    g->colors.Resize(n);
    for (uint32_t b = 0; b < n; ++b)
        g->colors[b] = nColor((g->vertices[g->bindings[b]].x + 10.0f) / 20.0f, 0.0f, 0.0f, 1.0f);
    stage.Object("ramp", g);
    stage.scene->ambientColor = nColor(1, 1, 1, 1);
}

// A grey wall at z = 10 under a shadow-casting light at the eye and a dim
// ambient light, with a blocker at z = 5 seen from behind by the camera
// (it faces the wall), so only its shadow can show.
constexpr float kGrey = 0.6f, kDim = 0.1f;
nGeometry* ShadowStage(Stage& stage, nGeometry* blocker)
{
    stage.Material("grey", nColor(kGrey, kGrey, kGrey));
    stage.Object("wall", Wall(50.0f, 10.0f, "grey"));
    stage.scene->ambientColor = nColor(kDim, kDim, kDim, 1);
    stage.Light(nVector(0, 0, 0), true);
    stage.Object("blocker", blocker);
    return blocker;
}
// The wall's centre lit head-on (N · L = 1), or in shadow.
const nColor kLit(kGrey * (1.0f + kDim), kGrey * (1.0f + kDim), kGrey * (1.0f + kDim), 1);
const nColor kShadowed(kGrey * kDim, kGrey * kDim, kGrey * kDim, 1);

// A glowing blue blocker in front of a glowing red wall: red shows when the
// blocker is left out of the scene's trees.
nMObject* BlockerBeforeRedWall(Stage& stage)
{
    Glowing(stage, "red", nColor(1, 0, 0, 1));
    Glowing(stage, "blue", nColor(0, 0, 1, 1));
    stage.Object("wall", Wall(50.0f, 10.0f, "red"));
    return stage.Object("blocker", Wall(50.0f, 5.0f, "blue"));
}

float Square(float x) { return x * x; }

// A case name with a number in it, as short as the number allows.
std::string Named(const char* text, float value)
{
    char number[32];
    std::snprintf(number, sizeof number, "%g", double(value));
    return std::string(text) + number;
}

struct ShadingCase
{
    std::string name;
    std::function<void(Stage&)> build;
    std::function<void(nRaytracerSettings&)> settings;
    nVector direction;
    nColor expected;
    // Rays traced through the camera tree for the one ray; 0: not checked.
    uint64_t cameraRays = 0;
};

std::vector<ShadingCase> Cases()
{
    const auto none = [](nRaytracerSettings&) {};
    const nVector ahead(0, 0, 1);
    std::vector<ShadingCase> cases;

    // Global illumination with GIBounces 1 and 8 × 8 directions per table
    // takes 64 / 2 = 32 samples: the table's first four rings, polar angles
    // below 4 × 90° / 10 = 36° plus at most one ring step of 9°, i.e. below
    // 45°. From the wall, those pass a square hole of half side 1 that lies 1
    // in front, in a glowing red collar; the outer rings would meet the
    // collar. So the samples see only the background B, and the wall shows
    // A × Kd = B × 0.5.
    {
        const nColor background(0.2f, 0.4f, 0.6f, 1.0f);
        cases.push_back({"global illumination takes half the table at the first bounce",
                         [background](Stage& s) {
                             s.scene->backgroundColor = background;
                             s.Material("grey", nColor(0.5f, 0.5f, 0.5f));
                             s.Object("wall", Wall(50.0f, 10.0f, "grey"));
                             Glowing(s, "collar", nColor(1, 0, 0, 1));
                             s.Object("collar", Rectangles(9.0f,
                                                           {{-20, -20, 20, -1}, {-20, 1, 20, 20}, {-20, -1, -1, 1},
                                                            {1, -1, 20, 1}},
                                                           "collar"));
                         },
                         [](nRaytracerSettings& s) {
                             s.GlobalIllumination = 1;
                             s.GIBounces = 1;
                             s.GISamplesPerAxis = 8;
                             s.SpreadAngle = 90.0f;
                         },
                         ahead,
                         nColor(background.r * 0.5f, background.g * 0.5f, background.b * 0.5f, 1),
                         1 + 32});
    }

    // Ambient occlusion: an occluder 0.25 in front of the wall (facing it,
    // so the camera looks through its back) and directions all but along
    // the normal (a cone of 0.01°). Each occlusion ray starts 0.001 out and
    // meets it at t = 0.249: it adds 1 - t / D; f = 1 - the mean.
    for (const float D : {1.0f, 0.5f, 0.2f})
    {
        const float t = 0.25f - 0.001f;
        const float f = D > t ? 1.0f - (1.0f - t / D) : 1.0f;
        const float ambient = 0.8f;
        cases.push_back({Named("ambient occlusion within ", D),
                         [](Stage& s) {
                             s.Material("white", nColor(1, 1, 1));
                             s.Object("wall", Wall(50.0f, 10.0f, "white"));
                             s.Material("occluder", nColor(1, 1, 1));
                             s.Object("occluder", MakeQuad(50.0f, 9.75f, "occluder"));
                             s.scene->ambientColor = nColor(0.8f, 0.8f, 0.8f, 1);
                         },
                         [D](nRaytracerSettings& s) {
                             s.AmbientOcclusion = 1;
                             s.AmbientOcclusionDistance = D;
                             s.SpreadAngle = 0.01f;
                         },
                         ahead, nColor(ambient * f, ambient * f, ambient * f, 1)});
    }

    // Fresnel: a pane of index 1.5 takes the opacity of Schlick's term,
    // R0 + (1 - R0)(1 - cos)^5 with R0 = ((1 - r) / (1 + r))², r = 1 / 1.5,
    // in place of its own 0.5.
    for (const float angle : {0.0f, 60.0f})
    {
        const float r = 1.0f / 1.5f, R0 = Square((1.0f - r) / (1.0f + r));
        const float c = std::cos(angle * 3.14159265f / 180.0f);
        const float o = R0 + (1.0f - R0) * std::pow(1.0f - c, 5.0f);
        cases.push_back({Named("Fresnel at degrees ", angle),
                         [](Stage& s) { PaneBeforeRedWall(s, 1.5f, 0.5f); },
                         [](nRaytracerSettings& s) { s.Fresnel = 1; },
                         nVector(std::sqrt(1.0f - c * c), 0, c), nColor(1.0f - o, 0, o, 1)});
    }
    cases.push_back({"without Fresnel the pane keeps its opacity",
                     [](Stage& s) { PaneBeforeRedWall(s, 1.5f, 0.5f); }, none, ahead, nColor(0.5f, 0, 0.5f, 1)});

    // AlphaTest: a pane whose opacity is not above its threshold is not
    // there at all; above it, it blends as usual.
    for (const float opacity : {0.5f, 0.6f})
    {
        const bool invisible = !(opacity > 0.5f);
        cases.push_back({Named("AlphaTest at opacity ", opacity),
                         [opacity](Stage& s) {
                             nMaterial* pane = PaneBeforeRedWall(s, 1.0f, opacity);
                             pane->renderFlags |= nRenderFlagAlphaTest;
                             pane->alphaThreshold = 0.5f;
                         },
                         none, ahead,
                         invisible ? nColor(1, 0, 0, 1) : nColor(1.0f - opacity, 0, opacity, 1)});
    }

    // Refraction: a clear pane of index 1.5 at z = 5, met at 30°, bends the
    // ray to sin θt = sin 30° / 1.5; it then crosses the 5 to the ramp wall.
    {
        const float si = 0.5f, ci = std::sqrt(0.75f);
        const float st = si / 1.5f, ct = std::sqrt(1.0f - st * st);
        const float x = 5.0f * si / ci + 5.0f * st / ct;
        cases.push_back({"refraction into index 1.5",
                         [](Stage& s) {
                             RampWall(s);
                             nMaterial* clear = s.Material("clear", nColor(0, 0, 0));
                             clear->opacity = 0.0f;
                             clear->ior = 1.5f;
                             s.Object("pane", Wall(50.0f, 5.0f, "clear"));
                         },
                         none, nVector(si, 0, ci), nColor((x + 10.0f) / 20.0f, 0, 0, 1)});
    }

    // Total internal reflection: inside glass (entered head-on at z = 5),
    // the ray meets a second glass face leaving into index 1, r = 1.5. At
    // 60° from its normal, k = 1 - 2.25 × 0.75 < 0: the face is opaque and
    // shows its own green. At 30°, k = 1 - 2.25 × 0.25 > 0: the ray passes
    // and sees the red wall.
    for (const float angle : {60.0f, 30.0f})
    {
        const float a = angle * 3.14159265f / 180.0f;
        const float k = 1.0f - 2.25f * Square(std::sin(a));
        cases.push_back({Named("leaving glass at degrees ", angle),
                         [a](Stage& s) {
                             Glowing(s, "red", nColor(1, 0, 0, 1));
                             s.Object("wall", Wall(50.0f, 20.0f, "red"));
                             nMaterial* glass = Glowing(s, "glass", nColor(0, 0.5f, 0, 1));
                             glass->ior = 1.5f;
                             glass->opacity = 0.0f;
                             s.Object("entry", Wall(50.0f, 5.0f, "glass"));
                             s.Object("exit",
                                      FacingQuad(nVector(0, 0, 8), nVector(std::sin(a), 0, -std::cos(a)), 10.0f, "glass"));
                         },
                         none, ahead, k < 0.0f ? nColor(0, 0.5f, 0, 1) : nColor(1, 0, 0, 1)});
    }

    // The linear fog ramp F = (distance - start) / (end - start), clamped,
    // over the whole path from the eye: through a clear pane at 4 the wall
    // still lies 10 away.
    struct Fog
    {
        const char* name;
        float start, end;
        bool pane;
    };
    for (const Fog& fog : {Fog{"fog ramp", 4.0f, 20.0f, false}, Fog{"fog beyond its end", 2.0f, 8.0f, false},
                           Fog{"fog over the whole path", 5.0f, 15.0f, true}})
    {
        const float F = std::fmin(1.0f, std::fmax(0.0f, (10.0f - fog.start) / (fog.end - fog.start)));
        cases.push_back({fog.name,
                         [fog](Stage& s) {
                             s.Material("black", nColor(0, 0, 0));
                             s.Object("wall", Wall(50.0f, 10.0f, "black"));
                             if (fog.pane)
                             {
                                 s.Material("clear", nColor(0, 0, 0))->opacity = 0.0f;
                                 s.Object("pane", Wall(50.0f, 4.0f, "clear"));
                             }
                             s.scene->fogNear = fog.start;
                             s.scene->fogFar = fog.end;
                             s.scene->fogColor = nColor(0, 1, 0, 1);
                         },
                         none, ahead, nColor(0, F, 0, 1)});
    }

    // Objects left out of the trees: inactive, fully transparent, or with a
    // managed flag 0x80, 0x100 or 0x200.
    cases.push_back({"a plain blocker is seen", [](Stage& s) { BlockerBeforeRedWall(s); }, none, ahead,
                     nColor(0, 0, 1, 1)});
    cases.push_back({"an inactive object is skipped",
                     [](Stage& s) { static_cast<nMItem*>(BlockerBeforeRedWall(s))->ClearFlags(nMItem::ItemFlagActive); }, none, ahead,
                     nColor(1, 0, 0, 1)});
    // Without a transmission budget a traced blocker would show, however
    // transparent.
    cases.push_back({"an object of opacity 0 is skipped",
                     [](Stage& s) { BlockerBeforeRedWall(s)->GetItem()->SetOpacity(0.0f); },
                     [](nRaytracerSettings& s) { s.MaxTransparencyDepth = 0; }, ahead, nColor(1, 0, 0, 1)});
    for (const uint32_t flag : {0x80u, 0x100u, 0x200u})
        cases.push_back({Named("skipped: an object with the managed flag ", float(flag)),
                         [flag](Stage& s) { static_cast<nMItem*>(BlockerBeforeRedWall(s))->SetFlags(flag); }, none, ahead,
                         nColor(1, 0, 0, 1)});

    // The shadow tree: a geometry flagged as casting no shadow is left out;
    // a geometry naming a shadow proxy casts the proxy's shadow instead.
    cases.push_back({"a blocker casts its shadow",
                     [](Stage& s) { ShadowStage(s, MakeQuad(50.0f, 5.0f, "grey")); }, none, ahead, kShadowed});
    cases.push_back({"a no-shadow blocker casts none",
                     [](Stage& s) { ShadowStage(s, MakeQuad(50.0f, 5.0f, "grey"))->flags |= nGeometry::FlagShadowNull; },
                     none, ahead, kLit});
    cases.push_back({"a small blocker casts its large proxy's shadow",
                     [](Stage& s) {
                         ShadowStage(s, Rectangles(5.0f, {{20, 20, 21, 21}}, "grey"))->shadowProxy = "proxy";
                         s.factory.AddGeometry("proxy", MakeQuad(50.0f, 5.0f, "grey"));
                     },
                     none, ahead, kShadowed});
    cases.push_back({"a large blocker casts its small proxy's shadow only",
                     [](Stage& s) {
                         ShadowStage(s, MakeQuad(50.0f, 5.0f, "grey"))->shadowProxy = "proxy";
                         s.factory.AddGeometry("proxy", Rectangles(5.0f, {{20, 20, 21, 21}}, "grey"));
                     },
                     none, ahead, kLit});
    return cases;
}

TEST(ShadingCases, EachRuleOnItsOwnScene)
{
    for (const ShadingCase& c : Cases())
    {
        Stage stage;
        c.build(stage);
        nRaytracerSettings settings = NoAntialias();
        c.settings(settings);
        nSoftRaytracer tracer(&stage.factory, nullptr);
        tracer.SetSettings(settings);
        ASSERT_TRUE(tracer.SetScene(stage.scene.Get())) << c.name;
        // A frame takes the lights, the ambient light, the fog and the
        // background.
        nPicture frame;
        ASSERT_TRUE(tracer.Render(frame, 2, 2)) << c.name;

        nSoftRaytracer::RayContext context;
        nSoftRaytracer::Budget budget{settings.GIBounces, settings.MaxReflectionDepth, settings.MaxTransparencyDepth};
        nColor out;
        tracer.TraceRay(nVector(0, 0, 0), c.direction.Normalize(), out, budget, nullptr, context);
        EXPECT_NEAR(out.r, c.expected.r, 2e-3f) << c.name;
        EXPECT_NEAR(out.g, c.expected.g, 2e-3f) << c.name;
        EXPECT_NEAR(out.b, c.expected.b, 2e-3f) << c.name;
        if (c.cameraRays)
        {
            EXPECT_EQ(context.cameraRays, c.cameraRays) << c.name;
        }
    }
}

} // namespace
