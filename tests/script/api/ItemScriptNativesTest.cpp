/*
 * Tests the item natives for script units, command lists and motions. UnitStage installs file
 * access and scene services, then makes a scene whose items carry script units. It binds g_box and
 * g_other to that scene and g_bare to a plain scene, and neither scene is set up. Units are
 * appended with AddUnit and opened either through ItemSetupScript or by calling Setup on each
 * unit. What the units report lands in the script array events, which Events joins with "|".
 * Motion tests add two one-second paths and read blend weights from the player's source list
 * through WeightOf.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../../support/InstalledFileAccess.h"
#include "../../support/MotionPath.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "platform/Platform.h"
#include "platform/io/FileSystemAccess.h"
#include "scene/SceneServices.h"
#include "scene/nAutomationSource.h"
#include "scene/nItem.h"
#include "scene/nMotion.h"
#include "scene/nMotionPlayer.h"
#include "scene/nScene.h"
#include "script/ScriptSceneSubsystems.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptUnit.h"
#include "script/base/nScriptedObject.h"
#include "script/nCObject.h"

using zztest::PlainItem;
using zztest::RunCases;
using zztest::ScriptHarness;

namespace {

// Script file holding the unit classes these tests use: Talker, Listener, Remover, RemoverOnSetup
// and Again.
constexpr const char* kUnits = "@test/items/units.nut";

// Items of a scene of the script runtime's makers (so each has script
// units), never set up: "g_box" and "g_other"; "g_bare" is an item of a
// scene without scripts.
struct UnitStage
{
    UnitStage()
    {
        // File access and services are installed before the scene is made, so that scene is built
        // with the script runtime's makers.
        fileAccess.emplace(zztest::kPlatformMounts);
        InstallSceneServices(&makers);
        scene = new nScene(h.vm);
        scene->AddRef();
        box = Add(scene, new PlainItem("box"), "g_box", true);
        other = Add(scene, new PlainItem("other"), "g_other", true);
        // bareScene is a member, constructed before the constructor body installs the services,
        // which is why g_bare finds no script system.
        bare = Add(&bareScene, new PlainItem("bare"), "g_bare", false);
        EXPECT_TRUE(zztest::BindReference<objectTypeScene3d>(h, "g_scene", scene));
    }
    ~UnitStage()
    {
        // Only scene is released here; bareScene is a member and is destroyed along with the
        // stage.
        nSharedObject::Release(scene);
        InstallSceneServices(nullptr);
        fileAccess.reset();
    }
    UnitStage(const UnitStage&) = delete;
    UnitStage& operator=(const UnitStage&) = delete;
    std::optional<zztest::InstalledFileAccess> fileAccess;

    // Adds the item to the scene, passing bind through to AddItem, then binds a reference to it
    // under the script name slot. Returns the item so the stage can keep the pointer.
    PlainItem* Add(nScene* to, PlainItem* item, const char* slot, bool bind)
    {
        to->AddItem(item, bind);
        EXPECT_TRUE(zztest::BindReference<objectTypeItem>(h, slot, item));
        return item;
    }
    // A unit of the class in the units file, appended to the item's list.
    void AddUnit(nMItem* item, const char* className)
    {
        nScriptedObject* units = item->GetScriptedObject();
        nScriptUnit* unit = units->AddScriptUnit(units->CreateScriptUnit());
        unit->SetScriptPath(kUnits);
        unit->SetClassName(className);
    }
    // Joins the recorded events with "|", oldest first.
    std::string Events() { return h.Eval("events.reduce(@(a, b) a + \"|\" + b)"); }

    ScriptSceneSubsystems makers;
    ScriptHarness h;
    nScene* scene = nullptr;
    nScene bareScene;
    PlainItem* box = nullptr;
    PlainItem* other = nullptr;
    PlainItem* bare = nullptr;
};

// Follows a unit from none, through ItemSetScript, to open after ItemSetupScript. A set on a box
// without units creates one unit, and later sets change that same unit; index 0x100000000 is cut
// to 0.
TEST(ItemScriptNatives, UnitsFromSetToOpen)
{
    UnitStage s;
    ASSERT_NE(s.box->GetScriptedObject(), nullptr);
    ASSERT_TRUE(s.h.Run(std::string("g_units <- \"") + kUnits + "\";"));
    RunCases(s.h, {
        {"ItemGetScriptInstance(g_bare)", "error: No script system in scene!"},
        {"ItemSetScript(g_bare, \"a.nut\", \"A\")", "error: No script system in scene!"},
        {"ItemHasScript(g_bare, \"A\")", "error: No script system in scene!"},
        {"ItemGetScriptInstanceCount(g_box)", "0"},
        {"ItemGetScriptInstance(g_box)", "error: Item 'box' has no script unit."},
        {"ItemGetScriptInstanceFromClass(g_box, \"Talker\")", "error: Script unit not found"},
        {"ItemHasScript(g_box, \"Talker\")", "false"},
        {"ItemSetScript(g_box, \"a.nut\", \"A\")", "null"},
        {"ItemGetScriptInstanceCount(g_box)", "1"},
        {"ItemSetScript(g_box, g_units, \"Talker\")", "null"},
        {"ItemGetScriptInstanceCount(g_box)", "1"},
        {"ItemGetScriptInstance(g_box)", "error: Script unit for 'box' is not open."},
        {"ItemGetScriptInstanceFromIndex(g_box, 0)", "error: Script unit for 'box' is not open."},
        {"ItemHasScript(g_box, \"Talker\")", "true"},
        {"ItemHasScript(g_box, \"talker\")", "false"},
        {"ItemSetupScript(g_box)", "null"},
        {"ItemGetScriptInstance(g_box) instanceof Talker", "true"},
        {"ItemGetScriptInstanceFromClass(g_box, \"Talker\") == ItemGetScriptInstance(g_box)", "true"},
        {"ItemGetScriptInstanceFromIndex(g_box, 0) == ItemGetScriptInstance(g_box)", "true"},
        // Walks stay inside the list.
        {"ItemGetScriptInstanceFromIndex(g_box, 1)", "error: Index out of range."},
        {"ItemGetScriptInstanceFromIndex(g_box, -1)", "error: Index out of range."},
        {"ItemGetScriptInstanceFromIndex(g_box, 0x100000000) == ItemGetScriptInstance(g_box)", "true"},
        // A second set changes the unit, not its instance.
        {"ItemSetScript(g_box, g_units, \"Listener\")", "null"},
        {"ItemGetScriptInstance(g_box) instanceof Talker", "true"},
        {"ItemHasScript(g_box, \"Listener\")", "true"},
    });
    // The constructor ran once, at setup; the later set to Listener made no new instance.
    EXPECT_EQ(s.Events(), "Talker made");
    // A second unit, in list order.
    s.AddUnit(s.box, "Listener");
    RunCases(s.h, {
        {"ItemGetScriptInstanceCount(g_box)", "2"},
        {"ItemGetScriptInstanceFromIndex(g_box, 1)", "error: Script unit for 'box' is not open."},
        {"ItemGetScriptInstanceFromIndex(g_box, 2)", "error: Index out of range."},
    });
}

TEST(ItemScriptNatives, ResetTellsEveryUnit)
{
    UnitStage s;
    // Both units are opened by hand in list order; ItemReset must then call OnReset on each of
    // them in that same order.
    s.AddUnit(s.box, "Talker");
    s.AddUnit(s.box, "Listener");
    for (const nList<nScriptUnit*>::Node* node = s.box->GetScriptedObject()->GetScriptUnits().GetHead(); node;
         node = node->next)
        ASSERT_TRUE(node->value->Setup());
    EXPECT_EQ(s.h.Eval("ItemReset(g_box)"), "null");
    EXPECT_EQ(s.Events(), "Talker made|Talker.OnReset box|Listener.OnReset");
}

// Scripts that empty the scene of the item the native works on: the item
// and its scene outlive the call (run under asan to see it).
TEST(ItemScriptNatives, HandlersMayEmptyTheSceneUnderTheNative)
{
    {
        UnitStage s;
        // Remover's OnReset empties the scene while ItemReset is still running; afterwards g_box
        // refers to a deleted object.
        s.AddUnit(s.box, "Remover");
        ASSERT_TRUE(s.box->GetScriptedObject()->GetScriptUnits().GetHead()->value->Setup());
        EXPECT_EQ(s.h.Eval("ItemReset(g_box)"), "null");
        EXPECT_EQ(s.Events(), "Remover.OnReset");
        EXPECT_EQ(s.scene->GetItemCount(), 0u);
        EXPECT_EQ(s.h.Eval("ItemGetName(g_box)"), "error: Native reference to 'Item' expected, got 'Deleted'");
    }
    {
        UnitStage s;
        // The same case, but here the unit's constructor empties the scene while ItemSetupScript
        // is running.
        s.AddUnit(s.box, "RemoverOnSetup");
        EXPECT_EQ(s.h.Eval("ItemSetupScript(g_box)"), "null");
        EXPECT_EQ(s.Events(), "RemoverOnSetup made");
        EXPECT_EQ(s.scene->GetItemCount(), 0u);
    }
}

TEST(ItemScriptNatives, AUnitSetUpFromItsOwnConstructorEndsAtTheBound)
{
    UnitStage s;
    // g_target is g_box itself, so the Again unit's own setup comes back to this same item. The
    // events must show more than one level and at most 40, with the item still named box.
    ASSERT_TRUE(zztest::BindReference<objectTypeItem>(s.h, "g_target", s.box));
    s.AddUnit(s.box, "Again");
    s.h.Eval("ItemSetupScript(g_box)");
    const int depth = std::stoi(s.h.Eval("events.len()"));
    EXPECT_GT(depth, 1);
    EXPECT_LE(depth, 40);
    EXPECT_EQ(s.h.Eval("ItemGetName(g_box)"), "box");
    // One instance stays (the others are freed: run under asan to see it).
    EXPECT_EQ(s.h.Eval("ItemGetScriptInstance(g_box) instanceof Again"), "true");
}

TEST(ItemScriptNatives, CommandLists)
{
    UnitStage s;
    RunCases(s.h, {
        {"ItemIsCommandListDone(g_box)", "true"},
        {"ItemSetCommandList(g_box, \"toposition 1, 4, 0, 0;\")", "null"},
        {"ItemIsCommandListDone(g_box)", "false"},
        {"ItemResetCommandList(g_box)", "null"},
        {"ItemIsCommandListDone(g_box)", "true"},
        {"ItemSetCommandList(g_box, \"toposition 1, 4, 0, 0;\")", "null"},
    });
    // Halfway through the move, x is 2 of 4 and the list is not yet done.
    s.box->Update(0.5f);
    EXPECT_NEAR(s.box->GetItem()->GetPosition().x, 2.0f, 1e-4f);
    EXPECT_EQ(s.h.Eval("ItemIsCommandListDone(g_box)"), "false");
    // A further 0.6 s and then 0.1 s, 1.2 s in all, pass the end of the move: x is 4 and the list
    // is done.
    s.box->Update(0.6f);
    s.box->Update(0.1f);
    EXPECT_NEAR(s.box->GetItem()->GetPosition().x, 4.0f, 1e-4f);
    EXPECT_EQ(s.h.Eval("ItemIsCommandListDone(g_box)"), "true");
    // The compiler logs what it cannot read; the list is then done.
    EXPECT_EQ(s.h.Eval("ItemSetCommandList(g_box, \"nosuchcommand 1;\")"), "null");
    EXPECT_EQ(s.h.Eval("ItemIsCommandListDone(g_box)"), "true");
}

// Two motions over one second: "slide" moves x from 0 to 10, "lift" y.
void AddMotions(nMItem* item)
{
    // Each path is keyed at 0 s and 1 s, so under slide x is 10 t; after 0.5 s that is 5.
    nMotion* slide = new nMotion;
    slide->SetName("slide");
    zztest::FillPath(*slide, {{0.0f, 0, 0, 0}, {1.0f, 10, 0, 0}});
    nMotion* lift = new nMotion;
    lift->SetName("lift");
    zztest::FillPath(*lift, {{0.0f, 0, 0, 0}, {1.0f, 0, 10, 0}});
    item->GetMotionPlayer()->AddMotion(slide);
    item->GetMotionPlayer()->AddMotion(lift);
}

// Walks the player's source list to index; -1 marks an index past the end of the list.
float WeightOf(nMItem* item, int index)
{
    const auto* node = item->GetMotionPlayer()->GetSources().GetHead();
    for (int i = 0; node && i < index; ++i)
        node = node->next;
    return node ? node->value->GetBlendWeight() : -1.0f;
}

// A script keeping a motion keeps it alive past its player's list.
TEST(ItemScriptNatives, AMotionReferenceHoldsItsMotion)
{
    UnitStage s;
    AddMotions(s.box);
    nMotion* lift = s.box->GetMotionPlayer()->FindMotion("lift");
    ASSERT_NE(lift, nullptr);
    // Each script reference adds one to the count, and clearing both references must give back
    // exactly the starting count.
    const int32_t before = lift->GetRefCount();
    ASSERT_TRUE(s.h.Run("m <- ItemGetMotionFromIndex(g_box, 1); again <- ItemGetMotionFromIndex(g_box, 1);"));
    EXPECT_EQ(lift->GetRefCount(), before + 2);
    EXPECT_EQ(s.h.Eval("MotionGetName(m)"), "lift");
    ASSERT_TRUE(s.h.Run("m <- null; again <- null;"));
    EXPECT_EQ(lift->GetRefCount(), before);
}

TEST(ItemScriptNatives, MotionsStartFadeAndStop)
{
    UnitStage s;
    AddMotions(s.box);
    // There is no property provider because the item was never set up.
    ASSERT_EQ(s.box->GetMotionPlayer()->GetPropertyProvider(), nullptr) << "the item is not set up";
    // The first motion's name is read from the player, so the check holds whatever order AddMotion
    // keeps.
    const std::string first = s.box->GetMotionPlayer()->GetMotions().GetHead()->value->GetName().GetText();
    RunCases(s.h, {
        {"ItemGetMotionCount(g_box)", "2"},
        {"ItemGetMotionCount(g_other)", "0"},
        {"MotionGetName(ItemGetMotionFromIndex(g_box, 0))", first.c_str()},
        {"ItemGetMotionFromIndex(g_box, 0).type()", "33"},
        {"ItemGetMotionFromIndex(g_box, 2)", "error: Index out of range."},
        {"ItemGetMotionFromIndex(g_box, -1)", "error: Index out of range."},
        {"ItemGetMotionFromIndex(g_other, 0)", "error: Index out of range."},
        {"ItemSetMotion(g_box, \"slide\", 0).type()", "50"},
    });
    // Started on an item never set up, the motion still moves it.
    s.box->Update(0.5f);
    EXPECT_NEAR(s.box->GetItem()->GetPosition().x, 5.0f, 1e-3f);
    EXPECT_FLOAT_EQ(WeightOf(s.box, 0), 1.0f);

    // Fading over half a second: both halfway after a quarter.
    ASSERT_EQ(s.h.Eval("ItemSetMotion(g_box, \"lift\", 0.5).type()"), "50");
    // With a fade of 0.5, a quarter second in, the old source weighs 0.5 and the new source 0.5.
    s.box->Update(0.25f);
    EXPECT_NEAR(WeightOf(s.box, 0), 0.5f, 1e-4f);
    EXPECT_NEAR(WeightOf(s.box, 1), 0.5f, 1e-4f);
    // 0.55 s in all passes the end of the fade, so the old source is removed.
    s.box->Update(0.3f);
    ASSERT_EQ(s.box->GetMotionPlayer()->GetSources().GetCount(), 1u) << "the faded-out source leaves";
    EXPECT_FLOAT_EQ(WeightOf(s.box, 0), 1.0f);

    // Fade 0, or a fade that is not a number: the others fall silent at once.
    for (const char* fade : {"0", "0.0 / 0.0", "-1.0 / 0.0"})
    {
        // The new source is last in the list and takes full weight at once. The one before it
        // drops to 0 and is gone after the next update.
        ASSERT_EQ(s.h.Eval(std::string("ItemSetMotion(g_box, \"slide\", ") + fade + ").type()"), "50") << fade;
        const uint32_t count = s.box->GetMotionPlayer()->GetSources().GetCount();
        EXPECT_FLOAT_EQ(WeightOf(s.box, int(count) - 1), 1.0f) << fade;
        EXPECT_FLOAT_EQ(WeightOf(s.box, int(count) - 2), 0.0f) << fade;
        s.box->Update(0.1f);
        EXPECT_EQ(s.box->GetMotionPlayer()->GetSources().GetCount(), 1u) << fade;
    }

    // An unknown name starts nothing and leaves the running source alone.
    EXPECT_EQ(s.h.Eval("ItemSetMotion(g_box, \"fly\", 0).isNull()"), "true");
    EXPECT_TRUE(s.h.log.HasLine("[*] Item 'box' has no motion 'fly'.\n"));
    // The running source stays, alone and at full weight.
    EXPECT_EQ(s.box->GetMotionPlayer()->GetSources().GetCount(), 1u);
    EXPECT_FLOAT_EQ(WeightOf(s.box, 0), 1.0f);

    // Stopping all empties the list at once; a new start begins from empty.
    EXPECT_EQ(s.h.Eval("ItemStopAllMotions(g_box)"), "null");
    // Stopping all motions empties the list at once, with no update needed.
    EXPECT_EQ(s.box->GetMotionPlayer()->GetSources().GetCount(), 0u);
    ASSERT_TRUE(s.h.Run("g_source <- ItemSetMotion(g_box, \"lift\", 1);"));
    EXPECT_EQ(s.box->GetMotionPlayer()->GetSources().GetCount(), 1u);
}

// The relative flag is read when a source starts, so sources started earlier keep false. Setting
// the flag back to false clears it on the player.
TEST(ItemScriptNatives, TheRelativeFlagReachesOnlyLaterSources)
{
    UnitStage s;
    AddMotions(s.box);
    RunCases(s.h, {
        {"AnimationSourceIsRelative(ItemSetMotion(g_box, \"slide\", 0))", "false"},
        {"ItemSetMotionRelative(g_box, true)", "null"},
        {"AnimationSourceIsRelative(ItemSetMotion(g_box, \"lift\", 1))", "true"},
        {"ItemSetMotionRelative(g_box, false)", "null"},
        {"AnimationSourceIsRelative(ItemSetMotion(g_box, \"slide\", 1))", "false"},
    });
    EXPECT_EQ(s.box->GetMotionPlayer()->GetFlags() & nMotionPlayer::FlagRelative, 0u);
}

// The reference to a started source keeps it after the item lets it go.
TEST(ItemScriptNatives, SourcesOutliveTheirPlayerInScripts)
{
    UnitStage s;
    AddMotions(s.box);
    // g_source must keep the started source alive after all motions are stopped and after the item
    // itself is deleted.
    ASSERT_TRUE(s.h.Run("g_source <- ItemSetMotion(g_box, \"slide\", 0); ItemStopAllMotions(g_box);"));
    ASSERT_TRUE(s.scene->DeleteItem(s.box));
    EXPECT_EQ(s.h.Eval("AnimationSourceIsRelative(g_source)"), "false");
}

} // namespace
