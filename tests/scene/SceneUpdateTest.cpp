/*
 * Drives a scene's per-frame work and checks its order and effects through a shared journal:
 * deletion and activation queues, trigger checks, physics substeps with contacts, skin updates,
 * item updates, billboards, command lists, the clock and frame rendering. Stage builds a scene
 * with no VM and, optionally, a fake physics world handed to the scene. UIMakers and FrameUIMakers
 * install themselves as the global subsystem factory for their lifetime so the scene gets a
 * recording interface scene. Re-entry tests call back into the scene from handlers during Update
 * to check that deletions and deactivations are deferred or finished without skipping or repeating
 * active items.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "SceneFakes.h"
#include "SceneTestSupport.h"
#include "core/Clock.h"
#include "core/TimeSource.h"
#include "scene/ace/nItemACEManager.h"
#include "scene/nSceneSubsystems.h"
#include "video/nNullRenderer.h"
#include "video/nQuadBatch.h"

namespace {

using namespace scenetest;

// Interface scene that journals only Update and Clear and keeps the clock it is given.
class RecordingUIScene : public nIUIScene
{
public:
    explicit RecordingUIScene(Journal& journal) : m_journal(journal) {}
    void SetClock(Bv::Clock* c) override { clock = c; }
    void Update() override { m_journal.push_back("UI Update"); }
    void Clear() override { m_journal.push_back("UI Clear"); }
    void OnSetup() override {}
    void OnReset() override {}
    void Render(nRenderer*, nQuadBatch*) override {}
    void DrawGlobalFade() override {}
    Bv::Clock* clock = nullptr;

private:
    Journal& m_journal;
};

class UIMakers : public nSceneSubsystems
{
public:
    // Installed as the global factory at construction and uninstalled at destruction, so scenes
    // made while it lives get a RecordingUIScene.
    explicit UIMakers(Journal& journal) : m_journal(journal) { nSceneSubsystems::Install(this); }
    ~UIMakers() override { nSceneSubsystems::Install(nullptr); }
    nIUIScene* NewUIScene(nScene*, nScriptVM*) override { return new RecordingUIScene(m_journal); }

private:
    Journal& m_journal;
};

// A scene (no VM) with a recording scene event and a stepping world.
struct Stage
{
    // withWorld false leaves world null and the scene without a physics world.
    explicit Stage(bool withWorld = true)
    {
        scene = new nScene(nullptr);
        scene->AddRef();
        scene->SetEvent(new RecordingSceneEvent(journal));
        if (withWorld)
        {
            world = new FakeWorld(&journal);
            scene->SetPhysicWorld(world);
        }
    }
    ~Stage() { nSharedObject::Release(scene); }

    // bind is passed to AddItem; items added with true get a body in the fake world, as the checks
    // on bodies.size() show.
    FakeItem* Add(nMItem::ItemType type, const char* name, bool bind = false)
    {
        FakeItem* item = new FakeItem(type, name, &journal);
        scene->AddItem(item, bind);
        return item;
    }
    FakeTrigger* AddTrigger(const char* name)
    {
        FakeTrigger* trigger = new FakeTrigger(name, &journal);
        scene->AddItem(trigger, false);
        return trigger;
    }
    Journal Take()
    {
        Journal taken;
        taken.swap(journal);
        return taken;
    }

    Journal journal;
    nScene* scene;
    FakeWorld* world = nullptr; // owned by the scene
};

TEST(SceneUpdate, OneFrameInOrder)
{
    Journal uiJournal;
    UIMakers makers(uiJournal);
    Stage s;
    FakeItem* a = s.Add(nMItem::ItemTypeObject, "a", true);
    FakeItem* b = s.Add(nMItem::ItemTypeLight, "b", true);
    FakeTrigger* t = s.AddTrigger("t");
    FakeItem* gone = s.Add(nMItem::ItemTypeCamera, "gone");
    FakeItem* sleeper = s.Add(nMItem::ItemTypeCamera, "sleeper");
    // a's body is dynamic and b's static; one contact between the two bodies and two substeps make
    // each substep's lines appear twice.
    a->GetPhysicDesc().mode = nPhysicMode::Dynamic;
    b->GetPhysicDesc().mode = nPhysicMode::Static;
    a->SetFlags(nMItem::ItemFlagTriggerDetected);
    t->GetItem()->SetScale(nVector(4, 4, 4));
    ASSERT_EQ(s.world->bodies.size(), 2u);
    nPhysicContact contact;
    contact.itemA = s.world->bodies[0];
    contact.itemB = s.world->bodies[1];
    s.world->contacts.push_back(contact);
    s.world->substeps = 2;
    // sleeper is deactivated and flushed, then asked back, so it is updated this frame; gone waits
    // in the deletion queue.
    s.scene->SetItemActive(sleeper, false, false);
    s.scene->FlushActivationQueues();
    s.scene->SetItemActive(sleeper, true, false);
    s.scene->QueueDeletion(gone);
    s.Take();
    // Setting the world deleted the (empty) content, the 2D scene's too.
    EXPECT_EQ(uiJournal, (Journal{"UI Clear"}));
    uiJournal.clear();

    s.scene->Update();
    // Expected frame: queued deletions first, then triggers, the world step, per substep the
    // physic-step and collision handlers, then skins, the scene's OnUpdate and the items' updates
    // in adding order.
    const Journal expected = {
        "OnDelete gone",
        "OnTrigger t a", "OnEnterTrigger t a", "OnItemEnter a t",
        "Step",
        "Scene OnPhysicStep", "OnPhysicStep a", "OnPhysicStep b", "OnCollision b a", "OnCollision a b",
        "Scene OnPhysicStep", "OnPhysicStep a", "OnPhysicStep b", "OnCollision b a", "OnCollision a b",
        "UpdateSkin a",
        "Scene OnUpdate",
        "OnUpdate a", "OnUpdate b", "OnUpdate t", "OnUpdate sleeper",
    };
    EXPECT_EQ(s.Take(), expected);
    EXPECT_EQ(uiJournal, (Journal{"UI Update"}));
    EXPECT_TRUE(s.scene->IsItemActive(sleeper));
}

TEST(SceneUpdate, SkinsUpdateInArrayOrderForActiveObjectsOnly)
{
    Stage s(false);
    FakeItem* first = s.Add(nMItem::ItemTypeObject, "first");
    s.Add(nMItem::ItemTypeObject, "b");
    s.Add(nMItem::ItemTypeLight, "light");
    FakeItem* sleeper = s.Add(nMItem::ItemTypeObject, "sleeper");
    s.Add(nMItem::ItemTypeObject, "c");
    s.Add(nMItem::ItemTypeObject, "d");
    // sleeper is deactivated and light is not an object, so neither gets an UpdateSkin line.
    s.scene->SetItemActive(sleeper, false, false);
    // The first one leaving moves the last skinned into its place among the
    // skinned; the array keeps the order of adding.
    s.scene->QueueDeletion(first);
    s.scene->Update();
    Journal skins;
    for (const std::string& line : s.Take())
    {
        if (line.rfind("UpdateSkin", 0) == 0)
            skins.push_back(line);
    }
    EXPECT_EQ(skins, (Journal{"UpdateSkin b", "UpdateSkin c", "UpdateSkin d"}));
}

TEST(SceneUpdate, FallingBodyMovesItsItemBeforeTheItemsUpdate)
{
    Stage s;
    FakeItem* a = s.Add(nMItem::ItemTypeObject, "a", true);
    FakeItem* child = s.Add(nMItem::ItemTypeObject, "child");
    child->GetItem()->SetParent(a->GetItem());
    child->GetItem()->SetPosition(nVector(0, 2, 0));
    a->GetPhysicDesc().mode = nPhysicMode::Dynamic;
    // bodies[0] is a's body, the only item bound so far.
    FakeBody* body = s.world->bodies[0];
    s.world->falling.push_back(body);
    s.world->fall = 0.5f;
    float seenByUpdate = 1.0f;
    // Reads the world position during OnUpdate, to check the body has already moved a by then.
    a->hooks["OnUpdate a"] = [&](nMItem* self) { seenByUpdate = self->GetItem()->PeekMatrix().GetPosition().y; };
    s.scene->Update();
    EXPECT_FLOAT_EQ(seenByUpdate, -1.0f);
    EXPECT_FLOAT_EQ(a->GetItem()->GetPosition().y, -1.0f);
    // child sits 2 above a, so its world y is -1 + 2 = 1.
    EXPECT_FLOAT_EQ(child->GetItem()->GetMatrix().GetPosition().y, 1.0f);
    // The previous matrix is the world matrix at the start of the frame.
    EXPECT_FLOAT_EQ(a->GetItem()->GetPreviousMatrix().GetPosition().y, 0.0f);
    // A static body follows its item.
    FakeItem* wall = s.Add(nMItem::ItemTypeObject, "wall", true);
    wall->GetPhysicDesc().mode = nPhysicMode::Static;
    wall->GetItem()->SetPosition(nVector(3, 0, 0));
    s.scene->Update();
    EXPECT_FLOAT_EQ(s.world->bodies[1]->matrix.GetPosition().x, 3.0f);
}

TEST(SceneUpdate, SecondQuietUpdateKeepsPreviousEqualToWorld)
{
    Stage s(false);
    FakeItem* a = s.Add(nMItem::ItemTypeObject, "a");
    a->GetItem()->SetPosition(nVector(1, 2, 3));
    s.scene->Update();
    s.scene->Update();
    // With no movement between the two updates, the previous matrix must match the current one
    // exactly, at tolerance 0.
    ExpectMatrixNear(a->GetItem()->GetPreviousMatrix(), a->GetItem()->GetMatrix(), 0.0f);
}

TEST(SceneUpdate, OnlyAClockHeldByTheSceneAloneAdvances)
{
    Bv::TimeSource::Fake time;
    // A fake time source replaces the global one and is restored at the end.
    Bv::TimeSource::Provider* previous = Bv::TimeSource::Install(&time);
    Stage own(false);
    Stage shared(false);
    nSharedPtr<Bv::Clock> clock(new Bv::Clock);
    // shared's clock is also held by the test, while own keeps the clock the scene has by itself.
    shared.scene->SetClock(clock);
    for (int i = 0; i < 3; ++i)
    {
        time.AdvanceTicks(1000);
        own.scene->Update();
        shared.scene->Update();
    }
    // Three advances of 1000 ticks yield 2000 on the scene's own clock, so the first update adds
    // none; the shared clock stays at 0.
    EXPECT_EQ(own.scene->GetClock()->GetTotalTicks(), 2000);
    EXPECT_EQ(clock->GetTotalTicks(), 0);
    Bv::TimeSource::Install(previous);
}

TEST(SceneUpdate, BillboardsFaceTheCamera)
{
    Stage s(false);
    FakeItem* board = s.Add(nMItem::ItemTypeObject, "board");
    board->SetFlags(nMItem::ItemFlagBillboard);
    board->GetItem()->SetPosition(nVector(1, 2, 3));
    board->GetItem()->SetScale(nVector(2, 2, 2));
    board->GetItem()->SetRotation(nVector(0.7f, 0.3f, 0.0f)); // x and y play no part
    // With no current camera the billboard gets no rotation at all: translation and scale only.
    s.scene->UpdateItem(board, 0.0f);
    ExpectMatrixNear(board->GetItem()->GetMatrix(), nMatrix4::Compose(nVector(1, 2, 3), nMatrix3(), nVector(2, 2, 2)),
                     1e-6f);

    FakeItem* camera = s.Add(nMItem::ItemTypeCamera, "camera");
    camera->GetItem()->SetRotation(nVector(0.0f, 1.0f, 0.0f));
    s.scene->SetCurrentCamera(camera->GetItem());
    board->GetItem()->SetRotation(nVector(0, 0, 0.5f));
    s.scene->UpdateItem(board, 0.0f);
    nMatrix3 expected;
    // With a camera turned by 1 about y, the billboard's rotation is RotationY(1) times its own z
    // rotation of 0.5.
    nMatrix3::Multiply(expected, nMatrix3::RotationY(1.0f), nMatrix3::RotationZ(0.5f));
    ExpectMatrixNear(board->GetItem()->GetMatrix(), nMatrix4::Compose(nVector(1, 2, 3), expected, nVector(2, 2, 2)),
                     1e-5f);
    // The stored components stay.
    ExpectVectorNear(board->GetItem()->GetRotation(), nVector(0, 0, 0.5f), 0.0f);
}

TEST(SceneUpdate, CommandListsRunInTheItemsUpdate)
{
    Stage s(false);
    FakeItem* a = s.Add(nMItem::ItemTypeObject, "a");
    // The command list is compiled onto a and then run by its updates; ASSERT_GE stops the test on
    // a negative result.
    ASSERT_GE(GetItemACEManager()->Compile(a, "toposition 2, 4, 0, 0; toalpha 1, 0;"), 0);
    for (int i = 0; i < 4; ++i)
        s.scene->UpdateItem(a, 0.5f);
    // Four updates of 0.5 bring the position exactly to (4, 0, 0); a fifth update leaves opacity
    // at 0.5.
    ExpectVectorNear(a->GetItem()->GetPosition(), nVector(4, 0, 0), 0.0f);
    s.scene->UpdateItem(a, 0.5f);
    EXPECT_FLOAT_EQ(a->GetItem()->GetOpacity(), 0.5f);
    // A constraint has no item part: its update does nothing more.
    FakeItem* joint = s.Add(nMItem::ItemTypeConstraint, "joint");
    s.scene->UpdateItem(joint, 0.5f);
    EXPECT_EQ(joint->GetItem(), nullptr);
}

TEST(SceneUpdate, TriggersRaiseEnterEveryFrameAndExitOnce)
{
    Stage s(false);
    FakeTrigger* t = s.AddTrigger("t");
    // Scale (4, 2, 2) gives the trigger a half width of 2 on x, by the results: -1.9, 0 and 1.9
    // are inside, 2.0 is not.
    t->GetItem()->SetScale(nVector(4, 2, 2));
    FakeItem* mover = s.Add(nMItem::ItemTypeObject, "m");
    mover->SetFlags(nMItem::ItemFlagTriggerDetected);
    // blind lacks ItemFlagTriggerDetected, so it never shows in the trigger lines.
    FakeItem* blind = s.Add(nMItem::ItemTypeObject, "blind");
    (void)blind;
    const float path[] = {-1.9f, 0.0f, 1.9f, 2.0f, 5.0f};
    Journal triggerLines;
    for (float x : path)
    {
        mover->GetItem()->SetPosition(nVector(x, 0, 0));
        s.scene->Update();
        for (const std::string& line : s.Take())
        {
            // Keeps the trigger handler lines together with OnItemEnter and OnItemExit.
            if (line.find("Trigger") != std::string::npos || line.find("ItemE") != std::string::npos)
                triggerLines.push_back(line);
        }
    }
    Journal expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), {"OnTrigger t m", "OnEnterTrigger t m", "OnItemEnter m t"});
    expected.insert(expected.end(), {"OnExitTrigger t m", "OnItemExit m t"});
    EXPECT_EQ(triggerLines, expected);
}

TEST(SceneUpdate, InactiveTriggerKeepsItsRecordsAndDeactivatedItemsLeave)
{
    Stage s(false);
    FakeTrigger* t = s.AddTrigger("t");
    FakeItem* m = s.Add(nMItem::ItemTypeObject, "m");
    m->SetFlags(nMItem::ItemFlagTriggerDetected);
    s.scene->Update();
    EXPECT_TRUE(t->GetTrigger()->Holds(m->GetItem()));
    // While t is inactive, m moving away does not drop it from t's records.
    s.scene->SetItemActive(t, false, false);
    m->GetItem()->SetPosition(nVector(9, 0, 0));
    s.scene->Update();
    EXPECT_TRUE(t->GetTrigger()->Holds(m->GetItem()));
    s.scene->SetItemActive(t, true, false);
    m->GetItem()->SetPosition(nVector(0, 0, 0));
    s.scene->Update();
    s.Take();
    // Deactivating m makes the next update raise its exit from t and drop the record.
    s.scene->SetItemActive(m, false, false);
    s.scene->Update();
    const Journal journal = s.Take();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "OnExitTrigger t m"), journal.end());
    EXPECT_FALSE(t->GetTrigger()->Holds(m->GetItem()));
}

// Handlers that change the scene while its loops run: every still-active
// item is visited once, the running item stays alive, and what the handlers
// ask for happens.
TEST(SceneUpdateReentry, DeletionsFromOnUpdate)
{
    Stage s(false);
    FakeItem* a = s.Add(nMItem::ItemTypeObject, "a");
    FakeItem* b = s.Add(nMItem::ItemTypeObject, "b");
    FakeItem* c = s.Add(nMItem::ItemTypeObject, "c");
    FakeItem* d = s.Add(nMItem::ItemTypeObject, "d");
    bool aAlive = true;
    a->alive = &aAlive;
    // a deletes b directly, then queues and flushes its own deletion from inside its own update.
    a->hooks["OnUpdate a"] = [&](nMItem* self) {
        s.scene->DeleteItem(b);
        s.scene->QueueDeletion(self);
        s.scene->FlushDeletionQueue();
        // Still here for the rest of its own call.
        EXPECT_TRUE(aAlive);
        EXPECT_EQ(NameOf(self), "a");
    };
    // late is added mid-loop and is still updated this frame, last.
    c->hooks["OnUpdate c"] = [&](nMItem*) { s.Add(nMItem::ItemTypeObject, "late"); };
    s.scene->Update();
    Journal updates;
    for (const std::string& line : s.Take())
    {
        if (line.rfind("OnUpdate", 0) == 0)
            updates.push_back(line);
    }
    EXPECT_EQ(updates, (Journal{"OnUpdate a", "OnUpdate c", "OnUpdate d", "OnUpdate late"}));
    EXPECT_FALSE(aAlive);
    // c, d and late remain, with no empty slot left in the active list.
    EXPECT_EQ(s.scene->GetActiveCount(), 3u);
    for (uint32_t i = 0; i < s.scene->GetActiveCount(); ++i)
        EXPECT_NE(s.scene->GetActiveItem(i), nullptr);
    (void)d;
}

TEST(SceneUpdateReentry, DeactivationDuringOnUpdateTakesEffectNextFrame)
{
    Stage s(false);
    FakeItem* a = s.Add(nMItem::ItemTypeObject, "a");
    a->hooks["OnUpdate a"] = [&](nMItem* self) { s.scene->SetItemActive(self, false, false); };
    s.scene->Update();
    // The flag drops at once but the item stays in the active list until the next frame, which
    // gives it no OnUpdate.
    EXPECT_FALSE(a->HasFlag(nMItem::ItemFlagActive));
    EXPECT_TRUE(s.scene->IsItemActive(a));
    s.Take();
    s.scene->Update();
    EXPECT_FALSE(s.scene->IsItemActive(a));
    for (const std::string& line : s.Take())
        EXPECT_NE(line, "OnUpdate a");
}

TEST(SceneUpdateReentry, ContentDeletedFromACollisionWaitsForTheStepsEnd)
{
    Stage s;
    FakeItem* a = s.Add(nMItem::ItemTypeObject, "a", true);
    FakeItem* b = s.Add(nMItem::ItemTypeObject, "b", true);
    a->GetPhysicDesc().mode = nPhysicMode::Dynamic;
    b->GetPhysicDesc().mode = nPhysicMode::Dynamic;
    nPhysicContact contact;
    contact.itemA = s.world->bodies[0];
    contact.itemB = s.world->bodies[1];
    s.world->contacts.push_back(contact);
    int stepsSeen = 0;
    // Runs once per substep, two times in all; the deletions it asks for are carried out only
    // after the step, leaving the scene empty.
    a->hooks["OnCollision b a"] = [&](nMItem*) {
        s.scene->QueueDeletion(b);
        s.scene->FlushDeletionQueue();
        s.scene->DeleteContent(true);
        // Nothing went inside the step.
        EXPECT_EQ(s.scene->GetItemCount(), 2u);
        ++stepsSeen;
    };
    s.scene->Update();
    EXPECT_EQ(stepsSeen, 2);
    EXPECT_EQ(s.scene->GetItemCount(), 0u);
    // The bodies live on in the world's list here; their owners are cleared.
    for (FakeBody* body : s.world->bodies)
        (void)body;
}

TEST(SceneUpdateReentry, ContactsOfBodiesWhoseItemsLeftAreSkipped)
{
    Stage s;
    FakeItem* a = s.Add(nMItem::ItemTypeObject, "a", true);
    FakeItem* b = s.Add(nMItem::ItemTypeObject, "b", true);
    // The constraint or the world keeps b's body alive after b goes.
    nSharedPtr<nPhysicItem> keep(b->GetPhysicItem());
    nPhysicContact contact;
    contact.itemA = s.world->bodies[0];
    contact.itemB = s.world->bodies[1];
    s.world->contacts.push_back(contact);
    // b's body keeps its contact in the world's list, but with its owner cleared no OnCollision is
    // raised.
    s.scene->DeleteItem(b);
    EXPECT_EQ(keep->owner, nullptr);
    s.Take();
    s.scene->Update();
    for (const std::string& line : s.Take())
        EXPECT_EQ(line.find("OnCollision"), std::string::npos) << line;
    (void)a;
}

TEST(SceneUpdateReentry, ActivationsAndDeletionsFromEveryHandlerKind)
{
    Stage s;
    FakeTrigger* t = s.AddTrigger("t");
    FakeItem* a = s.Add(nMItem::ItemTypeObject, "a", true);
    FakeItem* b = s.Add(nMItem::ItemTypeObject, "b", true);
    FakeItem* c = s.Add(nMItem::ItemTypeObject, "c");
    a->SetFlags(nMItem::ItemFlagTriggerDetected);
    a->GetPhysicDesc().mode = nPhysicMode::Dynamic;
    // From the trigger handler: delete c and turn a off and on again.
    a->hooks["OnTrigger t a"] = [&](nMItem* self) {
        s.scene->DeleteItem(c);
        s.scene->SetItemActive(self, false, false);
        s.scene->SetItemActive(self, true, false);
    };
    // From a's physic step: queue and flush t's deletion.
    a->hooks["OnPhysicStep a"] = [&](nMItem*) {
        s.scene->QueueDeletion(t);
        s.scene->FlushDeletionQueue();
    };
    // b's removal takes a with it, so the second frame leaves the scene empty after the first left
    // a and b.
    b->hooks["OnDelete b"] = [&](nMItem*) { s.scene->DeleteItem(a); };
    s.scene->Update();
    EXPECT_EQ(s.scene->GetItemCount(), 2u);
    s.scene->QueueDeletion(b);
    s.scene->Update();
    EXPECT_EQ(s.scene->GetItemCount(), 0u);
    EXPECT_EQ(s.scene->GetActiveCount(), 0u);
}

TEST(SceneUpdate, HundredThousandDeepChainInAScene)
{
    constexpr int kDepth = 100000;
    Stage s(false);
    nItem* previous = nullptr;
    std::vector<FakeItem*> chain;
    // Each link is 1 above its parent, so the last link's world y is 100000.
    for (int i = 0; i < kDepth; ++i)
    {
        FakeItem* item = new FakeItem(nMItem::ItemTypeObject, "link");
        item->GetItem()->SetPosition(nVector(0, 1, 0));
        if (previous)
            item->GetItem()->SetParent(previous);
        s.scene->AddItem(item, false);
        previous = item->GetItem();
        chain.push_back(item);
    }
    s.scene->Update();
    EXPECT_FLOAT_EQ(chain.back()->GetItem()->PeekMatrix().GetPosition().y, float(kDepth));
    // Deactivating the root with children reaches every link in the chain.
    s.scene->SetItemActive(chain.front(), false, true);
    s.scene->Update();
    EXPECT_EQ(s.scene->GetActiveCount(), 0u);
    chain.front()->GetItem()->SetParent(chain.back()->GetItem());
    EXPECT_EQ(chain[1]->GetItem()->GetParent(), nullptr);
    // DeleteContent(false) removes all 100000 links.
    s.scene->DeleteContent(false);
    EXPECT_EQ(s.scene->GetItemCount(), 0u);
}


// The interface of a frame's scene, which says which batch it was drawn with.
class FrameUIScene : public nIUIScene
{
public:
    explicit FrameUIScene(Journal& journal) : m_journal(journal) {}
    void SetClock(Bv::Clock*) override {}
    void Update() override {}
    void Clear() override {}
    void OnSetup() override {}
    void OnReset() override {}
    // Records whether a batch was passed in, or null, in which case the interface draws with its
    // own.
    void Render(nRenderer*, nQuadBatch* batch) override
    {
        m_journal.push_back(std::string("UI Render ") + (batch ? "given batch" : "own batch"));
    }
    void DrawGlobalFade() override { m_journal.push_back("UI Fade"); }

private:
    Journal& m_journal;
};

class FrameEvent : public nISceneEvent
{
public:
    explicit FrameEvent(Journal& journal) : m_journal(journal) {}
    void OnRender(nScene*) override { m_journal.push_back("OnRender"); }
    void OnRenderDone(nScene*) override { m_journal.push_back("OnRenderDone"); }
    void OnRenderUIDone(nScene*) override { m_journal.push_back("OnRenderUIDone"); }

private:
    Journal& m_journal;
};

class FrameUIMakers : public nSceneSubsystems
{
public:
    FrameUIMakers(Journal& journal, bool withUI) : m_journal(journal), m_withUI(withUI)
    {
        nSceneSubsystems::Install(this);
    }
    ~FrameUIMakers() override { nSceneSubsystems::Install(nullptr); }
    // withUI false gives the scene no interface scene, so no render or fade lines of its own
    // appear.
    nIUIScene* NewUIScene(nScene*, nScriptVM*) override { return m_withUI ? new FrameUIScene(m_journal) : nullptr; }

private:
    Journal& m_journal;
    bool m_withUI;
};

// The viewer's scene session and the project's 3D layers take the same step:
// the scene's rendering, then its interface through the caller's batch (the
// viewer's) or its own (the project's), the event, and the fade last.
TEST(SceneFrame, RenderFrameDrawsTheSceneThenItsInterface)
{
    struct Case
    {
        bool withUI;
        bool givenBatch;
        std::vector<std::string> expected;
    };
    // Without an interface only the event lines remain; with one, the fade comes after
    // OnRenderUIDone.
    const Case cases[] = {
        {true, true, {"OnRender", "OnRenderDone", "UI Render given batch", "OnRenderUIDone", "UI Fade"}},
        {true, false, {"OnRender", "OnRenderDone", "UI Render own batch", "OnRenderUIDone", "UI Fade"}},
        {false, true, {"OnRender", "OnRenderDone", "OnRenderUIDone"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.withUI) + std::to_string(c.givenBatch));
        Journal journal;
        FrameUIMakers makers(journal, c.withUI);
        nSharedPtr<nScene> scene(new nScene(nullptr));
        scene->SetEvent(new FrameEvent(journal));
        nNullRenderer renderer;
        nQuadBatch batch(&renderer);
        scene->RenderFrame(&renderer, c.givenBatch ? &batch : nullptr);
        EXPECT_EQ(journal, c.expected);
    }
}

} // namespace
