/*
 * Exercises how a scene takes in, numbers, indexes, activates and removes items, using fake items,
 * triggers, a recording VM, a listener and a recording scene event that all append lines to one
 * shared journal. Each test builds a World, drives the scene through its public calls, then
 * compares the journal and the scene's counts, lists and lookups with the expected outcome.
 * Several tests install handler hooks that call back into the scene during a deletion or
 * activation, so re-entrant requests are checked to be deferred, ignored or finished as the
 * expected journal shows. Item kinds are registered globally for one test and cleared before and
 * after it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <iterator>

#include "../support/CapturedLog.h"
#include "SceneFakes.h"
#include "core/nMetaTag.h"
#include "core/nWatchedObject.h"
#include "scene/nItemKinds.h"

namespace scenetest {

// Writes only the item part's x position into a freshly allocated tag under a child named X, or 0
// when the item has no item part.
nMetaTag* FakeItem::ToMetaTag()
{
    nMetaTag* tag = new nMetaTag("FakeItem");
    tag->AddChild("X", GetItem() ? GetItem()->GetPosition().x : 0.0f);
    return tag;
}

// Restores only x from the tag, read quietly with 0 as the default, and sets y and z to 0; an item
// with no item part ignores the tag, and the result is true either way.
bool FakeItem::FromMetaTag(const nMetaTag* tag)
{
    if (nItem* part = GetItem())
        part->SetPosition(nVector(tag->GetChildFloat("X;", nTagReport::Quiet, 0.0f), 0, 0));
    return true;
}

} // namespace scenetest

namespace {

using namespace scenetest;

// A scene with a recording VM, listener and scene event, and helpers that
// make items writing into the same journal.
struct World
{
    // The members are declared with journal first, so it already exists when vm and listener are
    // built around it here; the scene gets a manual reference that the destructor gives back.
    World() : vm(new RecordingVM(journal)), listener(journal)
    {
        scene = new nScene(vm);
        scene->AddRef();
        scene->SetEvent(new RecordingSceneEvent(journal));
        // Names keyed by address let the VM's journal lines name the scene and each item, as in
        // the Invalidate lines the tests expect.
        vm->names[scene] = "scene";
    }
    // Releasing in the destructor body drops the scene while the VM, listener and journal members
    // still exist, since members are destroyed only after the body has run.
    ~World() { nSharedObject::Release(scene); }

    // The name is registered with the VM before AddItem, so lines journaled while the item is
    // added already carry it; items are always added with bind false.
    FakeItem* Add(nMItem::ItemType type, const char* name)
    {
        FakeItem* item = new FakeItem(type, name, &journal);
        vm->names[item] = name;
        scene->AddItem(item, false);
        return item;
    }
    FakeTrigger* AddTrigger(const char* name)
    {
        FakeTrigger* trigger = new FakeTrigger(name, &journal);
        vm->names[trigger] = name;
        scene->AddItem(trigger, false);
        return trigger;
    }
    // Hands back everything journaled so far and leaves the journal empty; tests call it to drop
    // setup lines before the step they check.
    Journal Take()
    {
        Journal taken;
        taken.swap(journal);
        return taken;
    }

    Journal journal;
    nSharedPtr<RecordingVM> vm;
    RecordingListener listener;
    nScene* scene;
};

TEST(SceneAdd, MessagesUidsAndListsOfAnAddedItem)
{
    World w;
    FakeItem* a = w.Add(nMItem::ItemTypeObject, "a");
    FakeItem* light = w.Add(nMItem::ItemTypeLight, "light");
    w.AddTrigger("t");
    // Made static and not active before adding, to show which culling set and which activity the
    // scene gives it.
    FakeItem* still = new FakeItem(nMItem::ItemTypeObject, "still");
    still->SetFlags(nMItem::ItemFlagStatic);
    still->ClearFlags(nMItem::ItemFlagActive);
    w.scene->AddItem(still, false);
    EXPECT_EQ(w.Take(), (Journal{"msg 1 a", "msg 2 a", "msg 1 light", "msg 2 light", "msg 1 t", "msg 2 t",
                                 "msg 1 still", "msg 2 still"}));
    // Uids follow adding order from 0: the trigger took 2, so still gets 3.
    EXPECT_EQ(a->GetUid(), 0);
    EXPECT_EQ(light->GetUid(), 1);
    EXPECT_EQ(still->GetUid(), 3);
    // Active at once, whatever its own flag says.
    EXPECT_TRUE(w.scene->IsItemActive(still));
    EXPECT_EQ(w.scene->GetActiveCount(), 4u);
    EXPECT_EQ(w.scene->GetLights().GetCount(), 1u);
    EXPECT_EQ(w.scene->GetTriggers().GetCount(), 1u);
    // Dynamic items sit in the dynamic culling set and static ones in the static set;
    // SetItemStatic moves a renderable from one to the other.
    EXPECT_TRUE(w.scene->GetDynamicCulling()->Contains(a->GetRenderable()));
    EXPECT_TRUE(w.scene->GetStaticCulling()->Contains(still->GetRenderable()));
    EXPECT_FALSE(w.scene->GetDynamicCulling()->Contains(still->GetRenderable()));
    w.scene->SetItemStatic(false, still);
    EXPECT_TRUE(w.scene->GetDynamicCulling()->Contains(still->GetRenderable()));
    EXPECT_FALSE(w.scene->GetStaticCulling()->Contains(still->GetRenderable()));

    // An item belongs to one scene.
    CapturedLog log;
    // A second AddItem of a fails, logs a line marked [!], and leaves the count at four.
    EXPECT_FALSE(w.scene->AddItem(a, false));
    EXPECT_TRUE(log.Has("[!]"));
    EXPECT_EQ(w.scene->GetItemCount(), 4u);
}

TEST(SceneAdd, UidsWrapPastTheOnesInUse)
{
    struct Case
    {
        int32_t counter;
        std::vector<int32_t> expected;
    };
    // Each case sets the counter, adds three items and expects the uids handed out: from INT32_MAX
    // - 1 the sequence is INT32_MAX - 1, INT32_MAX, then 0, so the counter wraps to zero instead
    // of overflowing.
    const Case cases[] = {
        {0, {0, 1, 2}},
        {INT32_MAX - 1, {INT32_MAX - 1, INT32_MAX, 0}},
        {INT32_MAX, {INT32_MAX, 0, 1}},
    };
    for (const Case& c : cases)
    {
        World w;
        w.scene->SetUidCounter(c.counter);
        std::vector<int32_t> uids;
        for (int i = 0; i < 3; ++i)
            uids.push_back(w.Add(nMItem::ItemTypeObject, "x")->GetUid());
        EXPECT_EQ(uids, c.expected);
    }
    // Past the top, uids still in use are skipped.
    World w;
    w.Add(nMItem::ItemTypeObject, "zero");
    w.Add(nMItem::ItemTypeObject, "one");
    // zero and one hold uids 0 and 1, so once top takes INT32_MAX the wrapped counter passes over
    // both and lands on 2.
    w.scene->SetUidCounter(INT32_MAX);
    EXPECT_EQ(w.Add(nMItem::ItemTypeObject, "top")->GetUid(), INT32_MAX);
    FakeItem* wrapped = w.Add(nMItem::ItemTypeObject, "wrapped");
    EXPECT_EQ(wrapped->GetUid(), 2);
    EXPECT_EQ(w.scene->FindItemByUid(2), wrapped);
    EXPECT_EQ(w.scene->FindItemByUid(INT32_MAX)->GetName(), "top");

    // After the content goes, counting starts over.
    w.scene->DeleteContent(true);
    EXPECT_EQ(w.Add(nMItem::ItemTypeObject, "again")->GetUid(), 0);
    EXPECT_EQ(w.scene->FindItemByUid(2), nullptr);
}

TEST(SceneRemove, EveryStepInOrder)
{
    World w;
    FakeItem* a = w.Add(nMItem::ItemTypeObject, "a");
    FakeTrigger* holding = w.AddTrigger("t");
    w.AddTrigger("u");
    FakeItem* skinned = w.Add(nMItem::ItemTypeObject, "skinned");
    (void)skinned;
    nSharedPtr<nGroup> group(new nGroup("g"));
    w.scene->AddGroup(group);
    // a is listed in the group twice, so its removal has to clear both entries.
    group->AddItem(a);
    group->AddItem(a);
    // The qualified call runs nTrigger's own ItemInside rather than any override, so t records a
    // as inside.
    holding->GetTrigger()->nTrigger::ItemInside(a->GetItem());
    // As a skin bone, a's removal leads to the ClearSkinBone lines the expected journal has for a
    // and for skinned.
    a->GetItem()->SetFlags(nItem::FlagSkinBone);
    w.scene->SetCurrentCamera(a->GetItem());
    FakeBody* body = new FakeBody;
    a->SetPhysicItem(body);
    body->owner = a;
    // keepBody keeps the body alive after a is destroyed, so its owner field can still be checked.
    nSharedPtr<nPhysicItem> keepBody(body);
    bool alive = true;
    // EXPECT_FALSE(alive) below relies on a clearing this flag as it is destroyed.
    a->alive = &alive;
    // Drops the setup lines so the journal holds only the deletion.
    w.Take();

    w.scene->DeleteItem(a);
    EXPECT_FALSE(alive);
    // Expected order: the numbered removal messages bracket OnDelete, the trigger exit on both
    // sides, the VM invalidation and the skin-bone clearing.
    EXPECT_EQ(w.Take(), (Journal{"msg 3 a", "OnDelete a", "OnExitTrigger t a", "OnItemExit a t", "Invalidate a",
                                 "ClearSkinBone a a", "ClearSkinBone skinned a", "msg 4 a"}));
    EXPECT_EQ(w.scene->GetCurrentCamera(), nullptr);
    EXPECT_TRUE(group->GetMembers().IsEmpty());
    EXPECT_EQ(body->owner, nullptr);
    EXPECT_EQ(w.scene->GetItemCount(), 3u);
    EXPECT_EQ(w.scene->GetActiveCount(), 3u);
    EXPECT_TRUE(holding->GetTrigger()->GetRecords().empty());
}

// A removed item leaves every group the scene lists, however often listed or
// holding it, and stays in groups the scene does not list (or no longer
// does); groups dying before it, or emptied first, do not disturb that.
TEST(SceneRemove, ItemLeavesTheScenesGroupsOnly)
{
    World w;
    // Held by a shared pointer so a survives its deletion from the scene, and the groups that keep
    // it can be inspected and emptied afterwards.
    nSharedPtr<FakeItem> a(w.Add(nMItem::ItemTypeObject, "a"));
    nSharedPtr<nGroup> twice(new nGroup("twice"));
    nSharedPtr<nGroup> unlisted(new nGroup("unlisted"));
    nSharedPtr<nGroup> dropped(new nGroup("dropped"));
    nSharedPtr<nGroup> emptied(new nGroup("emptied"));
    // twice is listed in the scene two times, and dropped is listed then removed, leaving twice
    // and emptied listed.
    for (nGroup* group : {twice.Get(), twice.Get(), dropped.Get(), emptied.Get()})
        w.scene->AddGroup(group);
    w.scene->RemoveGroup(dropped);
    // a goes into the group named twice two times and into unlisted, dropped and emptied once
    // each.
    for (nGroup* group : {twice.Get(), unlisted.Get(), dropped.Get(), twice.Get(), emptied.Get()})
        group->AddItem(a);
    {
        nSharedPtr<nGroup> gone(new nGroup("gone"));
        w.scene->AddGroup(gone);
        gone->AddItem(a);
        gone->AddItem(a);
        w.scene->RemoveGroup(gone);
    }
    // emptied ends with no entry for a while it is still listed in the scene.
    emptied->RemoveItem(a);
    emptied->AddItem(a);
    emptied->RemoveAllOf(a);

    w.scene->DeleteItem(a);
    EXPECT_FALSE(twice->IsMember(a));
    EXPECT_TRUE(twice->GetMembers().IsEmpty());
    EXPECT_EQ(unlisted->GetMembers().GetCount(), 1u);
    EXPECT_EQ(dropped->GetMembers().GetCount(), 1u);
    EXPECT_TRUE(emptied->GetMembers().IsEmpty());
    // Lingering members still leave their groups one entry at a time.
    unlisted->RemoveItem(a);
    dropped->RemoveAllOf(a);
    EXPECT_TRUE(unlisted->GetMembers().IsEmpty());
    EXPECT_TRUE(dropped->GetMembers().IsEmpty());
}

TEST(SceneRemove, QueuedTwiceGoesOnceAndFlushesEnd)
{
    World w;
    FakeItem* a = w.Add(nMItem::ItemTypeObject, "a");
    FakeItem* b = w.Add(nMItem::ItemTypeObject, "b");
    FakeItem* c = w.Add(nMItem::ItemTypeObject, "c");
    // OnDelete of a queues b: b waits for the next flush. OnDelete of b
    // queues a new item, forever, if flushes took what handlers add.
    a->hooks["OnDelete a"] = [&](nMItem*) { w.scene->QueueDeletion(b); };
    b->hooks["OnDelete b"] = [&](nMItem*) {
        FakeItem* next = w.Add(nMItem::ItemTypeObject, "next");
        w.scene->QueueDeletion(next);
    };
    // Deleting itself again inside its own removal is ignored.
    c->hooks["OnDelete c"] = [&](nMItem* self) { w.scene->DeleteItem(self); };
    // The first flush's journal has a single removal of a, whatever DeleteGroup and QueueDeletion
    // have put in the queue.
    nSharedPtr<nGroup> group(new nGroup("g"));
    group->AddItem(a);
    group->AddItem(a);
    w.scene->AddGroup(group);
    w.scene->DeleteGroup(group);
    w.scene->QueueDeletion(a);
    EXPECT_TRUE(w.scene->IsQueuedForDeletion(a));
    w.Take();

    w.scene->FlushDeletionQueue();
    EXPECT_EQ(w.Take(), (Journal{"msg 3 a", "OnDelete a", "Invalidate a", "msg 4 a"}));
    w.scene->FlushDeletionQueue();
    // next is added and queued during b's removal and is not removed in this flush, so it is the
    // one item left at the end.
    EXPECT_EQ(w.Take(), (Journal{"msg 3 b", "OnDelete b", "msg 1 next", "msg 2 next", "Invalidate b", "msg 4 b"}));
    w.scene->DeleteItem(c);
    EXPECT_EQ(w.Take(), (Journal{"msg 3 c", "OnDelete c", "Invalidate c", "msg 4 c"}));
    EXPECT_EQ(w.scene->GetItemCount(), 1u);
}

TEST(SceneRemove, DeleteContentTakesWhatHandlersAddQuietly)
{
    World w;
    FakeItem* a = w.Add(nMItem::ItemTypeObject, "a");
    w.Add(nMItem::ItemTypeLight, "b");
    // late is added during a's OnDelete; the expected journal shows it invalidated near the end
    // with no removal messages or OnDelete of its own.
    a->hooks["OnDelete a"] = [&](nMItem*) { w.Add(nMItem::ItemTypeObject, "late"); };
    // Fog distances are set nonzero so their reset to 0 by DeleteContent can be seen.
    w.scene->fogNear = 3.0f;
    w.scene->fogFar = 9.0f;
    w.Take();
    w.scene->DeleteContent(true);
    // The numbered scene messages and the scene's OnDelete open the content deletion, and msg 10
    // closes it after every item's removal.
    EXPECT_EQ(w.Take(), (Journal{"msg 9", "Scene OnDelete", "msg 3 a", "OnDelete a", "msg 1 late", "msg 2 late",
                                 "Invalidate a", "msg 4 a", "msg 3 b", "OnDelete b", "Invalidate b", "msg 4 b",
                                 "Invalidate late", "msg 10"}));
    EXPECT_EQ(w.scene->GetItemCount(), 0u);
    EXPECT_EQ(w.scene->GetActiveCount(), 0u);
    EXPECT_TRUE(w.scene->GetLights().IsEmpty());
    EXPECT_EQ(w.scene->fogNear, 0.0f);
    EXPECT_EQ(w.scene->fogFar, 0.0f);
}

TEST(SceneRemove, ContentDeletedFromAnOnDeleteEnds)
{
    World w;
    FakeItem* a = w.Add(nMItem::ItemTypeObject, "a");
    FakeItem* b = w.Add(nMItem::ItemTypeObject, "b");
    w.Add(nMItem::ItemTypeObject, "c");
    int nested = 0;
    // a's OnDelete deletes the whole content from inside a single-item deletion; the nested call
    // runs once and the scene still ends empty.
    a->hooks["OnDelete a"] = [&](nMItem*) {
        ++nested;
        w.scene->DeleteContent(true);
    };
    // Queuing itself while going is refused: no entry outlives the item's
    // membership.
    bool bAlive = true;
    b->alive = &bAlive;
    b->hooks["OnDelete b"] = [&](nMItem* self) { w.scene->QueueDeletion(self); };
    w.scene->DeleteItem(a);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(w.scene->GetItemCount(), 0u);
    EXPECT_FALSE(bAlive);
    // From inside a content deletion too.
    FakeItem* d = w.Add(nMItem::ItemTypeObject, "d");
    w.Add(nMItem::ItemTypeObject, "e");
    // d's OnDelete starts DeleteContent(false) while DeleteContent(true) is running, and both
    // counts still end at zero.
    d->hooks["OnDelete d"] = [&](nMItem*) { w.scene->DeleteContent(false); };
    w.scene->DeleteContent(true);
    EXPECT_EQ(w.scene->GetItemCount(), 0u);
    EXPECT_EQ(w.scene->GetActiveCount(), 0u);
}

// Scripts hear of the scene's own death as it is announced, once the rest
// has gone; a script's reference marks the scene for that.
void HearSceneDeath(void* vm, const void* address)
{
    // vm is the context pointer given to the subscription; the callback invalidates the dying
    // object's address in that VM.
    static_cast<RecordingVM*>(vm)->InvalidateObject(address);
}

TEST(SceneRemove, DestroyingTheSceneInvalidatesItLast)
{
    Journal journal;
    // vm and the death subscription are made outside the inner block so they outlive the scene,
    // which dies when the block closes.
    nSharedPtr<RecordingVM> vm(new RecordingVM(journal));
    nDeathSubscription deaths(HearSceneDeath, vm.Get());
    {
        RecordingListener listener(journal);
        nSharedPtr<nScene> scene(new nScene(vm));
        // Marked watched so its destruction is reported through deaths and ends as the Invalidate
        // scene line.
        scene->MarkWatched();
        scene->SetEvent(new RecordingSceneEvent(journal));
        vm->names[scene.Get()] = "scene";
        FakeItem* a = new FakeItem(nMItem::ItemTypeObject, "a", &journal);
        vm->names[a] = "a";
        scene->AddItem(a, false);
        // Clears the adding lines; what remains is the destruction at the block's close.
        journal.clear();
    }
    // Destruction runs like DeleteContent, with the numbered messages around the items' removals,
    // and the scene's own invalidation comes after all of it.
    EXPECT_EQ(journal, (Journal{"msg 9", "Scene OnDelete", "msg 3 a", "OnDelete a", "Invalidate a", "msg 4 a",
                                "msg 10", "Invalidate scene"}));
}

TEST(SceneActivity, QueuesAndFlagsFollowTheRequests)
{
    World w;
    FakeItem* a = w.Add(nMItem::ItemTypeObject, "a");
    w.Take();
    // Deactivation clears the flag and fires OnActivate 0 at once, but the scene keeps the item
    // active and queued until FlushActivationQueues.
    w.scene->SetItemActive(a, false, false);
    EXPECT_FALSE(a->HasFlag(nMItem::ItemFlagActive));
    EXPECT_TRUE(w.scene->IsItemActive(a));
    EXPECT_TRUE(w.scene->IsQueuedForDeactivation(a));
    // Asked back before the flush: it simply stays active.
    w.scene->SetItemActive(a, true, false);
    EXPECT_FALSE(w.scene->IsQueuedForDeactivation(a));
    w.scene->FlushActivationQueues();
    EXPECT_TRUE(w.scene->IsItemActive(a));
    EXPECT_TRUE(a->HasFlag(nMItem::ItemFlagActive));
    w.scene->SetItemActive(a, false, false);
    w.scene->FlushActivationQueues();
    EXPECT_FALSE(w.scene->IsItemActive(a));
    // Each of the three requests journals its OnActivate, including the deactivation cancelled
    // before the flush.
    EXPECT_EQ(w.Take(), (Journal{"OnActivate 0 a", "OnActivate 1 a", "OnActivate 0 a"}));
}

TEST(SceneActivity, HandlerAskingTheSameStateDoesNotRecurse)
{
    World w;
    FakeItem* a = w.Add(nMItem::ItemTypeObject, "a");
    int calls = 0;
    a->hooks["OnActivate 0 a"] = [&](nMItem* self) {
        ++calls;
        // The handler asks again for the state being applied; a second OnActivate 0 would make
        // calls 2.
        w.scene->SetItemActive(self, false, false);
    };
    w.scene->SetItemActive(a, false, false);
    EXPECT_EQ(calls, 1);
}

TEST(SceneActivity, WithChildrenReachesTheWholeSubtree)
{
    World w;
    FakeItem* root = w.Add(nMItem::ItemTypeObject, "root");
    FakeItem* child = w.Add(nMItem::ItemTypeObject, "child");
    FakeItem* grandChild = w.Add(nMItem::ItemTypeObject, "grand");
    FakeItem* other = w.Add(nMItem::ItemTypeObject, "other");
    // root, child and grand form a chain through item parents; other stays outside the subtree.
    child->GetItem()->SetParent(root->GetItem());
    grandChild->GetItem()->SetParent(child->GetItem());
    // Deleting a subtree member from a handler does not break the walk.
    child->hooks["OnActivate 0 child"] = [&](nMItem*) { w.scene->DeleteItem(grandChild); };
    w.Take();
    // Passing true reaches child and grand through the parent links; grand is deleted by child's
    // handler mid-walk, so its removal is the last line.
    w.scene->SetItemActive(root, false, true);
    const Journal journal = w.Take();
    EXPECT_EQ(journal.front(), "OnActivate 0 root");
    EXPECT_EQ(journal[1], "OnActivate 0 child");
    EXPECT_EQ(journal.back(), "msg 4 grand");
    EXPECT_TRUE(other->HasFlag(nMItem::ItemFlagActive));
    w.scene->FlushActivationQueues();
    // Only other stays active: root and child are deactivated and grand is gone.
    EXPECT_EQ(w.scene->GetActiveCount(), 1u);
}

TEST(SceneLookup, FindItemPaths)
{
    World w;
    FakeItem* a = w.Add(nMItem::ItemTypeObject, "a");
    FakeItem* firstTwin = w.Add(nMItem::ItemTypeObject, "twin");
    w.Add(nMItem::ItemTypeObject, "twin");
    FakeItem* unnamed = w.Add(nMItem::ItemTypeObject, "");
    FakeItem* inst = w.Add(nMItem::ItemTypeInstance, "inst");
    // empty is an instance with no instanced group, so the path empty/x returns null without a log
    // line.
    FakeItem* empty = w.Add(nMItem::ItemTypeInstance, "empty");
    (void)empty;
    FakeItem* member = w.Add(nMItem::ItemTypeObject, "member");
    // inst resolves the segment after its name through this group.
    inst->instanced = new nGroup("group");
    inst->instanced->AddItem(member);
    FakeItem* kid = w.Add(nMItem::ItemTypeObject, "kid");
    kid->GetItem()->SetParent(a->GetItem());
    w.scene->SetName("level.nms");

    struct Case
    {
        nMItem* instance;
        const char* path;
        nMItem* expected;
        const char* line;
    };
    // Each case gives an instance context, a path, the expected item and the expected log line. A
    // slash path finds the first segment in the scene, then the rest within that item's group or
    // children; each other miss logs one [*] line naming where it failed. With a as context, kid
    // resolves but twin does not.
    const Case cases[] = {
        {nullptr, "a", a, nullptr},
        {nullptr, "twin", firstTwin, nullptr},
        {nullptr, "", unnamed, nullptr},
        {nullptr, "inst/member", member, nullptr},
        {a, "kid", kid, nullptr},
        {nullptr, "empty/x", nullptr, nullptr},
        {nullptr, "nope/x", nullptr, "[*] No item named 'nope/x' in scene 'level.nms'.\n"},
        {nullptr, "a/b", nullptr, "[*] Cannot solve sub-path 'b' on item 'a'.\n"},
        {nullptr, "inst/none", nullptr, "[*] No item 'none' in group 'group'.\n"},
        {a, "twin", nullptr, "[*] No item named 'twin' in scene 'level.nms'.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        CapturedLog log;
        EXPECT_EQ(w.scene->FindItem(c.instance, c.path), c.expected);
        EXPECT_EQ(log.All(), c.line ? c.line : "");
    }
    // Renaming and deleting keep the name index right.
    firstTwin->SetName("single");
    EXPECT_NE(w.scene->FindItem(nullptr, "twin"), firstTwin);
    EXPECT_EQ(w.scene->FindItem(nullptr, "single"), firstTwin);
    w.scene->DeleteItem(firstTwin);
    CapturedLog log;
    EXPECT_EQ(w.scene->FindItem(nullptr, "single"), nullptr);
    // Finders by kind: a is an object, so FindLight misses it, and lamp is no constraint.
    EXPECT_EQ(w.scene->FindLight("a"), nullptr);
    FakeItem* lamp = w.Add(nMItem::ItemTypeLight, "lamp");
    FakeItem* joint = w.Add(nMItem::ItemTypeConstraint, "joint");
    EXPECT_EQ(w.scene->FindLight("lamp"), lamp);
    EXPECT_EQ(w.scene->FindConstraint("joint"), joint);
    EXPECT_EQ(w.scene->FindConstraint("lamp"), nullptr);
}

TEST(SceneLookup, NameIndexFollowsTheFirstHolderOfEachName)
{
    // The index compares against the text of the first holder of a name:
    // each step hands that role to another item, and the old holder's text
    // is freed; the names added after a change are likely to get the freed
    // texts, so a stale pointer compares wrong even without asan.
    World w;
    FakeItem* a = w.Add(nMItem::ItemTypeObject, "twin");
    FakeItem* b = w.Add(nMItem::ItemTypeObject, "twin");
    FakeItem* c = w.Add(nMItem::ItemTypeObject, "other");
    // A change to the scene, then a name to look up and the item it should resolve to.
    struct Step
    {
        std::function<void()> change;
        const char* name;
        nMItem* expected;
    };
    const Step steps[] = {
        {[] {}, "twin", a},
        {[] {}, "twi", nullptr},
        {[] {}, "twins", nullptr},
        {[&] { w.scene->DeleteItem(a); w.Add(nMItem::ItemTypeObject, "dyer"); }, "twin", b},
        {[&] { b->SetName("moved"); }, "twin", nullptr},
        {[] {}, "moved", b},
        {[&] { c->SetName("twin"); }, "twin", c},
        // b was added before c: it takes the name back.
        {[&] { b->SetName("twin"); }, "twin", b},
        {[&] { c->SetName("c"); w.Add(nMItem::ItemTypeObject, "dyed"); }, "twin", b},
        {[&] { b->SetName(""); }, "", b},
        {[&] { w.scene->DeleteItem(b); }, "", nullptr},
        {[] {}, "twin", nullptr},
    };
    // Each step applies its change first, then the lookup runs under a fresh log capture: the log
    // stays empty exactly when an item is expected.
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        steps[i].change();
        CapturedLog log;
        EXPECT_EQ(w.scene->FindItem(nullptr, steps[i].name), steps[i].expected);
        EXPECT_EQ(log.All().empty(), steps[i].expected != nullptr);
    }
}

TEST(SceneLookup, GeometryBoundsOfActiveObjects)
{
    World w;
    // out starts at 7 to 8; with only a boundless item it must come back unchanged.
    nMinMax out(nVector(7, 7, 7), nVector(8, 8, 8));
    FakeItem* bare = w.Add(nMItem::ItemTypeObject, "bare");
    (void)bare;
    w.scene->GetGeometryBounds(&out);
    EXPECT_EQ(out, nMinMax(nVector(7, 7, 7), nVector(8, 8, 8)));
    FakeItem* a = w.Add(nMItem::ItemTypeObject, "a");
    a->hasBounds = true;
    a->bounds = nMinMax(nVector(0, 0, 0), nVector(1, 1, 1));
    FakeItem* b = w.Add(nMItem::ItemTypeObject, "b");
    b->hasBounds = true;
    b->bounds = nMinMax(nVector(-2, 0.5f, 0), nVector(0, 3, 0.5f));
    FakeItem* light = w.Add(nMItem::ItemTypeLight, "light");
    light->hasBounds = true;
    light->bounds = nMinMax(nVector(-50, -50, -50), nVector(50, 50, 50));
    w.scene->GetGeometryBounds(&out);
    // Union of a and b: min (-2, 0, 0), max (1, 3, 1); the light's large box plays no part.
    EXPECT_EQ(out, nMinMax(nVector(-2, 0, 0), nVector(1, 3, 1)));
}

TEST(SceneLookup, RaytraceTriggers)
{
    World w;
    FakeTrigger* near = w.AddTrigger("near");
    near->GetItem()->SetPosition(nVector(0, 0, 2));
    FakeTrigger* wide = w.AddTrigger("wide");
    wide->GetItem()->SetPosition(nVector(10, 0, 0));
    wide->GetItem()->SetScale(nVector(4, 2, 2));
    struct Case
    {
        nVector origin, direction;
        float length;
        nMItem* expected;
    };
    // Cases give origin, direction, length and expected trigger. By these results a trigger spans
    // half its scale each way: near's face is at z 1.5, so length 1 stops short and 1.6 reaches
    // it; wide spans x 8 to 12, reached from 7 by 1.5 but not by 0.9. A negative length finds near
    // even from z -100, while the reverse direction finds nothing.
    const Case cases[] = {
        {nVector(0, 0, 0), nVector(0, 0, 1), -1.0f, near},
        {nVector(0, 0, -100), nVector(0, 0, 1), -1.0f, near},
        {nVector(0, 0, 0), nVector(0, 0, 1), 1.0f, nullptr},
        {nVector(0, 0, 0), nVector(0, 0, 1), 1.6f, near},
        {nVector(0, 0, 0), nVector(0, 0, -1), -1.0f, nullptr},
        {nVector(7, 0, 0), nVector(1, 0, 0), 1.5f, wide},
        {nVector(7, 0, 0), nVector(1, 0, 0), 0.9f, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.scene->RaytraceTriggers(c.origin, c.direction, c.length), c.expected);
}

TEST(SceneLookup, DuplicateThroughTheKinds)
{
    // The kinds registry is global, so it is cleared before registering and again at the end to
    // keep other tests unaffected.
    nItemKinds::Clear();
    nItemKinds::Register(nMItem::ItemTypeObject, "FakeObject",
                         [](nPhysicWorld*) -> nMItem* { return new FakeItem(nMItem::ItemTypeObject, ""); });
    nItemKinds::Register(nMItem::ItemTypeEmitter, "FakeEmitter",
                         [](nPhysicWorld*) -> nMItem* { return new FakeItem(nMItem::ItemTypeEmitter, ""); });
    // The constraint kind is registered with no tag name.
    nItemKinds::Register(nMItem::ItemTypeConstraint, nullptr,
                         [](nPhysicWorld*) -> nMItem* { return new FakeItem(nMItem::ItemTypeConstraint, ""); });
    World w;
    FakeItem* parent = w.Add(nMItem::ItemTypeObject, "parent");
    FakeItem* source = w.Add(nMItem::ItemTypeObject, "source");
    source->GetItem()->SetParent(parent->GetItem());
    source->GetItem()->SetPosition(nVector(4, 0, 0));
    FakeItem* emitter = w.Add(nMItem::ItemTypeEmitter, "spark");
    FakeItem* joint = w.Add(nMItem::ItemTypeConstraint, "joint");
    w.Take();

    nMItem* copy = w.scene->DuplicateItem(source);
    ASSERT_NE(copy, nullptr);
    // The copy comes from a kind's factory with an empty name, hence the two add messages with
    // nothing after the number.
    EXPECT_EQ(w.Take(), (Journal{"msg 1 ", "msg 2 "}));
    // Uids 0 to 3 are taken, so the copy gets 4; it keeps source's parent and x position.
    EXPECT_EQ(copy->GetUid(), 4);
    EXPECT_EQ(copy->GetItem()->GetParent(), parent->GetItem());
    EXPECT_EQ(copy->GetItem()->GetPosition().x, 4.0f);
    // By the expected results, emitters are not duplicated, and a constraint's copy has no physic
    // item.
    EXPECT_EQ(w.scene->DuplicateItem(emitter), nullptr);
    nMItem* jointCopy = w.scene->DuplicateItem(joint);
    ASSERT_NE(jointCopy, nullptr);
    EXPECT_EQ(jointCopy->GetPhysicItem(), nullptr);
    // CreateByTag looks up by registered tag: an unknown tag gives null.
    EXPECT_EQ(nItemKinds::CreateByTag("Nothing", nullptr), nullptr);
    nSharedPtr<nMItem> made(nItemKinds::CreateByTag("FakeEmitter", nullptr));
    EXPECT_EQ(made->GetItemType(), nMItem::ItemTypeEmitter);
    nItemKinds::Clear();
}

} // namespace
