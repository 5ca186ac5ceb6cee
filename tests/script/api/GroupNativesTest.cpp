// The Group natives: membership, names, root items, matrix offsets,
// visibility, set-up and reset without bodies, motions, and members a scene
// removed while they stayed in a group.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../../support/ItemProbes.h"
#include "../../support/MotionPath.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptSceneStage.h"
#include "physics/nBulletWorld.h"
#include "scene/nGroup.h"
#include "scene/nIItemEvent.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nMotion.h"
#include "scene/nScene.h"
#include "script/base/ObjectType.h"
#include "video/nResourceFactories.h"

using zztest::RunCases;
using zztest::ScriptHarness;

namespace {

// Notes set-up and reset, and runs a hook on set-up.
class JournalEvent : public nIItemEvent
{
public:
    // The journal is held by reference and belongs to the test; an empty hook is allowed and is
    // skipped at set-up.
    JournalEvent(std::vector<std::string>& journal, std::function<void()> onSetup = {})
        : m_journal(journal), m_onSetup(std::move(onSetup))
    {
    }
    void OnSetup(nMItem* item) override
    {
        // Each entry is the verb followed by the item's name, for example "setup Crate", so a test
        // can compare the whole order of calls across items as one vector.
        m_journal.push_back(std::string("setup ") + item->GetName().GetText());
        // The hook runs after the entry is written, so the set-up of the item whose handler
        // changes the scene is always journaled.
        if (m_onSetup)
            m_onSetup();
    }
    void OnReset(nMItem* item) override { m_journal.push_back(std::string("reset ") + item->GetName().GetText()); }

private:
    // Borrowed: the vector lives in the test body, and the events only append to it.
    std::vector<std::string>& m_journal;
    std::function<void()> m_onSetup;
};

// A scene with a Bullet world holding "crate.nms" as "g", and three plain
// items bound by name: "a" and "b" (roots), "c" (an elsewhere parent) and
// "d" (its child).
struct GroupStage : zztest::ScriptSceneStage
{
    // Each plain item goes into the scene before its name is bound, so every script slot refers to
    // an item the scene holds; the crate file loads last, and its members are then found by name.
    GroupStage() : ScriptSceneStage(Physics::Bullet)
    {
        // The slot points at this stage's own member, so the reference is valid only while the
        // stage lives.
        zztest::BindReference<objectTypeResourceFactories>(h, "g_factories", &factories);
        for (const char* name : {"a", "b", "c", "d"})
        {
            auto* item = new zztest::PlainItem(name);
            scene->AddItem(item, false);
            zztest::BindReference<objectTypeItem>(h, name, item);
        }
        // The load's result lands in the root slot g, which every test then passes to the Group
        // natives.
        EXPECT_TRUE(h.Run("g <- SceneLoad(g_scene, \"@test/scenes/crate.nms\");"));
    }
    // Returns the nItem under the managed item that Find gives for the name; parents, matrices and
    // flags are read through it.
    nItem* Part(const char* name) { return Find(name)->GetItem(); }
    btDiscreteDynamicsWorld* Bullet()
    {
        // The cast holds because the stage is built with Bullet physics; it gives the Bullet world
        // whose collision objects the set-up test counts.
        return static_cast<nBulletWorld*>(scene->GetPhysicWorld())->GetBulletWorld();
    }

    nResourceFactories factories;
};

TEST(GroupNatives, MembershipAndNames)
{
    GroupStage s;
    // Adding the same member twice lists it twice, and one removal takes out one copy; removing b,
    // which is not a member, still returns null. An empty name reads back as null.
    RunCases(s.h, {
        {"GroupGetName(g)", "@test/scenes/crate.nms"},
        {"Names(GroupGetItemList(g))", "Crate Lid Joint"},
        {"GroupAddItem(g, a)", "null"},
        {"GroupAddItem(g, a)", "null"},
        {"Names(GroupGetItemList(g))", "Crate Lid Joint a a"},
        {"GroupRemoveItem(g, a)", "null"},
        {"Names(GroupGetItemList(g))", "Crate Lid Joint a"},
        {"GroupItemIsMember(g, a)", "true"},
        {"GroupRemoveItem(g, a)", "null"},
        {"GroupItemIsMember(g, a)", "false"},
        {"GroupRemoveItem(g, b)", "null"},
        {"NameOf(GroupFindItem(g, \"Lid\"))", "Lid"},
        {"GroupFindItem(g, \"Nope\")", "error: Item not found"},
        {"GroupSetName(g, \"Box\")", "null"},
        {"GroupGetName(g)", "Box"},
        {"GroupSetName(g, \"\")", "null"},
        {"GroupGetName(g)", "null"},
        {"GroupSetupScript(g)", "null"},
        {"GroupOffsetMatrix(g, Vector())", "error: Invalid instance type"},
        {"GroupSetRootItem(g, SceneFindItem(g_scene, \"Joint\"))", "error: Item has no transform."},
        {"GroupRenderSetup(g, g_factories)", "null"},
    });
    // The failed find both raises a script error and logs a line; that line still uses the file
    // path, because the rename to Box comes later in the cases.
    EXPECT_TRUE(s.h.log.HasLine("[*] No item 'Nope' in group '@test/scenes/crate.nms'.\n"));
    // The set-up-script native only writes this stub line and returns null.
    EXPECT_TRUE(s.h.log.HasLine("[V] GroupSetupScript: STUB\n"));
}

TEST(GroupNatives, RootItemsTakeTheParentlessMembers)
{
    GroupStage s;
    // A member that hangs elsewhere keeps its parent throughout.
    s.Part("d")->SetParent(s.Part("c"));
    // d is a member with a parent, and no root is reported until one is set. Setting a root
    // re-parents Crate, the member without a parent, while Lid keeps Crate and d keeps c. NullItem
    // detaches Crate again.
    RunCases(s.h, {
        {"GroupAddItem(g, d)", "null"},
        {"GroupGetRootItem(g).isNull()", "true"},
        {"GroupSetRootItem(g, a)", "null"},
        {"NameOf(GroupGetRootItem(g))", "a"},
        {"NameOf(ItemGetParent(SceneFindItem(g_scene, \"Crate\")))", "a"},
        {"NameOf(ItemGetParent(SceneFindItem(g_scene, \"Lid\")))", "Crate"},
        {"GroupSetRootItem(g, b)", "null"},
        {"NameOf(ItemGetParent(SceneFindItem(g_scene, \"Crate\")))", "b"},
        {"NameOf(ItemGetParent(d))", "c"},
        {"GroupSetRootItem(g, NullItem)", "null"},
        {"GroupGetRootItem(g).isNull()", "true"},
        {"NameOf(ItemGetParent(SceneFindItem(g_scene, \"Crate\")))", "(none)"},
        {"NameOf(ItemGetParent(SceneFindItem(g_scene, \"Lid\")))", "Crate"},
        {"NameOf(ItemGetParent(d))", "c"},
    });
}

TEST(GroupNatives, OffsetsMoveOnlyParentlessMembersAndInvisibilityReachesAll)
{
    GroupStage s;
    RunCases(s.h, {
        {"GroupOffsetMatrix(g, (function() { local m = Matrix4(); m.SetRow(3, Vector(0, 1, 0, 1)); "
         "return m; })())",
         "null"},
        {"GroupSetInvisible(g, true)", "null"},
    });
    // The offset's last row carries the move (0, 1, 0). Crate's world column reads (1, 1, 0), so
    // it started at x = 1. Lid's world column (1, 2, 0) is Crate's plus Lid's local (0, 1, 0), so
    // Lid moved only through its parent.
    EXPECT_EQ(s.Part("Crate")->GetMatrix().GetColumn(3), nVector(1, 1, 0, 1));
    EXPECT_EQ(s.Part("Lid")->GetPosition(), nVector(0, 1, 0, 1)) << "a child keeps its local placement";
    EXPECT_EQ(s.Part("Lid")->GetMatrix().GetColumn(3), nVector(1, 2, 0, 1));
    // Invisibility reaches both members, Crate and its child Lid. The plain item a is no member
    // and stays visible.
    EXPECT_TRUE(s.Part("Lid")->HasFlag(nItem::FlagInvisible));
    EXPECT_TRUE(s.Part("Crate")->HasFlag(nItem::FlagInvisible));
    EXPECT_FALSE(s.Part("a")->HasFlag(nItem::FlagInvisible));
    // Clearing the flag walks the same members, so Lid shows again.
    EXPECT_EQ(s.h.Eval("GroupSetInvisible(g, false)"), "null");
    EXPECT_FALSE(s.Part("Lid")->HasFlag(nItem::FlagInvisible));
}

TEST(GroupNatives, SetUpWithoutBodiesAndResetEveryMember)
{
    GroupStage s;
    std::vector<std::string> journal;
    // The crate gets a body description: only a scene set-up builds it.
    nMItem* crate = s.Find("Crate");
    // A dynamic mode and a 1x1x1 box of mass 1 give Crate everything a body needs. A count of zero
    // after GroupSetup therefore shows that the group builds no bodies.
    crate->GetPhysicDesc().mode = nPhysicMode::Dynamic;
    auto* shape = new nPhysicShape;
    shape->SetPrimitive(nVector(1, 1, 1), nPhysicShapeType::Box);
    shape->mass = 1.0f;
    crate->GetPhysicDesc().shapes.InsertAfter(shape, nullptr);
    // Both items get a journal over the same vector, so the order across Crate and Lid is
    // recorded.
    crate->SetEvent(new JournalEvent(journal));
    s.Find("Lid")->SetEvent(new JournalEvent(journal));
    RunCases(s.h, {
        {"GroupSetup(g)", "null"},
        {"GroupReset(g)", "null"},
    });
    // Set-up walks the members in list order, Crate then Lid, and reset does the same.
    EXPECT_EQ(journal, std::vector<std::string>({"setup Crate", "setup Lid", "reset Crate", "reset Lid"}));
    EXPECT_EQ(s.Bullet()->getNumCollisionObjects(), 0);
    // Setting Crate up through the scene builds its body, which shows the description was usable
    // all along.
    EXPECT_EQ(s.h.Eval("SceneSetupItem(g_scene, SceneFindItem(g_scene, \"Crate\"))"), "null");
    EXPECT_EQ(s.Bullet()->getNumCollisionObjects(), 1);
}

TEST(GroupNatives, MotionsStartOnEveryMemberThatHasThem)
{
    GroupStage s;
    // One shared motion goes to both players, so each member can start it by name.
    nSharedPtr<nMotion> motion(new nMotion);
    motion->SetName("Open");
    zztest::FillPath(*motion, {{0.0f, 0, 0, 0}, {1.0f, 0, 1, 0}});
    s.Find("Lid")->GetMotionPlayer()->AddMotion(motion);
    s.Find("Crate")->GetMotionPlayer()->AddMotion(motion);
    // An inactive member still takes it: groups do not look at activity.
    s.scene->SetItemActive(s.Find("Crate"), false, false);
    ASSERT_TRUE(s.h.Run("inf <- 1e38 * 1e38;"));
    // Each start returns a source group with one source per member that holds the named motion:
    // two for Open, none for the unknown Shut. The third argument of the second start is -inf.
    RunCases(s.h, {
        {"AnimationSourceGroupGetSourceCount(first <- GroupSetMotion(g, \"Open\", 1))", "2"},
        {"AnimationSourceGroupGetSourceCount(GroupSetMotion(g, \"Shut\", 1))", "0"},
        {"AnimationSourceGroupGetSourceCount(second <- GroupSetMotion(g, \"Open\", -inf))", "2"},
        {"first.type()", "51"},
    });
    // The second start replaced the first: it is in at once, the first is
    // fading out from where it was.
    nMotionPlayer* lid = s.Find("Lid")->GetMotionPlayer();
    // Lid's player now holds both starts: the older one at the head, marked stopping, and the
    // newer one at the tail at full weight.
    ASSERT_EQ(lid->GetSources().GetCount(), 2u);
    EXPECT_TRUE(lid->GetSources().GetHead()->value->stopping);
    EXPECT_FLOAT_EQ(lid->GetSources().GetTail()->value->weight, 1.0f);
    // Dropping both script references leaves Lid's sources in place, so the player keeps them
    // apart from the script.
    ASSERT_TRUE(s.h.Run("first = null; second = null;"));
    EXPECT_EQ(lid->GetSources().GetCount(), 2u);
}

TEST(GroupNatives, MembersTheSceneRemovedAreNotHandedOut)
{
    GroupStage s;
    // The second file adds the instance Inst, and ig is the group "Parts" found through that
    // instance.
    ASSERT_TRUE(s.h.Run("SceneLoad(g_scene, \"@test/scenes/instances.nms\"); "
                        "inst <- SceneFindItem(g_scene, \"Inst\"); "
                        "ig <- SceneFindGroup(inst, \"Parts\");"));
    // The instance's own group, which the instance holds beside the scene.
    nGroup* instanced = s.Find("Inst")->GetInstancedGroup();
    ASSERT_NE(instanced, nullptr);
    // Bound as a plain group reference, so the script can still reach the group after the scene
    // drops it.
    zztest::BindReference<objectTypeGroup>(s.h, "held", instanced);
    // Once the scene deletes the group and flushes, the members read as gone. Lists are empty and
    // finds fail, while set-up, reset, visibility, root and motion calls return null without
    // reaching the removed items.
    RunCases(s.h, {
        {"Names(GroupGetItemList(held))", "Crate Lid Joint"},
        {"SceneDeleteGroup(g_scene, held)", "null"},
        {"SceneFlushDeletionQueue(g_scene)", "null"},
        {"GroupGetItemList(held).len()", "0"},
        {"SceneGetItemList(inst).len()", "0"},
        {"GroupFindItem(held, \"Lid\")", "error: Item not found"},
        {"SceneFindItem(inst, \"Lid\")", "error: Item 'Lid' not found."},
        {"GroupSetup(held)", "null"},
        {"GroupReset(held)", "null"},
        {"GroupSetInvisible(held, true)", "null"},
        {"GroupSetRootItem(held, a)", "null"},
        {"AnimationSourceGroupGetSourceCount(GroupSetMotion(held, \"Open\", 0))", "0"},
        {"GroupGetItemList(ig).len()", "0"},
    });
    EXPECT_EQ(instanced->GetMembers().GetCount(), 3u) << "they linger, unused";
    // The root set on held re-parented nobody, since a has no children.
    EXPECT_TRUE(s.Part("a")->GetChildren().IsEmpty());
}

TEST(GroupNatives, HandlersChangingTheGroupDuringSetUp)
{
    GroupStage s;
    std::vector<std::string> journal;
    // The crate's set-up deletes the lid and drops the group from the scene.
    s.Find("Crate")->SetEvent(new JournalEvent(journal, [&] {
        s.scene->DeleteItem(s.Find("Lid"));
        s.scene->DeleteGroup(s.scene->FindGroup("@test/scenes/crate.nms"));
    }));
    s.Find("Lid")->SetEvent(new JournalEvent(journal));
    EXPECT_EQ(s.h.Eval("GroupSetup(g)"), "null");
    // Lid is never set up once it has been deleted mid-walk.
    EXPECT_EQ(journal, std::vector<std::string>({"setup Crate"}));
    // The scene held the group's last count: it went with the call.
    EXPECT_EQ(s.h.Eval("GroupGetItemList(g)"), "error: Native reference to 'Group' expected, got 'Deleted'");
    // An emptied scene: the walk goes on over nothing.
    ASSERT_TRUE(s.h.Run("SceneFlushDeletionQueue(g_scene); g = SceneLoad(g_scene, \"@test/scenes/crate.nms\");"));
    // This time the hook empties the whole scene from inside the walk.
    s.Find("Crate")->SetEvent(new JournalEvent(journal, [&] { s.scene->DeleteContent(true); }));
    s.Find("Lid")->SetEvent(new JournalEvent(journal));
    EXPECT_EQ(s.h.Eval("GroupSetup(g)"), "null");
    EXPECT_EQ(s.scene->GetItemCount(), 0u);
    // Only Crate is journaled again; the second entry comes from this round.
    EXPECT_EQ(journal, std::vector<std::string>({"setup Crate", "setup Crate"}));
}

} // namespace
