/*
 * Checks nGroup and the managed item built on nItem. For groups, it covers sub-group cycle
 * refusal, lookups and the log lines they write on a miss, root items that adopt unparented
 * members, world-space offsets, and operations applied to every member. For managed items, it
 * covers recording and restoring a location, Setup installing one property provider and creating a
 * physics body, the provider's numbered channels, and the command setters. FakeItem, FakeBody and
 * FakeWorld come from the scene fakes: FakeItem exposes its nItem through GetItem, and a Journal
 * records its handler calls in the order they happen.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../support/CapturedLog.h"
#include "SceneFakes.h"
#include "SceneTestSupport.h"
#include "scene/nItemAutomatedPropertyProvider.h"
#include "../support/TestNumbers.h"

namespace {

using namespace scenetest;


// b sits under a, and c under b, so adding a anywhere in that chain, itself included, would make a
// contain itself.
TEST(Group, SubGroupsThatWouldContainThemselvesAreRefused)
{
    nSharedPtr<nGroup> a(new nGroup("a"));
    nSharedPtr<nGroup> b(new nGroup("b"));
    nSharedPtr<nGroup> c(new nGroup("c"));
    EXPECT_EQ(a->AddGroup(b), b.Get());
    EXPECT_EQ(b->AddGroup(c), c.Get());
    struct Case
    {
        nGroup* parent;
        nGroup* child;
        const char* line;
    };
    const Case cases[] = {
        {a, a, "[*] Group 'a' cannot become a sub-group of 'a': it would contain itself.\n"},
        {c, a, "[*] Group 'a' cannot become a sub-group of 'c': it would contain itself.\n"},
        {b, a, "[*] Group 'a' cannot become a sub-group of 'b': it would contain itself.\n"},
    };
    for (const Case& k : cases)
    {
        // A fresh log per case lets each refusal be matched to its exact line.
        CapturedLog log;
        EXPECT_EQ(k.parent->AddGroup(k.child), nullptr);
        EXPECT_EQ(log.All(), k.line);
    }
    // A diamond is no cycle.
    EXPECT_EQ(a->AddGroup(c), c.Get());
    EXPECT_TRUE(a->Contains(c));
    EXPECT_FALSE(c->Contains(a));
}

TEST(Group, LookupsAndTheirLines)
{
    nSharedPtr<nGroup> g(new nGroup("g"));
    nSharedPtr<FakeItem> first(new FakeItem(nMItem::ItemTypeObject, "twin"));
    nSharedPtr<FakeItem> second(new FakeItem(nMItem::ItemTypeObject, "twin"));
    first->SetUid(7);
    g->AddItem(first);
    g->AddItem(second);
    // Two items share a name, and the lookup returns the one added first.
    EXPECT_EQ(g->FindItem("twin"), first.Get());
    EXPECT_EQ(g->FindItemByUid(7), first.Get());
    EXPECT_EQ(g->AddItem(nullptr), nullptr);
    nSharedPtr<nGroup> unnamed(new nGroup(""));
    g->AddGroup(unnamed);
    // A null name matches the group whose name is empty.
    EXPECT_EQ(g->FindGroup(nullptr), unnamed.Get());
    CapturedLog log;
    EXPECT_EQ(g->FindItem("none"), nullptr);
    EXPECT_EQ(g->FindItemByUid(3), nullptr);
    EXPECT_EQ(g->FindGroup("x"), nullptr);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"[*] No item 'none' in group 'g'.\n",
                                                   "[*] No item with uid '3' in group 'g'.\n",
                                                   "[*] Could not find group 'x' in group 'g'.\n"}));
}

// SetRootItem parents members that have no other parent to the root, and moves them again when the
// root changes. A member already parented elsewhere keeps its parent.
TEST(Group, RootsMoveMembersAndAreNotKeptAlive)
{
    nSharedPtr<nGroup> g(new nGroup("g"));
    nSharedPtr<FakeItem> m1(new FakeItem(nMItem::ItemTypeObject, "m1"));
    nSharedPtr<FakeItem> m2(new FakeItem(nMItem::ItemTypeObject, "m2"));
    nSharedPtr<FakeItem> elsewhere(new FakeItem(nMItem::ItemTypeObject, "elsewhere"));
    nSharedPtr<FakeItem> other(new FakeItem(nMItem::ItemTypeObject, "other"));
    nSharedPtr<FakeItem> b(new FakeItem(nMItem::ItemTypeObject, "b"));
    g->AddItem(m1);
    g->AddItem(m2);
    g->AddItem(elsewhere);
    elsewhere->GetItem()->SetParent(other->GetItem());
    {
        nSharedPtr<FakeItem> a(new FakeItem(nMItem::ItemTypeObject, "a"));
        g->SetRootItem(a);
        EXPECT_EQ(m1->GetItem()->GetParent(), a->GetItem());
        EXPECT_EQ(m2->GetItem()->GetParent(), a->GetItem());
        EXPECT_EQ(elsewhere->GetItem()->GetParent(), other->GetItem());
        g->SetRootItem(b);
        EXPECT_EQ(m1->GetItem()->GetParent(), b->GetItem());
        EXPECT_EQ(elsewhere->GetItem()->GetParent(), other->GetItem());
        EXPECT_EQ(g->GetRootItem(), b.Get());
    }
    // The root dies while still the root: the group sees it go.
    g->SetRootItem(nullptr);
    {
        nSharedPtr<FakeItem> c(new FakeItem(nMItem::ItemTypeObject, "c"));
        g->SetRootItem(c);
    }
    // The group does not keep its root alive, so once c is gone GetRootItem reads null rather than
    // a dangling pointer.
    EXPECT_EQ(g->GetRootItem(), nullptr);
    g->SetRootItem(b);
    // Setting a root again after that re-parents members as before.
    EXPECT_EQ(m1->GetItem()->GetParent(), b->GetItem());
}

// turned sits at (2, 0, 0), turned 90° about Z. child sits one unit along turned's X, so it starts
// at world (2, 1, 0).
TEST(Group, OffsetMatrixActsInWorldSpace)
{
    nSharedPtr<nGroup> g(new nGroup("g"));
    nSharedPtr<FakeItem> turned(new FakeItem(nMItem::ItemTypeObject, "turned"));
    nSharedPtr<FakeItem> child(new FakeItem(nMItem::ItemTypeObject, "child"));
    turned->GetItem()->SetPosition(nVector(2, 0, 0));
    turned->GetItem()->SetRotation(nVector(0, 0, kPi / 2));
    child->GetItem()->SetParent(turned->GetItem());
    child->GetItem()->SetPosition(nVector(1, 0, 0));
    g->AddItem(turned);
    g->AddItem(child);
    const nMatrix4 childLocal = child->GetItem()->GetLocalMatrix();
    g->OffsetMatrix(nMatrix4::FromPosition(nVector(0, 1, 0)));
    // One unit up in world space, though the member's own up axis is -X.
    ExpectVectorNear(turned->GetItem()->GetMatrix().GetPosition(), nVector(2, 1, 0), 1e-5f);
    // child is both a member and turned's descendant, yet it moves once, not twice. Its local
    // matrix is unchanged and it follows turned to (2, 2, 0).
    ExpectMatrixNear(child->GetItem()->GetLocalMatrix(), childLocal, 1e-6f);
    ExpectVectorNear(child->GetItem()->GetMatrix().GetPosition(), nVector(2, 2, 0), 1e-5f);
}

TEST(Group, MemberOperations)
{
    nSharedPtr<nGroup> g(new nGroup("g"));
    Journal journal;
    nSharedPtr<FakeItem> a(new FakeItem(nMItem::ItemTypeObject, "a", &journal));
    nSharedPtr<FakeItem> joint(new FakeItem(nMItem::ItemTypeConstraint, "joint", &journal));
    g->AddItem(a);
    g->AddItem(joint);
    // Flags, Translate and Rotate reach every member. Starting from zero, the results are exact,
    // hence the 0 tolerance.
    g->SetInvisible(true);
    EXPECT_TRUE(a->GetItem()->HasFlag(nItem::FlagInvisible));
    g->Translate(1, 2, 3);
    g->Rotate(0, 0.5f, 0);
    ExpectVectorNear(a->GetItem()->GetPosition(), nVector(1, 2, 3), 0.0f);
    ExpectVectorNear(a->GetItem()->GetRotation(), nVector(0, 0.5f, 0), 0.0f);
    g->Setup();
    g->Reset();
    // Each member finishes OnSetup and OnSetupDone before the next member starts, in the order
    // they were added. A constraint is handled like an object.
    EXPECT_EQ(journal, (Journal{"OnSetup a", "OnSetupDone a", "OnSetup joint", "OnSetupDone joint", "OnReset a",
                                "OnReset joint"}));
    nSharedPtr<nGroup> copy(new nGroup("copy"));
    EXPECT_TRUE(g->CopyMembersTo(copy));
    EXPECT_TRUE(copy->IsMember(joint));
    g->RemoveItem(joint);
    EXPECT_FALSE(g->IsMember(joint));
}

TEST(Group, HandlersMayEmptyTheGroupDuringAWalk)
{
    nSharedPtr<nGroup> g(new nGroup("g"));
    Journal journal;
    // Raw pointers: the group's references are the only ones, so removing a member can destroy it.
    FakeItem* a = new FakeItem(nMItem::ItemTypeObject, "a", &journal);
    FakeItem* b = new FakeItem(nMItem::ItemTypeObject, "b", &journal);
    g->AddItem(a);
    g->AddItem(b);
    // The group held the only references: a's handler drops both.
    a->hooks["OnSetup a"] = [&](nMItem*) {
        g->RemoveItem(b);
        g->RemoveItem(a);
    };
    g->Setup();
    EXPECT_TRUE(g->GetMembers().IsEmpty());
    // Although a's handler removed b, the journal still lists b's handlers. The walk thus reaches
    // every member present when it began, and the group is empty afterwards.
    EXPECT_EQ(journal, (Journal{"OnSetup a", "OnSetupDone a", "OnSetup b", "OnSetupDone b"}));
}

TEST(ManagedItem, RestoreLocationPutsAPivotedItemBack)
{
    nSharedPtr<FakeItem> a(new FakeItem(nMItem::ItemTypeObject, "a"));
    nItem* part = a->GetItem();
    part->SetOffsetMatrix(nMatrix4::FromPosition(nVector(0, 0, 3)));
    part->SetPosition(nVector(1, 2, 0));
    part->SetRotation(nVector(0, kPi / 2, 0));
    part->SetScale(nVector(2, 2, 2));
    // The world matrix includes the (0, 0, 3) offset, so restoring must bring back the offset-free
    // local parts for this to match again.
    const nMatrix4 world = part->GetMatrix();
    a->RecordLocation();
    // The record holds the local matrix without its offset.
    ExpectMatrixNear(a->GetRecordedLocation(),
                     nMatrix4::Compose(nVector(1, 2, 0), nMatrix3::RotationY(kPi / 2), nVector(2, 2, 2)), 1e-5f);
    part->SetPosition(nVector(9, 9, 9));
    part->SetRotation(nVector(0.1f, 0.2f, 0.3f));
    a->RestoreLocation();
    ExpectMatrixNear(part->GetMatrix(), world, 1e-5f);
    ExpectVectorNear(part->GetPosition(), nVector(1, 2, 0), 1e-5f);
    ExpectVectorNear(part->GetScale(), nVector(2, 2, 2), 1e-5f);
}

TEST(ManagedItem, SetupInstallsTheProviderOnceAndBuildsTheBody)
{
    Journal journal;
    nSharedPtr<FakeItem> a(new FakeItem(nMItem::ItemTypeObject, "a", &journal));
    // Setup with no world still installs a property provider.
    a->Setup(nullptr);
    nIAutomatedPropertyProvider* provider = a->GetMotionPlayer()->GetPropertyProvider();
    ASSERT_NE(provider, nullptr);
    FakeWorld world;
    FakeBody* body = new FakeBody;
    a->SetPhysicItem(body);
    a->Setup(&world);
    // A second Setup keeps the first provider instead of replacing it, and with a world present it
    // creates the body.
    EXPECT_EQ(a->GetMotionPlayer()->GetPropertyProvider(), provider);
    EXPECT_TRUE(body->created);
    EXPECT_EQ(journal, (Journal{"OnSetup a", "OnSetupDone a", "OnSetup a", "OnSetupDone a"}));
    a->GetItem()->SetPosition(nVector(0, 5, 0));
    a->Reset();
    // Reset copies the item's current world position into the body's matrix.
    EXPECT_FLOAT_EQ(body->matrix.GetPosition().y, 5.0f);
}

TEST(ManagedItem, PropertyProviderChannels)
{
    nItem item;
    nItemAutomatedPropertyProvider provider(&item);
    struct Case
    {
        int32_t type;
        float value;
        nVector position, rotation, scale;
    };
    // Channel 1 writes position X, 3 writes position Z, 5 writes rotation Y and 9 writes scale Z.
    // Each row keeps the earlier rows' writes, so each channel changes only its own component.
    const Case cases[] = {
        {1, 4.0f, nVector(4, 0, 0), nVector(0, 0, 0), nVector(1, 1, 1)},
        {3, -2.0f, nVector(4, 0, -2), nVector(0, 0, 0), nVector(1, 1, 1)},
        {5, 0.5f, nVector(4, 0, -2), nVector(0, 0.5f, 0), nVector(1, 1, 1)},
        {9, 3.0f, nVector(4, 0, -2), nVector(0, 0.5f, 0), nVector(1, 1, 3)},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(provider.SetProperty(c.type, c.value));
        float read = 0.0f;
        EXPECT_TRUE(provider.GetProperty(c.type, read));
        EXPECT_EQ(read, c.value);
        ExpectVectorNear(item.GetPosition(), c.position, 0.0f);
        ExpectVectorNear(item.GetRotation(), c.rotation, 0.0f);
        ExpectVectorNear(item.GetScale(), c.scale, 0.0f);
    }
    float unused = 0.0f;
    // Channels outside those handled, such as 10 for writing or 0 for reading, return false.
    EXPECT_FALSE(provider.SetProperty(10, 1.0f));
    EXPECT_FALSE(provider.GetProperty(0, unused));
    // Rotation reached through the matrix after a channel write.
    scenetest::ExpectMatrix3Near(item.GetRotationMatrix(), nMatrix3::RotationY(0.5f), 1e-6f);
    const nQuaternion q = provider.GetRotationQuaternion();
    // A rotation of 0.5 about Y has the quaternion component y = sin(0.5 / 2).
    EXPECT_NEAR(q.y, std::sin(0.25f), 1e-6f);
}

TEST(ManagedItem, CommandMovesOnTheItemPart)
{
    nSharedPtr<FakeItem> a(new FakeItem(nMItem::ItemTypeObject, "a"));
    // The offset moves the item's world origin to (0, 0, 2).
    a->SetACEOffset(nVector(0, 0, 2));
    a->SetACEOpacity(3.0f);
    ExpectVectorNear(nMatrix4::TransformPoint(a->GetItem()->GetMatrix(), nVector()), nVector(0, 0, 2), 0.0f);
    // An opacity of 3 reads back as 1.
    EXPECT_EQ(a->GetACEOpacity(), 1.0f);
    a->SetACERotation(nVector(kPi / 2, 0, 0));
    // The command rotation marks the rotation dirty, and reading the matrix then gives the X
    // rotation.
    EXPECT_TRUE(a->GetItem()->HasFlag(nItem::FlagRotationDirty));
    scenetest::ExpectMatrix3Near(a->GetItem()->GetRotationMatrix(), nMatrix3::RotationX(kPi / 2), 1e-6f);
}

} // namespace
