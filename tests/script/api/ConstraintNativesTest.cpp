/*
 * Tests the script natives that add and edit point constraints, driving them through a script
 * harness and checking the results both in the scene and in the Bullet world. The ConstraintStage
 * fixture builds two scenes and some boxes, binds them to script slots, and gives helpers that
 * read references back out of the VM and step the physics. Each test runs script text and compares
 * the printed result or error message. It then inspects the constraint item's description, its
 * Bullet joint, or where the joint's pivots are in the world after simulated steps. Edits made by
 * script change only the description; the running joint changes when Setup is called again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <btBulletDynamicsCommon.h>

#include "../../scene/SceneFakes.h"
#include "../../support/CapturedLog.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptHarness.h"
#include "core/nMatrix4.h"
#include "physics/nBulletConstraint.h"
#include "physics/nBulletPhysicItem.h"
#include "physics/nBulletWorld.h"
#include "physics/nPhysicShape.h"
#include "scene/nMConstraint.h"
#include "scene/nScene.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

using zztest::PlainItem;
using zztest::ScriptHarness;

namespace {

// One physics step of 1/60 s, so 120 steps simulate two seconds.
constexpr float kStep = 1.0f / 60.0f;

// A scene of the harness's VM, with a Bullet world or another.
nScene* NewScene(ScriptHarness& h, nPhysicWorld* world)
{
    nScene* scene = new nScene(h.vm);
    // The matching Release is done by the stage's destructor or by the test that made the scene.
    scene->AddRef();
    // Without a world the scene has none, which the no-world test relies on.
    if (world)
        scene->SetPhysicWorld(world);
    return scene;
}

// An item placed at a point, bound to the scene; with a mode other than
// None, a unit box of mass 1 built as its body.
PlainItem* AddBox(nScene* scene, const char* name, const nVector& at, nPhysicMode mode = nPhysicMode::Dynamic)
{
    PlainItem* item = new PlainItem(name);
    item->GetItem()->SetPosition(at);
    nPhysicItemDesc& desc = item->GetPhysicDesc();
    desc.mode = mode;
    // With mode None no shape is added, so the item gets no body; the "none" item uses this to
    // provoke "Item has no physics component."
    if (mode != nPhysicMode::None)
    {
        auto* shape = new nPhysicShape();
        shape->SetPrimitive(nVector(1, 1, 1), nPhysicShapeType::Box);
        shape->mass = 1.0f;
        desc.shapes.InsertAfter(shape, nullptr);
    }
    scene->AddItem(item, true);
    // The item is bound to the scene first and then set up with the scene's world, which is null
    // for a stage built without one.
    item->Setup(scene->GetPhysicWorld());
    return item;
}

// Two boxes side by side two units apart in a Bullet world, an item
// without a body, a box of another scene, and helpers that print vectors
// and read references back.
struct ConstraintStage
{
    // Passing false leaves only the main scene without a world; `other` always gets one, so
    // `stranger` still has a body.
    explicit ConstraintStage(bool withWorld = true)
    {
        scene = NewScene(h, withWorld ? new nBulletWorld : nullptr);
        other = NewScene(h, new nBulletWorld);
        a = AddBox(scene, "a", nVector(0, 5, 0));
        b = AddBox(scene, "b", nVector(2, 5, 0));
        none = AddBox(scene, "none", nVector(0, 0, 0), nPhysicMode::None);
        // `stranger` belongs to `other`, so every native that checks membership refuses it as not
        // in this scene.
        stranger = AddBox(other, "stranger", nVector(0, 5, 0));
        zztest::BindReference<objectTypeScene3d>(h, "g_scene", scene);
        zztest::BindReference<objectTypeItem>(h, "g_a", a);
        zztest::BindReference<objectTypeItem>(h, "g_b", b);
        zztest::BindReference<objectTypeItem>(h, "g_none", none);
        zztest::BindReference<objectTypeItem>(h, "g_stranger", stranger);
        // A slot holding a null reference, used to provoke "Object is null".
        zztest::BindReference<objectTypeItem>(h, "g_nullItem", nullptr);
        // A plain item bound under the Constraint type gets past the reference type check, so the
        // natives' own check answers "Item is not a constraint."
        zztest::BindReference<objectTypeConstraint>(h, "g_plainAsConstraint", a);
        // V joins the four components with commas, so a pivot at (1, 0, 0) with w of 1 prints
        // "1,0,0,1"; inf comes from float overflow and nan from inf - inf.
        h.Run("function V(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; }\n"
              "inf <- 1e38 * 1e38; nan <- inf - inf;\n");
    }
    ~ConstraintStage()
    {
        // Both scenes were given a reference by NewScene, so both are released here.
        nSharedObject::Release(other);
        nSharedObject::Release(scene);
    }

    // The constraint item a script slot's Constraint reference holds.
    nMConstraint* ConstraintIn(const char* slot)
    {
        // Null when the slot is missing, holds another reference type, or holds something that is
        // not an nMConstraint.
        void* stand = RefIn(slot, objectTypeConstraint);
        return stand ? dynamic_cast<nMConstraint*>(NativeObjectOf<objectTypeConstraint>(stand)) : nullptr;
    }
    void* RefIn(const char* slot, int32_t type)
    {
        HSQUIRRELVM v = h.Sq();
        sq_pushroottable(v);
        sq_pushstring(v, slot, -1);
        void* stand = nullptr;
        // On success the value replaces the key on the stack and is popped below; the final pop
        // removes the root table, so the stack is left as it was.
        if (SQ_SUCCEEDED(sq_get(v, -2)))
        {
            // The reference is rejected when its type tag differs from `type`.
            if (!GetNativeReference(v, -1, type, &stand))
                stand = nullptr;
            sq_pop(v, 1);
        }
        sq_pop(v, 1);
        return stand;
    }
    // The Bullet joint of a constraint item, or null.
    static btPoint2PointConstraint* Joint(nMConstraint* constraint)
    {
        // Null for a null item or when no joint has been built, for example after a refused pivot
        // or a destroyed body.
        auto* joint = constraint ? static_cast<nBulletConstraint*>(constraint->GetConstraint()) : nullptr;
        return joint ? joint->GetBulletConstraint() : nullptr;
    }
    btDiscreteDynamicsWorld* Bullet() const
    {
        // Only for stages built with a Bullet world.
        return static_cast<nBulletWorld*>(scene->GetPhysicWorld())->GetBulletWorld();
    }
    // Where a point of the item's own frame is in the world now.
    static nVector WorldPoint(nMItem* item, const nVector& local)
    {
        nMatrix4 placed;
        // The body's motion-state matrix is used, so the point follows the simulation rather than
        // the item's stored position.
        item->GetPhysicItem()->GetMotionStateMatrix(placed);
        return nMatrix4::TransformPoint(placed, local);
    }
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            scene->GetPhysicWorld()->Step(kStep);
    }
    uint32_t ItemCount() const { return scene->GetItemCount(); }

    ScriptHarness h;
    nScene* scene = nullptr;
    nScene* other = nullptr;
    PlainItem* a = nullptr;
    PlainItem* b = nullptr;
    PlainItem* none = nullptr;
    PlainItem* stranger = nullptr;
};

// a sits at (0, 5, 0) and b at (2, 5, 0); pivot (1, 0, 0) in a's frame and (-1, 0, 0) in b's both
// land on (1, 5, 0), so the joint starts with no gap.
const char* kJoin = "g_c <- SceneAddPointConstraint(g_scene, \"joint\", g_a, g_b, Vector(1, 0, 0), Vector(-1, 0, 0))";

// The largest gap between the two world pivots over the steps, b thrown
// sideways and up so that the joint has to hold.
float WidestGap(ConstraintStage& s, int steps)
{
    // b is pushed up and along z, away from the joint, so only the joint keeps the two pivots
    // together.
    s.b->GetPhysicItem()->SetLinearVelocity(nVector(0, 3, 2));
    float widest = 0.0f;
    for (int i = 0; i < steps; ++i)
    {
        s.Run(1);
        // A holding joint keeps this under 0.05 in these tests; a disabled one lets it grow past
        // 1.
        const nVector gap = s.WorldPoint(s.a, nVector(1, 0, 0)) - s.WorldPoint(s.b, nVector(-1, 0, 0));
        widest = std::max(widest, gap.Length());
    }
    return widest;
}

TEST(ConstraintNatives, APointConstraintHoldsTwoDroppedBoxes)
{
    ConstraintStage s;
    // Adding the constraint puts one more item in the scene, findable by its name, of type Point,
    // with a and b in order and one Bullet constraint.
    const uint32_t before = s.ItemCount();
    ASSERT_TRUE(s.h.Run(kJoin));
    nMConstraint* c = s.ConstraintIn("g_c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(s.ItemCount(), before + 1);
    EXPECT_EQ(s.scene->FindConstraint("joint"), c);
    EXPECT_EQ(c->GetDescription().type, nPhysicConstraintType::Point);
    nMItem* itemA = nullptr;
    nMItem* itemB = nullptr;
    c->GetConstrainedItems(itemA, itemB);
    EXPECT_EQ(itemA, s.a);
    EXPECT_EQ(itemB, s.b);
    ASSERT_NE(ConstraintStage::Joint(c), nullptr);
    EXPECT_EQ(s.Bullet()->getNumConstraints(), 1);

    EXPECT_LT(WidestGap(s, 120), 0.05f);
    // The boxes start at y 5; after two seconds of holding together, a's centre is expected below
    // 3.
    EXPECT_LT(s.WorldPoint(s.a, nVector()).y, 3.0f) << "the boxes fall";
}

// Scripts of "OnPhysicStep" and "OnCollision" run inside Bullet's step: a
// constraint added there joins the next sub-step.
class JoinInStep : public nIPhysicWorld
{
public:
    // `before` picks which half of the step, before or after, runs the join.
    JoinInStep(ScriptHarness& h, bool before) : m_h(h), m_before(before) {}
    void OnStep(float, bool before) override
    {
        // `joined` stops the join from running twice; a failed run leaves it false, so the next
        // call of that half tries again.
        if (before == m_before && !joined)
            joined = m_h.Run(kJoin);
    }
    bool joined = false;

private:
    ScriptHarness& m_h;
    bool m_before;
};

TEST(ConstraintNatives, AConstraintAddedInsideTheStepHolds)
{
    for (bool before : {true, false})
    {
        ConstraintStage s;
        JoinInStep listener(s.h, before);
        nPhysicWorld* world = s.scene->GetPhysicWorld();
        // The scene's own listener is saved and put back after one step, so later steps report to
        // the scene again.
        nIPhysicWorld* sceneListener = world->tickListener;
        world->tickListener = &listener;
        s.Run(1);
        world->tickListener = sceneListener;
        ASSERT_TRUE(listener.joined) << before;
        ASSERT_NE(ConstraintStage::Joint(s.ConstraintIn("g_c")), nullptr) << before;
        EXPECT_LT(WidestGap(s, 60), 0.05f) << before;
    }
}

TEST(ConstraintNatives, ADisabledConstraintLetsTheBoxesPart)
{
    ConstraintStage s;
    ASSERT_TRUE(s.h.Run(kJoin));
    // "null" is what the harness prints for a call that returns nothing.
    EXPECT_EQ(s.h.Eval("ConstraintEnable(g_c, false)"), "null");
    EXPECT_GT(WidestGap(s, 120), 1.0f);
}

TEST(ConstraintNatives, AddingChecksTheSceneItsWorldAndItsItems)
{
    ConstraintStage s;
    const uint32_t before = s.ItemCount();
    // Each case pairs a script with its expected printed result or error text.
    zztest::RunCases(s.h, {
        {"SceneAddPointConstraint(g_scene, \"j\", g_nullItem, g_b, Vector(), Vector())", "error: Object is null"},
        {"SceneAddPointConstraint(g_scene, \"j\", g_a, g_nullItem, Vector(), Vector())", "error: Object is null"},
        {"SceneAddPointConstraint(g_scene, \"j\", g_a, g_b, 1, Vector())",
         "error: parameter 5 has an invalid type 'integer' ; expected: 'instance'"},
        {"SceneAddPointConstraint(g_scene, \"j\", g_a, g_b, Matrix4(), Vector())", "error: Invalid instance type"},
        {"SceneAddPointConstraint(g_scene, \"j\", g_a, g_b, Vector(), Matrix4())", "error: Invalid instance type"},
        // Items of another scene are refused before anything is added.
        {"SceneAddPointConstraint(g_scene, \"j\", g_stranger, g_b, Vector(), Vector())",
         "error: Item 'stranger' is not in this scene."},
        {"SceneAddPointConstraint(g_scene, \"j\", g_a, g_stranger, Vector(), Vector())",
         "error: Item 'stranger' is not in this scene."},
    });
    // No refused call left an item or a joint behind, and `other` still holds only `stranger`.
    EXPECT_EQ(s.ItemCount(), before);
    EXPECT_EQ(s.other->GetItemCount(), 1u);
    EXPECT_EQ(s.Bullet()->getNumConstraints(), 0);

    // A body-less item: the constraint item stays, with nothing set.
    EXPECT_EQ(s.h.Eval("SceneAddPointConstraint(g_scene, \"kept\", g_a, g_none, Vector(1, 2, 3), Vector(4, 5, 6))"),
              "error: Item has no physics component.");
    EXPECT_EQ(s.ItemCount(), before + 1);
    auto* kept = dynamic_cast<nMConstraint*>(s.scene->FindConstraint("kept"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetItemType(), nMItem::ItemTypeConstraint);
    EXPECT_EQ(kept->GetDescription().type, nPhysicConstraintType::None);
    EXPECT_EQ(kept->GetDescription().pivotA, nMatrix4());
    EXPECT_EQ(kept->GetDescription().pivotB, nMatrix4());
    // Both are set to non-null first, so reading null proves the call wrote them.
    nMItem* itemA = s.a;
    nMItem* itemB = s.b;
    kept->GetConstrainedItems(itemA, itemB);
    EXPECT_EQ(itemA, nullptr);
    EXPECT_EQ(itemB, nullptr);
    EXPECT_EQ(s.Bullet()->getNumConstraints(), 0);
}

TEST(ConstraintNatives, AddingNeedsAWorldThatMakesConstraints)
{
    ConstraintStage s(false);
    const uint32_t before = s.ItemCount();
    EXPECT_EQ(s.h.Eval("SceneAddPointConstraint(g_scene, \"j\", g_a, g_b, Vector(), Vector())"),
              "error: Cannot create constraint, no physic world in scene.");
    EXPECT_EQ(s.ItemCount(), before);

    // A world that makes no constraints.
    nScene* fake = NewScene(s.h, new scenetest::FakeWorld);
    fake->AddItem(new PlainItem("p"), true);
    fake->AddItem(new PlainItem("q"), true);
    zztest::BindReference<objectTypeScene3d>(s.h, "g_fake", fake);
    zztest::BindReference<objectTypeItem>(s.h, "g_p", fake->FindItem(nullptr, "p"));
    zztest::BindReference<objectTypeItem>(s.h, "g_q", fake->FindItem(nullptr, "q"));
    EXPECT_EQ(s.h.Eval("SceneAddPointConstraint(g_fake, \"j\", g_p, g_q, Vector(), Vector())"),
              "error: Failed to allocate constraint.");
    EXPECT_EQ(fake->GetItemCount(), 2u);
    // The fake scene was given a reference by NewScene.
    nSharedObject::Release(fake);
}

TEST(ConstraintNatives, PivotsAndItemsChangeTheDescriptionOnly)
{
    ConstraintStage s;
    ASSERT_TRUE(s.h.Run(kJoin));
    nMConstraint* c = s.ConstraintIn("g_c");
    ASSERT_NE(c, nullptr);
    // The joint's pivot before any edit, to show that script edits do not reach it.
    const btVector3 runningA = ConstraintStage::Joint(c)->getPivotInA();
    // A pivot set with w of 9 reads back with w of 1, since only the position is kept: Vector(1,
    // 2, 3, 9) prints "1,2,3,1".
    zztest::RunCases(s.h, {
        {"V(ConstraintGetPivotA(g_c))", "1,0,0,1"},
        {"V(ConstraintGetPivotB(g_c))", "-1,0,0,1"},
        {"ConstraintSetPivotA(g_c, Vector(1, 2, 3, 9))", "null"},
        {"ConstraintSetPivotB(g_c, Vector(-4, 5, -6))", "null"},
        {"V(ConstraintGetPivotA(g_c))", "1,2,3,1"},
        {"V(ConstraintGetPivotB(g_c))", "-4,5,-6,1"},
        {"ConstraintSetPivotA(g_c, 1)", "error: parameter 2 has an invalid type 'integer' ; expected: 'instance'"},
        {"ConstraintSetPivotA(g_c, Matrix4())", "error: Invalid instance type"},
        {"ConstraintSetItemA(g_c, g_stranger)", "error: Item 'stranger' is not in this scene."},
        {"ConstraintSetItemB(g_c, g_stranger)", "error: Item 'stranger' is not in this scene."},
        {"ConstraintGetPivotA(g_plainAsConstraint)", "error: Item is not a constraint."},
        {"ConstraintSetItemA(g_plainAsConstraint, g_a)", "error: Item is not a constraint."},
        {"ConstraintSetItemA(g_c, g_b)", "null"},
        {"ConstraintSetItemB(g_c, g_a)", "null"},
    });
    // The pivot is stored as a translation matrix.
    EXPECT_EQ(c->GetDescription().pivotA, nMatrix4::FromPosition(nVector(1, 2, 3)));
    nMItem* itemA = nullptr;
    nMItem* itemB = nullptr;
    c->GetConstrainedItems(itemA, itemB);
    EXPECT_EQ(itemA, s.b);
    EXPECT_EQ(itemB, s.a);
    // The running joint keeps its pivot until the item is set up again.
    EXPECT_EQ(ConstraintStage::Joint(c)->getPivotInA(), runningA);
    // Setup rebuilds the joint from the description, taking the new pivot and the swapped bodies:
    // b becomes body A.
    c->Setup(s.scene->GetPhysicWorld());
    EXPECT_EQ(ConstraintStage::Joint(c)->getPivotInA(), btVector3(1, 2, 3));
    EXPECT_EQ(&ConstraintStage::Joint(c)->getRigidBodyA(),
              static_cast<nBulletPhysicItem*>(s.b->GetPhysicItem())->GetRigidBody());

    // The constraint item itself, as an Item reference.
    ASSERT_TRUE(s.h.Run("g_ci <- ConstraintGetItem(g_c);"));
    // ConstraintGetItem returns the same object, seen through an Item reference.
    EXPECT_EQ(NativeObjectOf<objectTypeItem>(s.RefIn("g_ci", objectTypeItem)), static_cast<nMItem*>(c));
}

TEST(ConstraintNatives, WithoutItemBTheBodyOfAIsPinnedToTheWorld)
{
    ConstraintStage s;
    ASSERT_TRUE(s.h.Run(kJoin));
    nMConstraint* c = s.ConstraintIn("g_c");
    ASSERT_NE(c, nullptr);
    // Setting item B to null is accepted.
    EXPECT_EQ(s.h.Eval("ConstraintSetItemB(g_c, g_nullItem)"), "null");
    nMItem* itemA = nullptr;
    // Set to a non-null value first, so reading null proves the call wrote it.
    nMItem* itemB = s.a;
    c->GetConstrainedItems(itemA, itemB);
    EXPECT_EQ(itemA, s.a);
    EXPECT_EQ(itemB, nullptr);
    c->Setup(s.scene->GetPhysicWorld());
    ASSERT_NE(ConstraintStage::Joint(c), nullptr);
    // With no body B, the joint pins a's pivot to a fixed point in the world.
    EXPECT_EQ(c->GetConstraint()->bodyB.Get(), nullptr);
    // A's pivot stays where it was while b falls away.
    const nVector pinned = s.WorldPoint(s.a, nVector(1, 0, 0));
    s.Run(120);
    EXPECT_LT((s.WorldPoint(s.a, nVector(1, 0, 0)) - pinned).Length(), 0.05f);
    EXPECT_LT(s.WorldPoint(s.b, nVector()).y, 0.0f);
}

TEST(ConstraintNatives, NonFinitePivotsBuildNoJoint)
{
    ConstraintStage s;
    // Each refused pivot adds one matching line to the captured log: one here, a second after the
    // infinite pivot.
    CapturedLog log;
    // A nan pivot still creates the constraint item, but no joint and no Bullet constraint.
    ASSERT_TRUE(s.h.Run("g_c <- SceneAddPointConstraint(g_scene, \"j\", g_a, g_b, Vector(nan, 0, 0), Vector());"));
    nMConstraint* c = s.ConstraintIn("g_c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ConstraintStage::Joint(c), nullptr);
    EXPECT_EQ(s.Bullet()->getNumConstraints(), 0);
    EXPECT_EQ(log.Count("[*]"), 1);

    // Set later, an infinite pivot is stored and refused at the next set-up.
    EXPECT_EQ(s.h.Eval("ConstraintSetPivotA(g_c, Vector())"), "null");
    c->Setup(s.scene->GetPhysicWorld());
    ASSERT_NE(ConstraintStage::Joint(c), nullptr);
    // The infinite value is stored as given and reads back "-inf"; only the following Setup
    // refuses it and drops the joint.
    EXPECT_EQ(s.h.Eval("ConstraintSetPivotB(g_c, Vector(0, -inf, 0))"), "null");
    EXPECT_EQ(s.h.Eval("ConstraintGetPivotB(g_c).y"), "-inf");
    c->Setup(s.scene->GetPhysicWorld());
    EXPECT_EQ(ConstraintStage::Joint(c), nullptr);
    EXPECT_EQ(log.Count("[*]"), 2);
    // Stepping goes on with no joint in place.
    s.Run(10);
}

TEST(ConstraintNatives, EnablingAfterABodyDiedDoesNothing)
{
    ConstraintStage s;
    ASSERT_TRUE(s.h.Run(kJoin));
    nMConstraint* c = s.ConstraintIn("g_c");
    ASSERT_NE(c, nullptr);
    // A body destroyed drops the joints on it.
    s.a->GetPhysicItem()->Destroy();
    EXPECT_EQ(ConstraintStage::Joint(c), nullptr);
    EXPECT_EQ(s.h.Eval("ConstraintEnable(g_c, true)"), "null");
    EXPECT_EQ(ConstraintStage::Joint(c), nullptr);
    EXPECT_EQ(s.Bullet()->getNumConstraints(), 0);

    // Rebuilt, then an item removed: the next set-up joins nothing, and the
    // calls go on.
    s.a->Setup(s.scene->GetPhysicWorld());
    c->Setup(s.scene->GetPhysicWorld());
    ASSERT_NE(ConstraintStage::Joint(c), nullptr);
    // Deleting b leaves the constraint's own natives working, while a script reference to b
    // reports 'Deleted'.
    s.scene->DeleteItem(s.b);
    EXPECT_EQ(s.h.Eval("ConstraintEnable(g_c, false)"), "null");
    s.Run(5);
    zztest::RunCases(s.h, {
        {"ConstraintSetItemB(g_c, g_b)", "error: Native reference to 'Item' expected, got 'Deleted'"},
        {"V(ConstraintGetPivotA(g_c))", "1,0,0,1"},
    });
    // A set-up with b gone joins nothing; enabling afterwards still returns null and the steps run
    // on.
    c->Setup(s.scene->GetPhysicWorld());
    EXPECT_EQ(s.h.Eval("ConstraintEnable(g_c, true)"), "null");
    s.Run(5);
}

TEST(ConstraintNatives, ADeletedConstraintIsRefusedByName)
{
    ConstraintStage s;
    ASSERT_TRUE(s.h.Run(kJoin));
    nMConstraint* c = s.ConstraintIn("g_c");
    ASSERT_NE(c, nullptr);
    // Once the constraint item is deleted, its reference reports 'Deleted' to every native before
    // any other check.
    s.scene->DeleteItem(c);
    zztest::RunCases(s.h, {
        {"ConstraintEnable(g_c, true)", "error: Native reference to 'Constraint' expected, got 'Deleted'"},
        {"ConstraintGetPivotA(g_c)", "error: Native reference to 'Constraint' expected, got 'Deleted'"},
        {"ConstraintSetItemA(g_c, g_a)", "error: Native reference to 'Constraint' expected, got 'Deleted'"},
    });
    // Stepping goes on after the deletion.
    s.Run(5);
}

} // namespace
