// The Scene natives of environment, clock and physics settings, and of
// queries: collision rays, trigger rays, constraint lookups, location
// records, the item list print and the renderer's environment.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../support/ItemProbes.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptSceneStage.h"
#include "core/Clock.h"
#include "core/TimeSource.h"
#include "physics/nBulletWorld.h"
#include "physics/nPhysicWorld.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "video/nIRendererEnvironment.h"
#include "video/nNullRenderer.h"

using zztest::ExprCase;
using zztest::RunCases;
using zztest::ScriptHarness;

namespace {

// "g_scene" with a Bullet world and, once Load runs, the physics
// playground set up; "g_bare" without a world.
struct QueryStage : zztest::ScriptSceneStage
{
    QueryStage() : ScriptSceneStage(Physics::Bullet)
    {
        bare = NewScene("g_bare");
        zztest::BindReference<objectTypeScene3d>(h, "g_nullScene", nullptr);
        zztest::BindReference<objectTypeRenderer>(h, "g_renderer", &renderer);
        // The base stage builds "g_scene" with a Bullet world. The script helpers: inf and nan
        // come from a float overflow. R rounds to thousandths, halves away from zero, so -0.44721
        // gives (-447.21 - 0.5).tointeger() = -447, read -0.447. Ray answers "miss" with the
        // result table's slot count, which is 1 in every miss below. On a hit it answers name,
        // material, rounded point and normal, distance, and whether the shape is null.
        h.Run("function V(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; }\n"
              "inf <- 1e38 * 1e38; nan <- inf - inf;\n"
              "function R(x) { return (x * 1000 + (x < 0 ? -0.5 : 0.5)).tointeger() / 1000.0; }\n"
              "function RV(v) { return R(v.x) + \",\" + R(v.y) + \",\" + R(v.z) + \",\" + R(v.w); }\n"
              "function Ray(from, dir, mask, length) {\n"
              "  local t = SceneCollisionRaytrace(g_scene, from, dir, mask, 0, length);\n"
              "  if (!t.hit) return \"miss \" + t.len();\n"
              "  return NameOf(t.item) + \" \" + (t.material == null ? \"null\" : t.material) + \" \" + RV(t.p) +\n"
              "         \" \" + RV(t.n) + \" \" + t.d +\n"
              "         \" \" + t.shape.isNull();\n"
              "}\n"
              "function Trigger(o, d, l) { return NameOf(SceneRaytraceTriggerList(g_scene, o, d, l)); }\n");
    }
    // The playground, every item set up by script.
    void Load()
    {
        // Loading is followed by a setup pass over every listed item; the ray and trigger tests
        // call Load before querying.
        ASSERT_EQ(h.Eval("SceneLoad(g_scene, \"@test/scenes/physics.nms\").type()"), "25");
        ASSERT_TRUE(h.Run("foreach (i in SceneGetItemList(g_scene)) SceneSetupItem(g_scene, i);"));
    }
    // The renderer that "g_renderer" refers to, living as long as the stage.
    nNullRenderer renderer;
    // Scene without a physics world; the last test drops it and sets this to null.
    nScene* bare = nullptr;
};

TEST(SceneQueryNatives, EnvironmentValuesAndWhatTheRendererIsTold)
{
    QueryStage s;
    RunCases(s.h, {
        {"V(SceneGetBackgroundColor(g_scene))", "0,0,0,1"},
        {"V(SceneGetAmbientColor(g_scene))", "0,0,0,1"},
        {"SceneGetAmbientIntensity(g_scene)", "1"},
        {"SceneGetTimeOfDay(g_scene)", "0.5"},
        {"V(SceneGetFogColor(g_scene))", "0,0,0,1"},
        {"SceneGetFogNear(g_scene)", "0"},
        {"SceneSetBackgroundColor(g_scene, Vector(0.25, 0.5, 0.75, 0.5))", "null"},
        {"V(SceneGetBackgroundColor(g_scene))", "0.25,0.5,0.75,0.5"},
        {"SceneSetAmbientColor(g_scene, Vector(0.5, 0.25, 1, 0.5))", "null"},
        {"SceneSetAmbientIntensity(g_scene, 2)", "null"},
        {"V(SceneGetAmbientColor(g_scene))", "0.5,0.25,1,0.5"},
        {"SceneGetAmbientIntensity(g_scene)", "2"},
        {"SceneSetTimeOfDay(g_scene, 30)", "null"},
        {"SceneGetTimeOfDay(g_scene)", "30"},
        {"SceneSetFog(g_scene, true, Vector(1, 0, 0, 0.5), 10, 100)", "null"},
        {"SceneGetFogNear(g_scene) + \" \" + SceneGetFogFar(g_scene)", "10 100"},
        {"V(SceneGetFogColor(g_scene))", "1,0,0,0.5"},
        {"SceneSetFog(g_scene, true, g_scene, 1, 2)", "error: Invalid instance type"},
        {"SceneSetBackgroundColor(g_scene, g_scene)", "error: Invalid instance type"},
        {"SceneSetGravity(g_scene, g_scene)", "error: Invalid instance type"},
    });
    // What the renderer reads is worked from the script values: ambient is colour times intensity,
    // (0.5, 0.25, 1) × 2 = (1, 0.5, 2), with alpha read as 1 though the script gave 0.5.
    nIRendererEnvironment* environment = s.scene->GetRendererEnvironment();
    const nColor ambient = environment->GetAmbientColor();
    EXPECT_FLOAT_EQ(ambient.r, 1.0f);
    EXPECT_FLOAT_EQ(ambient.g, 0.5f);
    EXPECT_FLOAT_EQ(ambient.b, 2.0f);
    EXPECT_FLOAT_EQ(ambient.a, 1.0f);
    // The background alpha passes through unchanged, unlike the ambient one.
    EXPECT_FLOAT_EQ(environment->GetBackgroundColor().a, 0.5f);
    EXPECT_FLOAT_EQ(environment->GetTimeOfDay(), 30.0f);
    EXPECT_TRUE(environment->IsFogEnabled());
    // Off: no distances, the colour kept.
    RunCases(s.h, {
        {"SceneSetFog(g_scene, false, Vector(0, 1, 0, 1), 10, 100)", "null"},
        {"SceneGetFogNear(g_scene) + \" \" + SceneGetFogFar(g_scene)", "0 0"},
        {"V(SceneGetFogColor(g_scene))", "0,1,0,1"},
    });
    EXPECT_FALSE(environment->IsFogEnabled());
    // Distances that are not finite are kept, but give no fog.
    for (const char* distances : {"1, inf", "nan, 100", "-inf, 100", "1, nan"})
    {
        ASSERT_TRUE(s.h.Run(std::string("SceneSetFog(g_scene, true, Vector(1, 1, 1, 1), ") + distances + ");"));
        EXPECT_FALSE(environment->IsFogEnabled()) << distances;
        nColor color;
        float nearDistance = 0.0f;
        float farDistance = 0.0f;
        EXPECT_FALSE(environment->GetFog(color, nearDistance, farDistance)) << distances;
    }
    // The last pair's nan far distance is still stored in the scene.
    EXPECT_TRUE(std::isnan(s.scene->fogFar));
}

TEST(SceneQueryNatives, ClockScaleAndFixedStepKeepTheFloatProduct)
{
    QueryStage s;
    Bv::Clock* clock = s.scene->GetClock();
    struct ScaleCase
    {
        const char* scale;
        const char* reads;
    };
    // Scales read back cut to thousandths: 1.2345 reads 1.234 and 0.0005 reads 0. nan reads 0, and
    // a negative scale is kept as given.
    const std::vector<ScaleCase> scales = {
        {"0.5", "0.5"}, {"0.0005", "0"}, {"0.005", "0.005"}, {"1.2345", "1.234"}, {"nan", "0"}, {"-2", "-2"},
    };
    for (const ScaleCase& c : scales)
    {
        ASSERT_TRUE(s.h.Run(std::string("SceneSetClockScale(g_scene, ") + c.scale + ");"));
        EXPECT_EQ(s.h.Eval("SceneGetClockScale(g_scene)"), c.reads) << c.scale;
    }
    struct StepCase
    {
        const char* seconds;
        int32_t ticks;
    };
    // Ticks are seconds times the 10000-tick frequency, cut toward zero: 1/60 gives 166.67, read
    // 166, and 0.5 gives 5000. Both -1 and nan end at -1.
    const std::vector<StepCase> steps = {
        {"1.0 / 60", 166}, {"0.0001", 1}, {"0", 0}, {"-1", -1}, {"nan", -1}, {"0.5", 5000},
    };
    // The expected tick counts hold only at this frequency, so it is checked before the loop.
    ASSERT_EQ(Bv::TimeSource::GetTickFrequency(), 10000);
    for (const StepCase& c : steps)
    {
        ASSERT_TRUE(s.h.Run(std::string("SceneSetFixedDeltaFrame(g_scene, ") + c.seconds + ");"));
        EXPECT_EQ(clock->GetFixedStepTicks(), c.ticks) << c.seconds;
    }
}

TEST(SceneQueryNatives, ResettingTheClockMeasuresFromNow)
{
    QueryStage s;
    Bv::TimeSource::Fake fake;
    // The fake stands in for the platform time from 1000 ticks on; the previous source is put back
    // at the end of the test.
    fake.SetTicks(1000);
    Bv::TimeSource::Provider* previous = Bv::TimeSource::Install(&fake);
    Bv::Clock* clock = s.scene->GetClock();
    // No fixed step and scale 1, so a delta is the raw tick count since the last measure.
    ASSERT_TRUE(s.h.Run("SceneSetFixedDeltaFrame(g_scene, -1); SceneSetClockScale(g_scene, 1);"));
    clock->Start();
    fake.SetTicks(5000);
    // The total is read after 4000 ticks have passed but before any Update counts them.
    const int32_t total = clock->GetTotalTicks();
    EXPECT_EQ(s.h.Eval("SceneResetClock(g_scene)"), "null");
    clock->Update();
    // The reset takes the current 5000 ticks as its start, so the next Update sees no elapsed
    // time.
    EXPECT_EQ(clock->GetDeltaTicks(), 0) << "the 4000 ticks before the reset are not counted";
    EXPECT_EQ(clock->GetTotalTicks(), total);
    Bv::TimeSource::Install(previous);
}

TEST(SceneQueryNatives, PhysicsFrequencyAndGravity)
{
    QueryStage s;
    nPhysicWorld* world = s.scene->GetPhysicWorld();
    RunCases(s.h, {
        {"SceneGetPhysicFrequency(g_scene)", "60"},
        {"SceneSetPhysicFrequency(g_scene, 120)", "null"},
        {"SceneGetPhysicFrequency(g_scene)", "120"},
        {"SceneSetPhysicFrequency(g_scene, 7)", "null"},
        {"SceneGetPhysicFrequency(g_scene)", "7"},
        {"SceneSetPhysicFrequency(g_scene, 0)", "null"},
        {"SceneSetPhysicFrequency(g_scene, -5)", "null"},
        {"SceneSetPhysicFrequency(g_scene, nan)", "null"},
        {"SceneSetPhysicFrequency(g_scene, inf)", "null"},
        {"SceneSetPhysicFrequency(g_scene, 1e-45)", "null"},
        {"SceneGetPhysicFrequency(g_scene)", "7"},
        {"SceneGetPhysicFrequency(g_bare)", "0"},
        {"SceneSetPhysicFrequency(g_bare, 50)", "null"},
        {"SceneSetGravity(g_bare, Vector(1, 2, 3))", "null"},
        {"SceneSetGravity(g_scene, Vector(0, -5, 0, 7))", "null"},
    });
    // The fixed step is one over the last accepted frequency, 7. Zero, negative, nan, inf and
    // 1e-45 are all refused.
    EXPECT_FLOAT_EQ(world->fixedStep, 1.0f / 7.0f);
    // 0 and 1e-45 both print as 0.000, hence two lines.
    EXPECT_EQ(s.h.log.CountLines("[*] Invalid physics frequency 0.000.\n"), 2);
    EXPECT_TRUE(s.h.log.HasLine("[*] Invalid physics frequency -5.000.\n"));
    EXPECT_TRUE(s.h.log.HasLine("[*] Invalid physics frequency inf.\n"));
    // The w component is stored as 1, not the 7 the script passed.
    EXPECT_EQ(world->gravity, nVector(0, -5, 0, 1));
    // The calls on "g_bare" did nothing; it still has no world.
    EXPECT_EQ(s.bare->GetPhysicWorld(), nullptr);
    // The four kept for old scripts check only their typemask.
    RunCases(s.h, {
        {"ScenePhysicAllocateCollisionNode(g_renderer, 1, 2)", "null"},
        {"ScenePhysicEnableDeactivation(g_renderer, true)", "null"},
        {"SceneSetPhysicContactSolverIteration(g_renderer, 4)", "null"},
        {"SceneSetPhysicConstraintSolverIteration(g_nullScene, 4)", "null"},
    });
    // Only the first obsolete name's log line is checked.
    EXPECT_TRUE(s.h.log.HasLine("ScenePhysicAllocateCollisionNode is obsolete.\n"));
}

TEST(SceneQueryNatives, GravityReachesBodiesMadeAfterIt)
{
    QueryStage s;
    s.Load();
    // The crate's body was made under the default gravity; one made after
    // the change falls upwards.
    ASSERT_TRUE(s.h.Run("SceneSetGravity(g_scene, Vector(0, 10, 0)); "
                        "lifted <- SceneDuplicateItem(g_scene, SceneFindItem(g_scene, \"Crate\")); "
                        "ItemSetPosition(lifted, Vector(30, 3, 30)); SceneSetupItem(g_scene, lifted); "
                        "SceneSetFixedDeltaFrame(g_scene, 1.0 / 60);"));
    // Thirty steps of 1/60 s, half a second of simulation.
    for (int frame = 0; frame < 30; ++frame)
        s.scene->Update();
    // The crate started higher and fell under the default gravity; the copy started at 3 and rose
    // above 3.5.
    EXPECT_LT(std::stof(s.h.Eval("ItemGetPosition(SceneFindItem(g_scene, \"Crate\")).y")), 2.5f);
    const float lifted = std::stof(s.h.Eval("ItemGetPosition(lifted).y"));
    EXPECT_GT(lifted, 3.5f);
    // A gravity that is not finite is refused by the next body.
    ASSERT_TRUE(s.h.Run("SceneSetGravity(g_scene, Vector(0, nan, 0)); "
                        "SceneSetupItem(g_scene, SceneDuplicateItem(g_scene, SceneFindItem(g_scene, \"Crate\")));"));
    // A nan gravity is stored without complaint; the refusal shows only when the next body is
    // built.
    EXPECT_TRUE(s.h.log.HasLine("[*] Physical item refused a non-finite world gravity.\n"));
}

TEST(SceneQueryNatives, CollisionRays)
{
    QueryStage s;
    s.Load();
    // The mask selects groups. -1 hits the crate first, at 10 - 3.5 = 6.5. Mask 1 passes through
    // to the ground at 10. Mask 3 finds High at 3 while mask 1 does not. The direction's length
    // scales the reach: (0, -2, 0) with length 6 reaches 12 units and hits at 10. "Far" lies at
    // 2999.5, inside the 5000 reach of a length of 0 or below, but past 100. The slope normal (-1,
    // 2)/√5 prints as -0.447, 0.894.
    RunCases(s.h, {
        {"Ray(Vector(0, 10, 0), Vector(0, -1, 0), -1, 100)", "Crate null 0,3.5,0,1 0,1,0,1 6.5 true"},
        {"Ray(Vector(0, 10, 0), Vector(0, -1, 0), 1, 100)", "Ground null 0,0,0,1 0,1,0,1 10 true"},
        {"Ray(Vector(5, 10, 0), Vector(0, -1, 0), 3, 100)", "High null 5,3,0,1 0,1,0,1 7 true"},
        {"Ray(Vector(5, 10, 0), Vector(0, -1, 0), 1, 100)", "Ground null 5,0,0,1 0,1,0,1 10 true"},
        // Only the low 16 bits of the mask count: none here.
        {"Ray(Vector(0, 10, 0), Vector(0, -1, 0), 0x10000, 100)", "miss 1"},
        {"Ray(Vector(0, 10, 0), Vector(0, -1, 0), 1, 5)", "miss 1"},
        // A longer direction reaches further; the distance is from the start.
        {"Ray(Vector(0, 10, 0), Vector(0, -2, 0), 1, 6)", "Ground null 0,0,0,1 0,1,0,1 10 true"},
        // 0 and below reach 5000 units.
        {"Ray(Vector(0, 0, 0), Vector(0, 0, -1), 16, 0)", "Far null 0,0,-2999.5,1 0,0,1,1 2999.5 true"},
        {"Ray(Vector(0, 0, 0), Vector(0, 0, -1), 16, -3)", "Far null 0,0,-2999.5,1 0,0,1,1 2999.5 true"},
        {"Ray(Vector(0, 0, 0), Vector(0, 0, -1), 16, 100)", "miss 1"},
        {"Ray(Vector(0, 10, 0), Vector(0, -1, 0), -1, nan)", "miss 1"},
        {"Ray(Vector(nan, 10, 0), Vector(0, -1, 0), -1, 100)", "miss 1"},
        // The two materials of the ramp.
        {"Ray(Vector(55, 10, 0), Vector(0, -1, 0), 4, 100)", "Ramp ground.nmm 55,0,0,1 0,1,0,1 10 true"},
        {"Ray(Vector(65, 10, 0), Vector(0, -1, 0), 4, 100)",
         "Ramp slope.nmm 65,2.5,0,1 -0.447,0.894,0,1 7.5 true"},
        {"SceneCollisionRaytrace(g_bare, Vector(), Vector(), 0, 0, 0)", "error: No collision system in scene."},
        {"SceneCollisionRaytrace(g_scene, g_scene, Vector(), 0, 0, 0)", "error: Invalid instance type"},
        {"SceneCollisionRaytrace(g_scene, Vector(), g_scene, 0, 0, 0)", "error: Invalid instance type"},
    });
}

TEST(SceneQueryNatives, TriggerRays)
{
    QueryStage s;
    s.Load();
    // A point half way along the turned trigger's own x axis, in the world.
    nMItem* turned = s.Find("Turned");
    ASSERT_NE(turned, nullptr);
    // Local point (0.4, 0, 0) carried into the world by the item's matrix, so the ray starts
    // inside the rotated box.
    const nVector inside = nMatrix4::TransformPoint(turned->GetItem()->GetMatrix(), nVector(0.4f, 0.0f, 0.0f));
    // std::to_string writes six decimals, enough to keep the point inside the box.
    ASSERT_TRUE(s.h.Run("inside <- Vector(" + std::to_string(inside.x) + ", " + std::to_string(inside.y) + ", " +
                        std::to_string(inside.z) + ");"));
    // Length 3 from z 5 stops short of Catch while 5 reaches it. A null scene and the world-less
    // scene both answer null rather than an error.
    RunCases(s.h, {
        {"Trigger(Vector(0, 1, 100), Vector(0, 0, -1), -1)", "Catch"},
        {"Trigger(Vector(0, 0, -900), Vector(0, 0, -1), -1)", "Distant"},
        {"Trigger(Vector(0, 0, -900), Vector(0, 0, 1), -1)", "Catch"},
        {"Trigger(Vector(0, 1, 0), Vector(0, 0, 1), 0)", "Catch"},
        {"Trigger(Vector(0, 5, 0), Vector(0, 0, 1), 0)", "(none)"},
        {"Trigger(Vector(0, 1, 5), Vector(0, 0, -1), 3)", "(none)"},
        {"Trigger(Vector(0, 1, 5), Vector(0, 0, -1), 5)", "Catch"},
        {"Trigger(inside, Vector(0, 0, 1), 0)", "Turned"},
        // Inside the box were it not turned.
        {"Trigger(Vector(-8.5, 0, 0), Vector(0, 0, 1), 0)", "(none)"},
        // A trigger of scale 0 has no volume to meet.
        {"Trigger(Vector(-20, 0, 10), Vector(0, 0, -1), -1)", "(none)"},
        {"Trigger(Vector(nan, 1, 100), Vector(0, 0, -1), -1)", "(none)"},
        {"Trigger(Vector(0, 1, 100), Vector(0, 0, -1), nan)", "(none)"},
        {"SceneRaytraceTriggerList(g_nullScene, Vector(), Vector(), 1).isNull()", "true"},
        {"SceneRaytraceTriggerList(g_nullScene, g_scene, Vector(), 1)", "error: Invalid instance type"},
        {"SceneRaytraceTriggerList(g_bare, Vector(0, 1, 100), Vector(0, 0, -1), -1).isNull()", "true"},
    });
}

TEST(SceneQueryNatives, ConstraintsRecordsAndPrints)
{
    QueryStage s;
    s.Load();
    // "Hinge" names both a constraint and an object: SceneFindConstraint returns the constraint
    // and SceneFindItem the object. A name containing "%d" is echoed literally in the error.
    // SceneReset returns High to the position recorded before the later move.
    RunCases(s.h, {
        {"SceneFindConstraint(g_scene, \"Hinge\").type()", "42"},
        {"NameOf(SceneFindConstraint(g_scene, \"Hinge\"))", "Hinge"},
        {"SceneFindItem(g_scene, \"Hinge\").type()", "26"},
        {"SceneFindConstraint(g_scene, \"Crate\")", "error: Constraint 'Crate' not found."},
        {"SceneFindConstraint(g_scene, \"%d\")", "error: Constraint '%d' not found."},
        {"ItemSetPosition(SceneFindItem(g_scene, \"High\"), Vector(1, 2, 3))", "null"},
        {"SceneRecordLocation(g_scene)", "null"},
        {"ItemSetPosition(SceneFindItem(g_scene, \"High\"), Vector(9, 9, 9))", "null"},
        {"SceneReset(g_scene)", "null"},
        {"V(ItemGetPosition(SceneFindItem(g_scene, \"High\")))", "1,2,3,1"},
        {"ScenePrintItemList(g_bare)", "null"},
    });
    // The object of the same name comes first in the scene.
    EXPECT_EQ(s.scene->FindConstraint("Hinge")->GetItemType(), nMItem::ItemTypeConstraint);
    // A name lookup finds the object, while FindConstraint skips to the constraint.
    EXPECT_EQ(s.Find("Hinge")->GetItemType(), nMItem::ItemTypeObject);
    // The print of the world-less scene logs its header and an empty list.
    EXPECT_TRUE(s.h.log.HasPrefix("[V] Dumping scene content"));
    EXPECT_TRUE(s.h.log.HasLine("[V] Item list (0 entries):\n"));
}

TEST(SceneQueryNatives, TheRendererForgetsTheEnvironmentOfADeadScene)
{
    QueryStage s;
    RunCases(s.h, {
        {"SceneSetBackgroundColor(g_bare, Vector(0.5, 0.5, 0.5, 1))", "null"},
        {"SceneRegisterAsPropertyCallback(g_bare, g_renderer)", "null"},
    });
    // Registering gives the renderer the bare scene's environment, with the 0.5 background set
    // just before.
    ASSERT_NE(s.renderer.GetEnvironment(), nullptr);
    EXPECT_FLOAT_EQ(s.renderer.GetEnvironment()->GetBackgroundColor().r, 0.5f);
    // Another scene replaces it; the first one's death leaves it alone.
    EXPECT_EQ(s.h.Eval("SceneRegisterAsPropertyCallback(g_scene, g_renderer)"), "null");
    EXPECT_EQ(s.renderer.GetEnvironment(), s.scene->GetRendererEnvironment());
    // The bare scene registers again so that its drop is what clears the renderer's environment.
    ASSERT_TRUE(s.h.Run("SceneRegisterAsPropertyCallback(g_bare, g_renderer);"));
    // The only holder of the scene lets it go.
    s.Drop(s.bare);
    // Dropped, the scene and its environment are gone; the renderer must hold no pointer to them.
    s.bare = nullptr;
    EXPECT_EQ(s.renderer.GetEnvironment(), nullptr);
    {
        // A renderer that dies first is not called by the scene later.
        nNullRenderer shortLived;
        // The scene's environment is handed to a renderer that is destroyed at the end of the
        // block.
        shortLived.SetEnvironment(s.scene->GetRendererEnvironment());
    }
    // Registering again after that renderer's destruction must still succeed.
    EXPECT_EQ(s.h.Eval("SceneRegisterAsPropertyCallback(g_scene, g_renderer)"), "null");
}

} // namespace
