/*
 * Tests nBulletConstraint, which is created through the world's CreateConstraint and owned here by
 * unique_ptr. Each test makes boxes in a PhysicsScene and fills an nPhysicConstraintDesc with a
 * type, up to two items and pivot matrices. The checks cover whether Create succeeds, whether a
 * Bullet point constraint is built and added to the world, and where its pivots sit relative to
 * each body's centre of mass. Failing cases cover dead, foreign or bodiless items, unsupported
 * types and non-finite pivots.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include <btBulletDynamicsCommon.h>

#include "PhysicsTestSupport.h"
#include "physics/nBulletConstraint.h"

namespace {

// Sets the mode and adds one unit box at position, returning desc so the call can be chained into
// scene.Add.
nPhysicItemDesc& BoxAt(nPhysicItemDesc& desc, nPhysicMode mode, const nVector& position = nVector())
{
    desc.mode = mode;
    AddShape(desc, nPhysicShapeType::Box, nVector(1, 1, 1), position);
    return desc;
}

// The result of CreateConstraint is cast to nBulletConstraint so the Bullet-side getters are
// reachable. The unique_ptr deletes it at the end of the scope.
std::unique_ptr<nBulletConstraint> NewConstraint(PhysicsScene& scene)
{
    return std::unique_ptr<nBulletConstraint>(static_cast<nBulletConstraint*>(scene.world.CreateConstraint()));
}

// Pinned by item A alone, the box hangs from the world point (0, 6, 0) and is pushed sideways at 2
// m/s. Its centre must stay within 5 cm of the 1 m arm on every one of 300 steps.
TEST(BulletConstraint, APinnedBodyHangsAtItsPivot)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    auto item = scene.Add(BoxAt(desc, nPhysicMode::Dynamic), At(0, 5, 0));
    nPhysicConstraintDesc pin;
    pin.type = nPhysicConstraintType::Point;
    pin.itemA = item.Get();
    pin.pivotA = At(0, 1, 0); // one unit above the centre: (0, 6, 0) in the world
    auto constraint = NewConstraint(scene);
    ASSERT_TRUE(constraint->Create(pin));
    ASSERT_NE(constraint->GetBulletConstraint(), nullptr);
    item->body->SetLinearVelocity(nVector(2, 0, 0));
    float farthest = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        scene.world.Step(1.0f / 60.0f);
        const float d = (item->body->GetCenterOfMass() - nVector(0, 6, 0)).Length();
        farthest = std::max(farthest, std::fabs(d - 1.0f));
    }
    EXPECT_LT(farthest, 0.05f);
    // A swing of 2 m/s on a 1 m arm never rises to the pivot.
    EXPECT_LT(item->body->GetCenterOfMass().y, 6.0f);
}

TEST(BulletConstraint, CreateResultsFollowTheLinkedBodies)
{
    PhysicsScene scene;
    nPhysicItemDesc dynamicDesc;
    auto a = scene.Add(BoxAt(dynamicDesc, nPhysicMode::Dynamic), At(0, 5, 0));
    nPhysicItemDesc otherDesc;
    auto b = scene.Add(BoxAt(otherDesc, nPhysicMode::Dynamic), At(3, 5, 0));
    nPhysicItemDesc noneDesc;
    noneDesc.mode = nPhysicMode::None;
    auto none = scene.Add(noneDesc, nMatrix4());
    nPhysicItemDesc characterDesc;
    characterDesc.mode = nPhysicMode::Character;
    characterDesc.characterRadius = 0.5f;
    auto character = scene.Add(characterDesc, At(10, 0, 0));
    PhysicsScene elsewhere;
    nPhysicItemDesc strangerDesc;
    auto stranger = elsewhere.Add(BoxAt(strangerDesc, nPhysicMode::Dynamic), At(0, 5, 0));
    // gone is released at once, so dead is a weak pointer to an owner that no longer exists.
    nSharedPtr<TestOwner> gone(new TestOwner());
    nWeakPtr<nIPhysicOwner> dead(gone.Get());
    gone = nullptr;

    // result is Create's return value, and built says whether a Bullet constraint exists and was
    // added to the world.
    struct Row
    {
        const char* name;
        nPhysicConstraintType type;
        nIPhysicOwner* itemA;
        nIPhysicOwner* itemB;
        bool deadA;
        bool deadB;
        bool result;
        bool built;
    };
    // A missing item B pins A to the world, while a dead item A or a hinge is accepted but builds
    // nothing. Items without rigid bodies, or only a foreign one, make Create fail. A foreign item
    // B is left out and A is pinned.
    const Row rows[] = {
        {"two bodies", nPhysicConstraintType::Point, a.Get(), b.Get(), false, false, true, true},
        {"item B gone pins A", nPhysicConstraintType::Point, a.Get(), nullptr, false, true, true, true},
        {"item A gone builds nothing", nPhysicConstraintType::Point, nullptr, b.Get(), true, false, true, false},
        {"hinge builds nothing", nPhysicConstraintType::Hinge, a.Get(), b.Get(), false, false, true, false},
        {"no rigid bodies", nPhysicConstraintType::Point, none.Get(), character.Get(), false, false, false, false},
        {"a body of another world", nPhysicConstraintType::Point, stranger.Get(), nullptr, false, false, false, false},
        {"another world's body is left out", nPhysicConstraintType::Point, a.Get(), stranger.Get(), false, false, true,
         true},
    };
    for (const Row& row : rows)
    {
        nPhysicConstraintDesc desc;
        desc.type = row.type;
        desc.itemA = row.itemA;
        desc.itemB = row.itemB;
        if (row.deadA)
            desc.itemA = dead;
        if (row.deadB)
            desc.itemB = dead;
        auto constraint = NewConstraint(scene);
        EXPECT_EQ(constraint->Create(desc), row.result) << row.name;
        EXPECT_EQ(constraint->GetBulletConstraint() != nullptr, row.built) << row.name;
        // The count stays at 0 or 1 because each iteration's constraint is destroyed before the
        // next is made, as the final zero check confirms.
        EXPECT_EQ(scene.world.GetBulletWorld()->getNumConstraints(), row.built ? 1 : 0) << row.name;
        // Pivots and enabling do nothing without a Bullet constraint.
        constraint->SetPivotA(At(1, 1, 1));
        constraint->Enable(false);
    }
    EXPECT_EQ(scene.world.GetBulletWorld()->getNumConstraints(), 0);
}

// Children at -1 and 3 put the centre of mass at x = 1. So a pivot given as (1, 2, 3) from the
// item origin becomes (0, 2, 3) in Bullet, and (4, 0, 0) becomes 3.
TEST(BulletConstraint, PivotsAreRelativeToTheCentreOfMass)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    desc.mode = nPhysicMode::Dynamic;
    AddShape(desc, nPhysicShapeType::Box, nVector(1, 1, 1), nVector(-1, 0, 0));
    AddShape(desc, nPhysicShapeType::Box, nVector(1, 1, 1), nVector(3, 0, 0));
    auto item = scene.Add(desc, nMatrix4());
    ASSERT_EQ(PhysicsScene::Body(item)->GetCenterOfMassOffset(), nVector(1, 0, 0));
    nPhysicConstraintDesc pin;
    pin.type = nPhysicConstraintType::Point;
    pin.itemA = item.Get();
    pin.pivotA = At(1, 2, 3);
    auto constraint = NewConstraint(scene);
    ASSERT_TRUE(constraint->Create(pin));
    const btVector3 pivot = constraint->GetBulletConstraint()->getPivotInA();
    EXPECT_EQ(nVector(pivot.x(), pivot.y(), pivot.z()), nVector(0, 2, 3));
    constraint->SetPivotA(At(4, 0, 0));
    EXPECT_FLOAT_EQ(constraint->GetBulletConstraint()->getPivotInA().x(), 3.0f);
    constraint->Enable(false);
    EXPECT_FALSE(constraint->GetBulletConstraint()->isEnabled());
    // Destroy lets the bodies go and clears the type.
    constraint->Destroy();
    EXPECT_EQ(constraint->type, nPhysicConstraintType::None);
    EXPECT_EQ(constraint->bodyA.Get(), nullptr);
}

// A NaN or infinite pivot, in A or in B, with or without item B, must leave no Bullet constraint
// in the world and log exactly one warning.
TEST(BulletConstraint, NonFinitePivotsBuildNoBulletConstraint)
{
    PhysicsScene scene;
    nPhysicItemDesc descA;
    auto a = scene.Add(BoxAt(descA, nPhysicMode::Dynamic), At(0, 5, 0));
    nPhysicItemDesc descB;
    auto b = scene.Add(BoxAt(descB, nPhysicMode::Dynamic), At(2, 5, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* name;
        nMatrix4 pivotA;
        nMatrix4 pivotB;
        bool pinned; // without item B
    };
    const Row rows[] = {
        {"NaN pivot A", At(nan, 0, 0), At(0, 0, 0), false},
        {"infinite pivot B", At(0, 0, 0), At(0, -inf, 0), false},
        {"NaN pivot A, pinned", At(0, 0, nan), At(0, 0, 0), true},
    };
    for (const Row& row : rows)
    {
        CapturedLog log;
        nPhysicConstraintDesc desc;
        desc.type = nPhysicConstraintType::Point;
        desc.itemA = a.Get();
        if (!row.pinned)
            desc.itemB = b.Get();
        desc.pivotA = row.pivotA;
        desc.pivotB = row.pivotB;
        auto constraint = NewConstraint(scene);
        constraint->Create(desc);
        EXPECT_EQ(constraint->GetBulletConstraint(), nullptr) << row.name;
        EXPECT_EQ(scene.world.GetBulletWorld()->getNumConstraints(), 0) << row.name;
        EXPECT_EQ(log.Count("[*]"), 1) << row.name;
    }
    // The world must still step after the refused constraints are gone.
    scene.Run(5);
}

} // namespace
