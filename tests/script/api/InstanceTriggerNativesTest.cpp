// The instance and trigger natives: an instance's members, and the items a
// trigger holds over the frames of a scene with physics.

#include <gtest/gtest.h>

#include <string>

#include "../../support/ItemProbes.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptSceneStage.h"
#include "physics/nBulletWorld.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "script/base/ObjectType.h"

using zztest::RunCases;
using zztest::ScriptHarness;

namespace {

// Built with Bullet physics, so items fall and triggers see them over frames.
struct TriggerStage : zztest::ScriptSceneStage
{
    TriggerStage() : ScriptSceneStage(Physics::Bullet) {}

    // Until the casts are scripted, Instance and Trigger references come
    // from here.
    template <int32_t Type>
    void Bind(const char* slot, const char* path)
    {
        nMItem* item = scene->FindItem(nullptr, path);
        // A missing item ends the test, with the path in the message, before anything is bound.
        ASSERT_NE(item, nullptr) << path;
        zztest::BindReference<Type>(h, slot, item);
    }
};

TEST(InstanceTriggerNatives, InstanceMembers)
{
    TriggerStage s;
    ASSERT_EQ(s.h.Eval("SceneLoad(g_scene, \"@test/scenes/instances.nms\").type()"), "25");
    s.Bind<objectTypeInstance>("inst", "Inst");
    s.Bind<objectTypeInstance>("lost", "Lost");
    // Lost holds no members, so its list is empty. Deleting Inst/Lid and flushing removes it from
    // the instance's list.
    RunCases(s.h, {
        {"Names(InstanceGetItemList(inst))", "Crate Lid Joint"},
        {"InstanceGetItemList(lost).len()", "0"},
        {"InstanceGetItemList(SceneFindItem(g_scene, \"Inst\"))",
         "error: Native reference to 'Instance' expected, got 'Item'"},
        // The Instance reference is not the scene-or-instance argument.
        {"SceneGetItemList(inst)", "error: Expected scene or instance."},
        {"SceneDeleteItem(g_scene, SceneFindItem(g_scene, \"Inst/Lid\"))", "null"},
        {"SceneFlushDeletionQueue(g_scene)", "null"},
        {"Names(InstanceGetItemList(inst))", "Crate Joint"},
    });
}

TEST(InstanceTriggerNatives, TriggersOverFrames)
{
    TriggerStage s;
    ASSERT_EQ(s.h.Eval("SceneLoad(g_scene, \"@test/scenes/physics.nms\").type()"), "25");
    // Every item is set up so its body exists, and the fixed step makes each update advance 1/60
    // s.
    ASSERT_TRUE(s.h.Run("foreach (i in SceneGetItemList(g_scene)) SceneSetupItem(g_scene, i); "
                        "SceneSetFixedDeltaFrame(g_scene, 1.0 / 60); "
                        "crate <- SceneFindItem(g_scene, \"Crate\"); ground <- SceneFindItem(g_scene, \"Ground\");"));
    s.Bind<objectTypeTrigger>("zone", "Catch");
    s.Bind<objectTypeTrigger>("flat", "Flat");
    RunCases(s.h, {
        {"TriggerGetItemList(zone).len()", "0"},
        {"TriggerTestItem(zone, crate)", "false"},
        {"TriggerTestItem(zone, NullItem)", "error: Object is null"},
        {"TriggerTestItem(crate, crate)", "error: Native reference to 'Trigger' expected, got 'Item'"},
    });
    s.scene->Update();
    EXPECT_EQ(s.h.Eval("TriggerGetItemList(zone).len()"), "0") << "the crate starts above the trigger";
    int frames = 0;
    // Allows up to 300 updates, five simulated seconds at 1/60 s. More than five frames shows the
    // crate started outside the trigger.
    while (s.h.Eval("TriggerTestItem(zone, crate)") == "false" && frames < 300)
    {
        s.scene->Update();
        ++frames;
    }
    ASSERT_LT(frames, 300) << "the crate never fell into the trigger";
    EXPECT_GT(frames, 5);
    RunCases(s.h, {
        {"Names(TriggerGetItemList(zone))", "Crate"},
        {"TriggerTestItem(zone, ground)", "false"},
        {"TriggerGetItemList(flat).len()", "0"},
    });
    // Staying: still there many frames later, resting on the ground.
    for (int frame = 0; frame < 60; ++frame)
        s.scene->Update();
    EXPECT_EQ(s.h.Eval("Names(TriggerGetItemList(zone))"), "Crate");
    // Leaving: the trigger moves away; the records change at the next test.
    ASSERT_TRUE(s.h.Run("ItemSetPosition(SceneFindItem(g_scene, \"Catch\"), Vector(100, 1, 0));"));
    // The test answers from what the last update recorded, so the move is seen only after the next
    // update.
    EXPECT_EQ(s.h.Eval("TriggerTestItem(zone, crate)"), "true") << "until the next update";
    s.scene->Update();
    RunCases(s.h, {
        {"TriggerGetItemList(zone).len()", "0"},
        {"TriggerTestItem(zone, crate)", "false"},
    });
}

} // namespace
