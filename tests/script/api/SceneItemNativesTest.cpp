// The Scene natives that add, find, list, duplicate, activate and delete a
// scene's items and groups, and start motions on many items at once.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../support/ItemProbes.h"
#include "../../support/MotionPath.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptSceneStage.h"
#include "scene/nGroup.h"
#include "scene/nIItemEvent.h"
#include "scene/nItemKinds.h"
#include "scene/nMItem.h"
#include "scene/nMotion.h"
#include "scene/nMotionPlayer.h"
#include "scene/nScene.h"
#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "video/nNullRenderer.h"

using zztest::ExprCase;
using zztest::RunCases;
using zztest::ScriptHarness;

namespace {

// An item event that runs a hook, so tests can act from inside a native.
class HookEvent : public nIItemEvent
{
public:
    // An empty std::function makes the matching event do nothing.
    std::function<void(nMItem*)> onSetup;
    std::function<void(nMItem*, bool)> onActivate;
    // This forwards to onSetup when one is set. One test uses it to delete the item from inside
    // SceneSetupItem.
    void OnSetup(nMItem* item) override
    {
        if (onSetup)
            onSetup(item);
    }
    // This forwards to onActivate when one is set. Tests use it to record activation changes or to
    // empty the scene during a native.
    void OnActivate(nMItem* item, bool active) override
    {
        if (onActivate)
            onActivate(item, active);
    }
};

// "g_scene" and a second scene "g_other", each with one plain item
// ("g_item", "g_stranger").
struct ItemStage : zztest::ScriptSceneStage
{
    // Two scenes, each holding one plain item, let tests pass an item of the wrong scene.
    // Physics::None means no world is created.
    ItemStage() : ScriptSceneStage(Physics::None)
    {
        other = NewScene("g_other");
        item = new zztest::PlainItem("thing");
        scene->AddItem(item, false);
        stranger = new zztest::PlainItem("stranger");
        other->AddItem(stranger, false);
        zztest::BindReference<objectTypeItem>(h, "g_item", item);
        zztest::BindReference<objectTypeItem>(h, "g_stranger", stranger);
    }

    nScene* other = nullptr;
    zztest::PlainItem* item = nullptr;
    zztest::PlainItem* stranger = nullptr;
};

// Items are listed in the order they were added, after the existing "thing". The current camera
// stays null until SceneSetCurrentCamera is called. A name such as "%s%n" appears literally in the
// error text and can be used to create an object, so names are treated as text throughout.
TEST(SceneItemNatives, AddedItemsAreSetUpAndFoundByKind)
{
    ItemStage s;
    RunCases(s.h, {
        {"(cam <- SceneAddCamera(g_scene, \"Cam\")).type()", "27"},
        {"(lamp <- SceneAddLight(g_scene, \"Lamp\")).type()", "29"},
        {"(box <- SceneAddObject(g_scene, \"Box\")).type()", "28"},
        {"Names(SceneGetItemList(g_scene))", "thing Cam Lamp Box"},
        {"NameOf(SceneFindItem(g_scene, \"Lamp\"))", "Lamp"},
        {"SceneFindItem(g_scene, \"Lamp\").type()", "26"},
        {"SceneGetCurrentCamera(g_scene).isNull()", "true"},
        {"SceneSetCurrentCamera(g_scene, cam)", "null"},
        {"NameOf(SceneGetCurrentCamera(g_scene))", "Cam"},
        {"SceneGetCurrentCamera(g_scene).type()", "27"},
        {"SceneFindItem(g_scene, \"%s%n\")", "error: Item '%s%n' not found."},
        {"SceneAddObject(g_scene, \"%s%n\").type()", "28"},
    });
    // The C++ side confirms the setup work: the scene's light list holds only Lamp, Lamp is active
    // in the scene, and its motion player has a property provider.
    nMItem* lamp = s.Find("Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(s.scene->GetLights().GetCount(), 1u);
    EXPECT_TRUE(s.scene->IsItemActive(lamp));
    // Set up: the player writes the item's properties.
    EXPECT_NE(lamp->GetMotionPlayer()->GetPropertyProvider(), nullptr);
}

// Delete natives only queue their items, so the item list stays unchanged until
// SceneFlushDeletionQueue. Deleting an unknown light name is not an error. Passing a plain item to
// SceneDeleteObject is refused by kind. After the second flush, the lights A and C and the plain
// item are all gone, which leaves a length of 0. DeleteAllLights on a scene with no lights still
// returns null.
TEST(SceneItemNatives, DeletionWaitsForTheFlush)
{
    ItemStage s;
    ASSERT_TRUE(s.h.Run("SceneAddLight(g_scene, \"A\"); SceneAddLight(g_scene, \"B\"); "
                        "box <- SceneAddObject(g_scene, \"Box\"); SceneAddLight(g_scene, \"C\");"));
    RunCases(s.h, {
        {"SceneDeleteLight(g_scene, \"nothing\")", "null"},
        {"SceneDeleteLight(g_scene, \"B\")", "null"},
        {"SceneDeleteObject(g_scene, box)", "null"},
        {"SceneDeleteObject(g_scene, g_item)", "error: Native reference to 'Object' expected, got 'Item'"},
        {"Names(SceneGetItemList(g_scene))", "thing A B Box C"},
        {"SceneFlushDeletionQueue(g_scene)", "null"},
        {"Names(SceneGetItemList(g_scene))", "thing A C"},
        {"SceneDeleteAllLights(g_scene)", "null"},
        {"SceneDeleteItem(g_scene, g_item)", "null"},
        // Queued twice, deleted once.
        {"SceneDeleteItem(g_scene, g_item)", "null"},
        {"SceneFlushDeletionQueue(g_scene)", "null"},
        {"SceneGetItemList(g_scene).len()", "0"},
        {"SceneDeleteAllLights(g_scene)", "null"},
    });
}

// On a scene, "Inst/Lid" resolves the part after the slash inside the instance Inst. Lamp is not
// an instance, so "Lamp/Lid" fails and logs the sub-path message checked below. Lost has no
// members, so its list is empty and every lookup in it fails. Children lists hold only direct
// transform children: Inst holds Crate, and Crate holds Lid. For that reason FindItemChild from
// inst does not find Lid. Group and constraint lookups work on the instance as well as on the
// scene, and a constraint lookup by an item's name fails.
TEST(SceneItemNatives, PathsReachIntoInstances)
{
    ItemStage s;
    ASSERT_EQ(s.h.Eval("SceneLoad(g_scene, \"@test/scenes/instances.nms\").type()"), "25");
    ASSERT_TRUE(s.h.Run("inst <- SceneFindItem(g_scene, \"Inst\"); lost <- SceneFindItem(g_scene, \"Lost\"); "
                        "crate <- SceneFindItem(g_scene, \"Inst/Crate\");"));
    RunCases(s.h, {
        {"NameOf(SceneFindItem(g_scene, \"Inst/Lid\"))", "Lid"},
        {"SceneFindItem(g_scene, \"Lamp/Lid\")", "error: Item 'Lamp/Lid' not found."},
        {"SceneFindItem(g_scene, \"Lost/Lid\")", "error: Item 'Lost/Lid' not found."},
        // On an instance the whole text is one name.
        {"NameOf(SceneFindItem(inst, \"Lid\"))", "Lid"},
        {"SceneFindItem(inst, \"Inst/Lid\")", "error: Item 'Inst/Lid' not found."},
        {"SceneFindItem(lost, \"Lid\")", "error: Item 'Lid' not found."},
        {"Names(SceneGetItemList(inst))", "Crate Lid Joint"},
        {"SceneGetItemList(lost).len()", "0"},
        {"Names(SceneGetItemChildrenList(g_scene, inst))", "Crate"},
        {"Names(SceneGetItemChildrenList(g_scene, crate))", "Lid"},
        {"NameOf(SceneFindItemChild(g_scene, crate, \"Lid\"))", "Lid"},
        {"SceneFindItemChild(g_scene, inst, \"Lid\")", "error: Child item 'Lid' not found"},
        {"SceneFindItemChild(inst, crate, \"Lid\")", "error: Child item 'Lid' not found"},
        {"GroupGetName(SceneFindGroup(inst, \"Parts\"))", "Parts"},
        {"SceneFindGroup(inst, \"Nope\")", "error: Group 'Nope' not found."},
        {"SceneFindGroup(g_scene, \"Parts\").isNull()", "false"},
        {"SceneFindGroup(g_scene, \"%s\")", "error: Group '%s' not found."},
        {"NameOf(SceneFindConstraint(inst, \"Joint\"))", "Joint"},
        {"SceneFindConstraint(inst, \"Crate\")", "error: Constraint 'Crate' not found."},
        {"SceneFindConstraint(lost, \"Joint\")", "error: Constraint 'Joint' not found."},
    });
    // Only the Lamp case logs a line; the other failed lookups return their error without one.
    EXPECT_TRUE(s.h.log.HasLine("[*] Cannot solve sub-path 'Lid' on item 'Lamp'.\n"));
}

// The checks run in this order. A value that is not an object gives "Invalid object". An object of
// another kind, including plain items, lights and cameras, gives "Expected scene or instance". A
// null item gives the null scene message. In SceneFindItemChild, two nulls report the scene error,
// while a valid scene with a null start item reports the generic "Object is null".
TEST(SceneItemNatives, SceneOrInstanceArgumentsAreReadInTheirOrder)
{
    ItemStage s;
    ASSERT_TRUE(s.h.Run("lamp <- SceneAddLight(g_scene, \"Lamp\"); cam <- SceneAddCamera(g_scene, \"Cam\");"));
    RunCases(s.h, {
        {"SceneGetItemList(Vector())", "error: Invalid object, expected scene or instance."},
        {"SceneGetItemList(CObject())", "error: Expected scene or instance."},
        {"SceneGetItemList(NullItem)", "error: Scene/instance object is null."},
        {"SceneGetItemList(g_item)", "error: Expected scene or instance."},
        {"SceneGetItemList(lamp)", "error: Expected scene or instance."},
        {"SceneFindItem(cam, \"x\")", "error: Expected scene or instance."},
        {"SceneSetMotion(NullItem, \"x\", 0)", "error: Scene/instance object is null."},
        // The scene or instance is read before the start item.
        {"SceneFindItemChild(NullItem, NullItem, \"x\")", "error: Scene/instance object is null."},
        {"SceneFindItemChild(g_scene, NullItem, \"x\")", "error: Object is null"},
    });
}

TEST(SceneItemNatives, ActivationChangesTheBitNowAndTheArrayAtTheUpdate)
{
    ItemStage s;
    // The child's transform is parented to g_item, so the hierarchy natives below reach it, while
    // the plain SceneItemActivate leaves it alone.
    auto* child = new zztest::PlainItem("child");
    s.scene->AddItem(child, false);
    child->GetItem()->SetParent(s.item->GetItem());
    std::vector<std::string> events;
    auto* hook = new HookEvent;
    // Each event is recorded as the name followed by "+" or "-", so the test checks both which
    // item changed and in which direction, for example "child-".
    hook->onActivate = [&](nMItem* i, bool active) { events.push_back(i->GetName().GetText() + std::string(active ? "+" : "-")); };
    child->SetEvent(hook);
    RunCases(s.h, {
        {"SceneItemActivate(g_scene, g_item, false)", "null"},
    });
    // The item's own flag changes at once, but the scene's active array keeps it until Update.
    EXPECT_FALSE(s.item->IsActive());
    EXPECT_TRUE(s.scene->IsItemActive(s.item)) << "the array changes at the update";
    EXPECT_TRUE(child->IsActive()) << "children stay";
    // The item already inactive: the children are visited all the same.
    EXPECT_EQ(s.h.Eval("SceneItemActivateHierarchy(g_scene, g_item, false)"), "null");
    EXPECT_FALSE(child->IsActive());
    EXPECT_EQ(events, std::vector<std::string>({"child-"}));
    // The same state again raises nothing.
    EXPECT_EQ(s.h.Eval("SceneItemActivate(g_scene, g_item, false)"), "null");
    EXPECT_EQ(events.size(), 1u);
    // After this Update, both the item and the child, deactivated by the hierarchy call, leave the
    // scene's active array.
    s.scene->Update();
    EXPECT_FALSE(s.scene->IsItemActive(s.item));
    EXPECT_FALSE(s.scene->IsItemActive(child));
    // Reactivating the hierarchy sets the flags now, and the following Update puts the child back
    // into the array.
    EXPECT_EQ(s.h.Eval("SceneItemActivateHierarchy(g_scene, g_item, true)"), "null");
    s.scene->Update();
    EXPECT_TRUE(s.scene->IsItemActive(child));
}

TEST(SceneItemNatives, DuplicatesCopyEachKindUnderTheSameParent)
{
    ItemStage s;
    ASSERT_EQ(s.h.Eval("SceneLoad(g_scene, \"@test/scenes/instances.nms\").type()"), "25");
    // The emitter and the trigger are made directly through nItemKinds, since the stage adds no
    // such items by script. The trigger is parented to g_item, so the parent check below also
    // covers a non-root item.
    nMItem* emitter = nItemKinds::Create(nMItem::ItemTypeEmitter, nullptr);
    emitter->SetName(nString("Smoke"));
    s.scene->AddItem(emitter, true);
    nMItem* trigger = nItemKinds::Create(nMItem::ItemTypeTrigger, nullptr);
    trigger->SetName(nString("Zone"));
    s.scene->AddItem(trigger, true);
    trigger->GetItem()->SetParent(s.item->GetItem());
    ASSERT_TRUE(s.h.Run("cam <- SceneAddCamera(g_scene, \"Cam\");"));
    struct Case
    {
        const char* path;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"Cam", "1"}, {"Inst/Crate", "2"}, {"Lamp", "3"}, {"Zone", "4"}, {"Inst", "6"}, {"Inst/Joint", "8"},
    };
    // Each case duplicates the item at the path and checks the copy. It must keep the name, be an
    // item reference, be a separate object with its own uid, report the type listed in the case,
    // and share the source's parent.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::string find = std::string("SceneFindItem(g_scene, \"") + c.path + "\")";
        ASSERT_TRUE(s.h.Run("copy <- SceneDuplicateItem(g_scene, " + find + ");"));
        // FindItem with a null start resolves the same slash path as the script, which gives the
        // source for the C++-side checks.
        nMItem* source = s.scene->FindItem(nullptr, c.path);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(s.h.Eval("NameOf(copy)"), source->GetName().GetText());
        EXPECT_EQ(s.h.Eval("copy.type()"), "26");
        EXPECT_EQ(s.h.Eval("ObjectIsSame(copy, " + find + ")"), "false");
        EXPECT_EQ(s.h.Eval("TypeOf(copy)"), c.type);
        EXPECT_EQ(s.h.Eval("UidOf(copy) != UidOf(" + find + ")"), "true");
        // Only an item with a transform part has a parent to compare. The constraint Inst/Joint
        // has no transform, as the constraint test shows, so the check is skipped for it.
        if (source->GetItem())
        {
            EXPECT_EQ(s.h.Eval("NameOf(ItemGetParent(copy))"), s.h.Eval("NameOf(ItemGetParent(" + find + "))"));
        }
    }
    // The instance copy brought in a copy of the template, under itself.
    EXPECT_EQ(s.h.Eval("Names(SceneGetItemList(SceneFindItem(g_scene, \"Inst\")))"), "Crate Lid Joint");
    // Duplicating the instance gives the copy its own members in the same order, and the same
    // single direct child, Crate.
    ASSERT_TRUE(s.h.Run("instCopy <- SceneDuplicateItem(g_scene, SceneFindItem(g_scene, \"Inst\"));"));
    EXPECT_EQ(s.h.Eval("Names(SceneGetItemList(instCopy))"), "Crate Lid Joint");
    EXPECT_EQ(s.h.Eval("Names(SceneGetItemChildrenList(g_scene, instCopy))"), "Crate");
    // An emitter duplicate returns a null reference rather than an error.
    EXPECT_EQ(s.h.Eval("SceneDuplicateItem(g_scene, SceneFindItem(g_scene, \"Smoke\")).isNull()"), "true");
    // A constraint without a world has no physics part to copy.
    EXPECT_EQ(s.h.Eval("SceneDuplicateItem(g_scene, SceneFindItem(g_scene, \"Inst/Joint\")).isNull()"), "false");
}

TEST(SceneItemNatives, MotionsStartOnActiveItemsOrAnInstancesMembers)
{
    ItemStage s;
    ASSERT_EQ(s.h.Eval("SceneLoad(g_scene, \"@test/scenes/instances.nms\").type()"), "25");
    // Three items carry the motion: one outside the instance, two inside,
    // one of them (the lid) inactive.
    nSharedPtr<nMotion> motion(new nMotion);
    // The motion is shared by all three players through nSharedPtr. Its path runs from 0 to 1 on x
    // over one second.
    motion->SetName("Walk");
    zztest::FillPath(*motion, {{0.0f, 0, 0, 0}, {1.0f, 1, 0, 0}});
    // The product overflows to infinity, and infinity minus infinity is not a number. The result
    // is used as the blend time of the added motion.
    ASSERT_TRUE(s.h.Run("nan <- (1e38 * 1e38) - (1e38 * 1e38);"));
    s.item->GetMotionPlayer()->AddMotion(motion);
    nMItem* crate = s.Find("Inst/Crate");
    nMItem* lid = s.Find("Inst/Lid");
    crate->GetMotionPlayer()->AddMotion(motion);
    lid->GetMotionPlayer()->AddMotion(motion);
    // Deactivating the lid and flushing the queues at once puts it out of the scene's active array
    // before the natives run.
    s.scene->SetItemActive(lid, false, false);
    s.scene->FlushActivationQueues();
    // The counts are worked out as follows. On the scene, only active items start the motion,
    // which gives g_item and crate: 2. On the instance, its members start the motion, crate and
    // the inactive lid: 2. A missing motion name, or an instance with no members, gives 0.
    RunCases(s.h, {
        {"AnimationSourceGroupGetSourceCount(all <- SceneSetMotion(g_scene, \"Walk\", 0.5))", "2"},
        {"AnimationSourceGroupGetSourceCount(SceneSetMotion(g_scene, \"Run\", 0.5))", "0"},
        {"AnimationSourceGroupGetSourceCount(inside <- SceneSetMotionAdd(SceneFindItem(g_scene, \"Inst\"), "
         "\"Walk\", nan))",
         "2"},
        {"AnimationSourceGroupGetSourceCount(SceneSetMotion(SceneFindItem(g_scene, \"Lost\"), \"Walk\", 1))", "0"},
    });
    // The script's reference owns the group; the players keep the sources.
    EXPECT_EQ(s.item->GetMotionPlayer()->GetSources().GetCount(), 1u);
    // Crate holds two sources, one from SceneSetMotion and one from SceneSetMotionAdd. g_item and
    // lid each got only one.
    EXPECT_EQ(crate->GetMotionPlayer()->GetSources().GetCount(), 2u);
    EXPECT_EQ(lid->GetMotionPlayer()->GetSources().GetCount(), 1u);
    // After two frames of 1/4 s, the first source is half faded in; the
    // added one, its blend time not a number, is in fully.
    for (int frame = 0; frame < 2; ++frame)
    {
        // Two calls of 0.125 s add up to 0.25 s, which is half of the 0.5 s blend time given to
        // SceneSetMotion. That is why a weight of 0.5 is expected below.
        s.item->GetMotionPlayer()->Blend(0.125f);
        crate->GetMotionPlayer()->Blend(0.125f);
    }
    EXPECT_NEAR(s.item->GetMotionPlayer()->GetSources().GetHead()->value->weight, 0.5f, 1e-5f);
    // The tail source is the one added with the NaN blend time, and it is expected at full weight.
    EXPECT_NEAR(crate->GetMotionPlayer()->GetSources().GetTail()->value->weight, 1.0f, 1e-5f);
    // Added on top, the second left the first fading in.
    EXPECT_NEAR(crate->GetMotionPlayer()->GetSources().GetHead()->value->weight, 0.5f, 1e-5f);
    // Releasing the script's group references leaves the players' sources in place, so crate still
    // holds 2.
    ASSERT_TRUE(s.h.Run("all = null; inside = null;"));
    EXPECT_EQ(crate->GetMotionPlayer()->GetSources().GetCount(), 2u);
}

TEST(SceneItemNatives, GroupsOfTheScene)
{
    ItemStage s;
    ASSERT_TRUE(s.h.Run("loaded <- SceneLoad(g_scene, \"@test/scenes/instances.nms\");"));
    // The group list holds one group per loaded scene file plus Parts. A deleted group disappears
    // from lookups at once, but the removal of its items waits for the flush, as single deletions
    // do.
    RunCases(s.h, {
        {"SceneGetGroupList(g_scene).map(@(g) GroupGetName(g)).reduce(@(a, b) a + \",\" + b)",
         "@test/scenes/instances.nms,@test/scenes/crate.nms,Parts"},
        {"SceneGroupActivate(g_scene, SceneFindGroup(g_scene, \"Parts\"), false)", "null"},
        {"SceneDeleteGroup(g_scene, SceneFindGroup(g_scene, \"Parts\"))", "null"},
        {"SceneFindGroup(g_scene, \"Parts\")", "error: Group 'Parts' not found."},
        {"Names(SceneGetItemList(g_scene))", "thing Inst Lost Lamp Default Crate Lid Joint"},
        {"SceneFlushDeletionQueue(g_scene)", "null"},
        {"Names(SceneGetItemList(g_scene))", "thing Inst Lost Lamp Default Lid Joint"},
        // The crate lingers in the instance's group, outside the scene.
        {"Names(SceneGetItemList(SceneFindItem(g_scene, \"Inst\")))", "Lid Joint"},
    });
    // The C++ path lookup agrees that Inst/Crate can no longer be found from the scene.
    EXPECT_EQ(s.Find("Inst/Crate"), nullptr);
}

// --- Items of another scene, and handlers acting inside a native ---------

TEST(SceneItemNatives, ItemsOfAnotherSceneAreRefused)
{
    ItemStage s;
    // The stranger is put into a group of g_scene, so that both group natives also meet an item
    // from another scene.
    ASSERT_TRUE(s.h.Run("cam <- SceneAddCamera(g_other, \"OtherCam\"); box <- SceneAddObject(g_other, \"OtherBox\"); "
                        "g <- SceneLoad(g_scene, \"@test/scenes/instances.nms\"); GroupAddItem(g, g_stranger); "
                        "boxItem <- SceneFindItem(g_other, \"OtherBox\");"));
    // The current camera is recorded before the refusals, so the test can show afterwards that a
    // refused SceneSetCurrentCamera left it unchanged.
    nItem* camera = s.scene->GetCurrentCamera();
    const std::vector<ExprCase> refused = {
        {"SceneSetCurrentCamera(g_scene, cam)", "error: Item 'OtherCam' is not in this scene."},
        {"SceneSetupItem(g_scene, g_stranger)", "error: Item 'stranger' is not in this scene."},
        {"SceneDuplicateItem(g_scene, g_stranger)", "error: Item 'stranger' is not in this scene."},
        {"SceneSetItemStatic(g_scene, boxItem, true)", "error: Item 'OtherBox' is not in this scene."},
        {"SceneItemActivate(g_scene, g_stranger, false)", "error: Item 'stranger' is not in this scene."},
        {"SceneItemActivateHierarchy(g_scene, g_stranger, false)", "error: Item 'stranger' is not in this scene."},
        {"SceneDeleteItem(g_scene, g_stranger)", "error: Item 'stranger' is not in this scene."},
        {"SceneDeleteObject(g_scene, box)", "error: Item 'OtherBox' is not in this scene."},
        {"SceneGroupActivate(g_scene, g, false)", "error: Item 'stranger' is not in this scene."},
        {"SceneDeleteGroup(g_scene, g)", "error: Item 'stranger' is not in this scene."},
    };
    RunCases(s.h, refused);
    // Nothing changed: not queued, still active, the current camera none.
    EXPECT_FALSE(s.other->IsQueuedForDeletion(s.stranger));
    EXPECT_TRUE(s.stranger->IsActive());
    EXPECT_EQ(s.scene->GetCurrentCamera(), camera);
    EXPECT_NE(s.scene->FindGroup("@test/scenes/instances.nms"), nullptr);
    EXPECT_FALSE(s.scene->IsQueuedForDeletion(s.Find("Lamp")));
    // The scene holds 8 items: "thing" plus the seven loaded from instances.nms, as the groups
    // test lists them. None was added, removed or queued by the refused calls.
    EXPECT_EQ(s.scene->GetItemCount(), 8u);
    EXPECT_FALSE(s.other->FindItem(nullptr, "OtherBox")->IsStatic());
    // Lookups still answer.
    EXPECT_EQ(s.h.Eval("SceneGetItemChildrenList(g_scene, g_stranger).len()"), "0");
    // Parenting across scenes is refused as parenting to oneself is.
    EXPECT_EQ(s.h.Eval("ItemSetParent(g_item, g_stranger)"), "null");
    EXPECT_EQ(s.item->GetItem()->GetParent(), nullptr);
    EXPECT_TRUE(s.h.log.HasLine("[!] Cannot parent item to an item of another scene.\n"));
}

TEST(SceneItemNatives, HandlersDeletingTheItemInsideANativeLeaveNoDanglingReference)
{
    ItemStage s;
    // A listener empties the scene as each item joins.
    struct Emptier : nSceneListener
    {
        nScene* scene = nullptr;
        void OnSceneMessage(nSceneMessage message, nScene* sender, void*) override
        {
            // Any item added to this scene empties the scene from inside the Add native. The
            // native must then return a null reference rather than the deleted item.
            if (message == SceneMessageItemAdded && sender == scene)
                scene->DeleteContent(true);
        }
    } emptier;
    emptier.scene = s.scene;
    // The broadcaster is shared through a static accessor, so the listener, which lives on the
    // stack, is removed before any later step adds items.
    nScene::GetBroadcaster().AddListener(&emptier);
    RunCases(s.h, {
        {"SceneAddCamera(g_scene, \"Cam\").isNull()", "true"},
        {"SceneAddLight(g_scene, \"Lamp\").isNull()", "true"},
        {"SceneAddObject(g_scene, \"Box\").isNull()", "true"},
    });
    nScene::GetBroadcaster().RemoveListener(&emptier);
    EXPECT_EQ(s.scene->GetItemCount(), 0u);

    // Set-up and activation handlers that delete their item, or empty the
    // scene, while the native runs.
    auto* a = new zztest::PlainItem("a");
    s.scene->AddItem(a, false);
    auto* hook = new HookEvent;
    // The setup hook deletes its own item during SceneSetupItem. The call still returns null, and
    // the same reference reads as 'Deleted' afterwards.
    hook->onSetup = [&](nMItem* i) { s.scene->DeleteItem(i); };
    a->SetEvent(hook);
    zztest::BindReference<objectTypeItem>(s.h, "a", a);
    EXPECT_EQ(s.h.Eval("SceneSetupItem(g_scene, a)"), "null");
    EXPECT_EQ(s.h.Eval("SceneSetupItem(g_scene, a)"), "error: Native reference to 'Item' expected, got 'Deleted'");

    ASSERT_TRUE(s.h.Run("g <- SceneLoad(g_scene, \"@test/scenes/instances.nms\");"));
    nMItem* inst = s.Find("Inst");
    auto* emptying = new HookEvent;
    // Emptying the whole scene from an activation hook, in the middle of SceneGroupActivate, must
    // still let the native return normally.
    emptying->onActivate = [&](nMItem*, bool) { s.scene->DeleteContent(true); };
    inst->SetEvent(emptying);
    EXPECT_EQ(s.h.Eval("SceneGroupActivate(g_scene, g, false)"), "null");
    EXPECT_EQ(s.scene->GetItemCount(), 0u);
}

TEST(SceneItemNatives, ConstraintsHaveNoTransformToListOrWalk)
{
    ItemStage s;
    ASSERT_EQ(s.h.Eval("SceneLoad(g_scene, \"@test/scenes/instances.nms\").type()"), "25");
    ASSERT_TRUE(s.h.Run("joint <- SceneFindItem(g_scene, \"Inst/Joint\");"));
    // The joint has no transform part, so children lists and child lookups from it are refused.
    // Hierarchy activation still deactivates the joint itself.
    RunCases(s.h, {
        {"SceneGetItemChildrenList(g_scene, joint)", "error: Item has no transform."},
        {"SceneFindItemChild(g_scene, joint, \"Lid\")", "error: Item has no transform."},
        {"SceneItemActivateHierarchy(g_scene, joint, false)", "null"},
    });
    EXPECT_FALSE(s.Find("Inst/Joint")->IsActive());
    EXPECT_TRUE(s.item->IsActive()) << "a null item's children are every root";
}

TEST(SceneItemNatives, ADeepChainActivatesWithoutRecursion)
{
    ItemStage s;
    // A chain 100000 links deep checks that the hierarchy walk reaches the last link in both
    // directions.
    constexpr int kDepth = 100000;
    nItem* parent = s.item->GetItem();
    nMItem* last = nullptr;
    for (int i = 0; i < kDepth; ++i)
    {
        auto* link = new zztest::PlainItem("link");
        s.scene->AddItem(link, false);
        link->GetItem()->SetParent(parent);
        parent = link->GetItem();
        last = link;
    }
    EXPECT_EQ(s.h.Eval("SceneItemActivateHierarchy(g_scene, g_item, false)"), "null");
    EXPECT_FALSE(last->IsActive());
    EXPECT_EQ(s.h.Eval("SceneItemActivateHierarchy(g_scene, g_item, true)"), "null");
    EXPECT_TRUE(last->IsActive());
}

} // namespace
