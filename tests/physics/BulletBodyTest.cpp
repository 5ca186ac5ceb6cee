/*
 * Exercises the Bullet-backed rigid body through the PhysicsScene helper. Each test builds a fresh
 * scene, describes an item with nPhysicItemDesc and AddShape, adds it at a transform, and then
 * either steps the world or inspects the result directly. Behaviour tests check outcomes against
 * loose tolerances: settling, bouncing, sliding, damping, impulses and reactivation. Construction
 * tests read back the btRigidBody, the btCompoundShape children, the inertia, the collision
 * filters and the broadphase pair cache. Several tests fix how bad input is handled: negative or
 * non-finite masses and sizes, NaN transforms and velocities, and items from another world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <btBulletDynamicsCommon.h>

#include "PhysicsTestSupport.h"
#include "physics/BulletConvert.h"
#include "../support/TestNumbers.h"

namespace {


// A unit box dropped from 3 m onto the ground should end with its centre half its height up (y ≈
// 0.5) and with no sideways drift. After 600 steps Bullet should also have put it to sleep, so
// IsSleeping and IsActive are checked as opposites.
TEST(BulletBody, DroppedBoxSettlesOnTheGroundAndSleeps)
{
    PhysicsScene scene;
    scene.AddGround();
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
    auto box = scene.Add(desc, At(0, 3, 0));
    scene.Run(600);
    const nVector p = PhysicsScene::Where(box);
    EXPECT_NEAR(p.y, 0.5f, 0.02f);
    EXPECT_NEAR(p.x, 0.0f, 0.05f);
    EXPECT_TRUE(box->body->IsSleeping());
    EXPECT_FALSE(box->body->IsActive());
}

// Highest point reached after the first bounce of a sphere dropped from 3 m.
float BounceHeight(float restitution)
{
    PhysicsScene scene;
    scene.AddGround(0.5f, 1.0f);
    nPhysicItemDesc desc;
    // The sphere is given radius 0.5 in the size's x component, and only its restitution varies
    // between calls.
    AddShape(Dynamic(desc), nPhysicShapeType::Sphere, nVector(0.5f, 0, 0)).restitution = restitution;
    auto ball = scene.Add(desc, At(0, 3, 0));
    // falling stays true until the first step with upward velocity, which marks the first rebound.
    // Heights are recorded only after that, so the 3 m starting height can never become best.
    bool falling = true;
    float best = 0.0f;
    for (int i = 0; i < 240; ++i)
    {
        // The world is stepped directly rather than through Run so the velocity can be sampled
        // after every 1/60 s step. 240 steps give four seconds, enough for the first rebound to
        // peak.
        scene.world.Step(1.0f / 60.0f);
        const float vy = ball->body->GetLinearVelocity().y;
        if (falling && vy > 0.0f)
            falling = false;
        if (!falling)
            best = std::max(best, PhysicsScene::Where(ball).y);
    }
    return best;
}

TEST(BulletBody, BouncesRiseWithRestitution)
{
    const float none = BounceHeight(0.0f);
    const float half = BounceHeight(0.5f);
    const float most = BounceHeight(0.9f);
    EXPECT_LT(none, 0.6f);
    EXPECT_GT(half, none + 0.2f);
    EXPECT_GT(most, half + 0.5f);
    EXPECT_LT(most, 3.0f);
}

// Distance a box slides down a 20 degree slope in two seconds.
float SlideDistance(float friction)
{
    PhysicsScene scene;
    nPhysicItemDesc slope;
    slope.mode = nPhysicMode::Static;
    AddShape(slope, nPhysicShapeType::Box, nVector(40, 1, 10)).staticFriction = 1.0f;
    // 20 degrees in radians, about 0.349.
    const float angle = 20.0f * 3.14159265f / 180.0f;
    // The slope is a 40 x 1 x 10 static slab rolled about z by that angle, which tilts its up
    // normal to (-sin, cos, 0).
    scene.Add(slope, nMatrix4::ComposeEuler(nVector(), nVector(0, 0, angle), nVector(1, 1, 1)));
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1)).staticFriction = friction;
    // Resting on the slope's surface, half a box above it along its normal.
    const nVector normal(-std::sin(angle), std::cos(angle), 0);
    // The slab's top face is 0.5 above its centre and the box's centre is 0.5 above its bottom, so
    // 1.0 along the normal makes them touch. The extra 0.01 keeps the box from starting in
    // penetration.
    const nVector start = normal * 1.01f;
    auto box = scene.Add(desc, nMatrix4::ComposeEuler(start, nVector(0, 0, angle), nVector(1, 1, 1)));
    scene.Run(120);
    // The distance is measured straight from the start, so sliding in any direction along the face
    // counts.
    return (PhysicsScene::Where(box) - start).Length();
}

TEST(BulletBody, FrictionHoldsOrSlidesABoxOnASlope)
{
    // tan 20° ≈ 0.36 lies between the two friction values, so the box with 1.0 must hold within 5
    // cm while the one with 0.1 must slide more than 2 m in 120 steps.
    EXPECT_LT(SlideDistance(1.0f), 0.05f);
    EXPECT_GT(SlideDistance(0.1f), 2.0f);
}

// One expectation row: the mode to build with, the expected x offset of the centre of mass and the
// expected total mass.
struct MassCase
{
    const char* name;
    nPhysicMode mode;
    float offsetX;
    float mass;
};

// Two unit boxes at x = -1 and x = 3 have their geometric centre at x = 1. Dynamic, static and
// kinematic bodies move the centre there, while a vehicle keeps the item origin (offset 0). Static
// and kinematic bodies still get a rigid body but with mass 0.
TEST(BulletBody, TwoBoxesPlaceTheCentreOfMassByMode)
{
    const MassCase cases[] = {
        {"dynamic", nPhysicMode::Dynamic, 1.0f, 2.0f},
        {"vehicle keeps its origin", nPhysicMode::Vehicle, 0.0f, 2.0f},
        {"static has no mass", nPhysicMode::Static, 1.0f, 0.0f},
        {"kinematic has no mass", nPhysicMode::Kinematic, 1.0f, 0.0f},
    };
    for (const MassCase& c : cases)
    {
        PhysicsScene scene;
        nPhysicItemDesc desc;
        desc.mode = c.mode;
        AddShape(desc, nPhysicShapeType::Box, nVector(1, 1, 1), nVector(-1, 0, 0));
        AddShape(desc, nPhysicShapeType::Box, nVector(1, 1, 1), nVector(3, 0, 0));
        auto item = scene.Add(desc, nMatrix4());
        nBulletPhysicItem* body = PhysicsScene::Body(item);
        ASSERT_NE(body->GetRigidBody(), nullptr) << c.name;
        EXPECT_EQ(body->GetCenterOfMassOffset(), nVector(c.offsetX, 0, 0)) << c.name;
        EXPECT_FLOAT_EQ(body->GetMass(), c.mass) << c.name;
        const btCompoundShape* compound = body->GetCompound();
        ASSERT_EQ(compound->getNumChildShapes(), 2) << c.name;
        // Children are stored relative to the centre of mass: each child's x is its described x
        // minus the offset. For example, -1 - 1 = -2 for a dynamic body and -1 - 0 = -1 for a
        // vehicle.
        EXPECT_FLOAT_EQ(compound->getChildTransform(0).getOrigin().x(), -1.0f - c.offsetX) << c.name;
        EXPECT_FLOAT_EQ(compound->getChildTransform(1).getOrigin().x(), 3.0f - c.offsetX) << c.name;
        // The body's centre sits at the offset from the item's origin.
        EXPECT_FLOAT_EQ(body->GetCenterOfMass().x, c.offsetX) << c.name;
    }
}

// Masses are 1, 100 and 1, but only the two boxes become children. The expected inertia is
// therefore that of the two unit boxes alone, computed on a reference compound that reuses the
// body's own child transforms.
TEST(BulletBody, InertiaComesFromTheMassesOfTheBuiltChildren)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1), nVector(-1, 0, 0), 1.0f);
    // Not built (no such file): its mass counts in the total, not in a child.
    AddMesh(desc, nPhysicShapeType::Convex, PhysicsFixture("missing.nml"), 100.0f);
    AddShape(desc, nPhysicShapeType::Box, nVector(1, 1, 1), nVector(1, 0, 0), 1.0f);
    auto item = scene.Add(desc, nMatrix4());
    nBulletPhysicItem* body = PhysicsScene::Body(item);
    ASSERT_EQ(body->GetCompound()->getNumChildShapes(), 2);
    EXPECT_FLOAT_EQ(body->GetMass(), 102.0f);

    btCompoundShape reference;
    btBoxShape a(btVector3(0.5f, 0.5f, 0.5f));
    btBoxShape b(btVector3(0.5f, 0.5f, 0.5f));
    reference.addChildShape(body->GetCompound()->getChildTransform(0), &a);
    reference.addChildShape(body->GetCompound()->getChildTransform(1), &b);
    const btScalar masses[2] = {1.0f, 1.0f};
    btTransform principal;
    btVector3 inertia;
    // calculatePrincipalAxisTransform yields the principal inertia for the given child masses. The
    // body's local inertia must match it within 1e-4 on each axis.
    reference.calculatePrincipalAxisTransform(masses, principal, inertia);
    const btVector3 local = body->GetRigidBody()->getLocalInertia();
    EXPECT_NEAR(local.x(), inertia.x(), 1e-4f);
    EXPECT_NEAR(local.y(), inertia.y(), 1e-4f);
    EXPECT_NEAR(local.z(), inertia.z(), 1e-4f);
}

// Both masses are unusable (-3 and NaN), so the total mass is 0 and the offset stays at the
// origin. Every kind of push must leave both velocities exactly zero: a central impulse, an
// impulse at a point, a force and a torque. The position must also stay finite after stepping.
TEST(BulletBody, UnusableMassesCountNothingAndAMasslessBodyIgnoresPushes)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1), nVector(), -3.0f);
    AddShape(desc, nPhysicShapeType::Box, nVector(1, 1, 1), nVector(2, 0, 0), kNaN);
    auto item = scene.Add(desc, At(0, 5, 0));
    nBulletPhysicItem* body = PhysicsScene::Body(item);
    ASSERT_NE(body->GetRigidBody(), nullptr);
    EXPECT_EQ(body->GetMass(), 0.0f);
    EXPECT_EQ(body->GetCenterOfMassOffset(), nVector(0, 0, 0));
    const nVector point(0, 5, 1);
    body->ApplyImpulse(nVector(1, 0, 0), nullptr);
    body->ApplyImpulse(nVector(1, 0, 0), &point);
    body->ApplyForce(nVector(100, 0, 0), nullptr);
    body->ApplyTorque(nVector(0, 100, 0));
    scene.Run(10);
    EXPECT_EQ(body->GetLinearVelocity(), nVector(0, 0, 0));
    EXPECT_EQ(body->GetAngularVelocity(), nVector(0, 0, 0));
    EXPECT_TRUE(IsFinite(PhysicsScene::Where(item)));
}

// On this 2 kg body an impulse of 1 along x gives a speed of exactly 1, not 0.5. So ApplyImpulse
// acts as a requested velocity change rather than momentum, and gravity is off so nothing else
// changes the velocity.
TEST(BulletBody, ImpulsesChangeVelocityWithAndWithoutAPoint)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1), nVector(), 2.0f);
    auto item = scene.Add(desc, nMatrix4());
    nPhysicItem* body = item->body.Get();
    body->SetGravity(nVector(0, 0, 0));

    body->ApplyImpulse(nVector(1, 0, 0), nullptr);
    EXPECT_EQ(body->GetLinearVelocity(), nVector(1, 0, 0));
    // Reset comes between cases so that each later check starts from rest, as its exact
    // expectations require.
    body->Reset();

    // At the centre: the whole body takes the velocity change.
    const nVector centre(0, 0, 0);
    body->ApplyImpulse(nVector(0, 0, 2), &centre);
    nVector v = body->GetLinearVelocity();
    EXPECT_NEAR(v.z, 2.0f, 1e-4f);
    EXPECT_NEAR(body->GetAngularVelocity().Length(), 0.0f, 1e-5f);
    body->Reset();

    // Off the centre: the point moves at the asked change along v, the body
    // turns, and its centre moves slower.
    const nVector edge(0, 0.5f, 0);
    body->ApplyImpulse(nVector(3, 0, 0), &edge);
    EXPECT_NEAR(body->GetWorldPointVelocity(edge).x, 3.0f, 1e-3f);
    EXPECT_LT(body->GetLinearVelocity().x, 3.0f);
    EXPECT_GT(body->GetLinearVelocity().x, 0.5f);
    EXPECT_GT(body->GetAngularVelocity().Length(), 0.1f);
}

// SetLinearDamping takes the engine's retention value, clamps it to [0, 1] and stores one minus it
// in Bullet. For example, 1.5 clamps to 1 (Bullet 0), 0.25 becomes Bullet 0.75, and -1 clamps to 0
// (Bullet 1). The getters convert back, so they return the clamped value.
TEST(BulletBody, DampingIsOneMinusBullets)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
    auto item = scene.Add(desc, nMatrix4());
    nBulletPhysicItem* body = PhysicsScene::Body(item);
    // set is the value passed in, bullet is what btRigidBody stores, and got is what the engine
    // getter returns.
    struct Row
    {
        float set;
        float bullet;
        float got;
    };
    for (const Row& row : {Row{1.0f, 0.0f, 1.0f}, Row{1.5f, 0.0f, 1.0f}, Row{0.25f, 0.75f, 0.25f}, Row{-1.0f, 1.0f, 0.0f}})
    {
        body->SetLinearDamping(row.set);
        EXPECT_FLOAT_EQ(body->GetRigidBody()->getLinearDamping(), row.bullet) << row.set;
        EXPECT_FLOAT_EQ(body->GetLinearDamping(), row.got) << row.set;
        body->SetAngularDamping(row.set);
        EXPECT_FLOAT_EQ(body->GetAngularDamping(), row.got) << row.set;
    }
    // Half the speed goes per second at an engine damping of 0.5.
    body->SetGravity(nVector(0, 0, 0));
    body->SetLinearDamping(0.5f);
    body->SetLinearVelocity(nVector(4, 0, 0));
    scene.Run(60);
    EXPECT_NEAR(body->GetLinearVelocity().x, 2.0f, 0.05f);
}

// Non-finite velocities, transforms and forces are all refused, and only the first refusal in a
// row logs. Four bad calls produce one warning and leave the earlier velocity (1, 0, 0) in place.
TEST(BulletBody, NonFiniteInputIsRefusedWithOneWarningUntilFinite)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
    auto item = scene.Add(desc, At(0, 1, 0));
    nPhysicItem* body = item->body.Get();
    body->SetGravity(nVector(0, 0, 0));
    body->SetLinearVelocity(nVector(1, 0, 0));
    CapturedLog log;
    nMatrix4 bad = At(kNaN, 0, 0);
    body->SetLinearVelocity(nVector(kNaN, 0, 0));
    body->SetTransform(bad);
    body->ApplyForce(nVector(0, std::numeric_limits<float>::infinity(), 0), nullptr);
    body->SetMotionStateMatrix(bad);
    EXPECT_EQ(log.lines.size(), 1u) << log.All();
    EXPECT_EQ(body->GetLinearVelocity(), nVector(1, 0, 0));
    // A finite call clears the warned state, so the NaN that follows logs a second line.
    body->SetAngularVelocity(nVector(0, 0, 0));
    body->SetLinearVelocity(nVector(kNaN, 0, 0));
    EXPECT_EQ(log.lines.size(), 2u) << log.All();
    scene.Run(10);
    EXPECT_TRUE(IsFinite(PhysicsScene::Where(item)));
    // Both the item's position and the raw body transform must still be finite after stepping.
    nMatrix4 raw;
    ASSERT_NE(body->GetTransform(raw), nullptr);
    EXPECT_TRUE(IsFinite(raw));
}

// Every primitive type, paired with a negative, NaN or infinite extent, must produce no rigid
// body. Each combination gets its own fresh scene.
TEST(BulletBody, NegativeOrNonFiniteSizesBuildNoShape)
{
    const nVector sizes[] = {nVector(-1, 1, 1), nVector(1, kNaN, 1), nVector(1, 1, std::numeric_limits<float>::infinity())};
    for (nPhysicShapeType type : {nPhysicShapeType::Box, nPhysicShapeType::Sphere, nPhysicShapeType::Cylinder,
                                  nPhysicShapeType::Cone, nPhysicShapeType::Capsule})
    {
        for (const nVector& size : sizes)
        {
            PhysicsScene scene;
            nPhysicItemDesc desc;
            AddShape(Dynamic(desc), type, size);
            auto item = scene.Add(desc, nMatrix4());
            EXPECT_EQ(PhysicsScene::Body(item)->GetRigidBody(), nullptr) << int(type);
        }
    }
}

// A kinematic body with group 6 and mask 5 loses both filters (they read 0) while inactive.
// Reactivation must restore both filters and the DISABLE_DEACTIVATION state that keeps it from
// ever sleeping.
TEST(BulletBody, ReactivationGivesBackFiltersAndKinematicState)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    desc.mode = nPhysicMode::Kinematic;
    desc.selfMask = 6;
    desc.mask = 5;
    AddShape(desc, nPhysicShapeType::Box, nVector(1, 1, 1));
    auto item = scene.Add(desc, nMatrix4());
    nBulletPhysicItem* body = PhysicsScene::Body(item);
    EXPECT_EQ(body->GetCollisionGroup(), 6);
    EXPECT_EQ(body->GetCollisionMask(), 5);
    EXPECT_EQ(body->GetRigidBody()->getActivationState(), DISABLE_DEACTIVATION);
    body->SetActive(false);
    EXPECT_EQ(body->GetCollisionGroup(), 0);
    EXPECT_EQ(body->GetCollisionMask(), 0);
    body->SetActive(true);
    EXPECT_EQ(body->GetCollisionGroup(), 6);
    EXPECT_EQ(body->GetCollisionMask(), 5);
    EXPECT_EQ(body->GetRigidBody()->getActivationState(), DISABLE_DEACTIVATION);

    nPhysicItemDesc dynamic;
    AddShape(Dynamic(dynamic), nPhysicShapeType::Box, nVector(1, 1, 1));
    // A dynamic body deactivated at y = 5 must hang there for 30 steps and only fall once
    // reactivated. Its group then reads 1 even though the description left it unset.
    auto other = scene.Add(dynamic, At(5, 5, 0));
    nBulletPhysicItem* rigid = PhysicsScene::Body(other);
    rigid->SetActive(false);
    EXPECT_FALSE(rigid->IsActive());
    scene.Run(30);
    EXPECT_FLOAT_EQ(PhysicsScene::Where(other).y, 5.0f);
    rigid->SetActive(true);
    EXPECT_TRUE(rigid->IsActive());
    EXPECT_EQ(rigid->GetCollisionGroup(), 1);
    scene.Run(30);
    EXPECT_LT(PhysicsScene::Where(other).y, 5.0f);
}

// Bodies made on top of each other pair by their descriptions' filters,
// never by Bullet's defaults: apart groups make no pair and never touch.
TEST(BulletBody, BodiesMadeOverlappingPairOnlyAsTheirFiltersSay)
{
    PhysicsScene scene;
    // Gravity is off so the bodies stay exactly where they were made unless a contact pushes them.
    scene.world.gravity = nVector(0, 0, 0);
    auto make = [&scene](int32_t group, int32_t mask) {
        nPhysicItemDesc desc;
        desc.selfMask = group;
        desc.mask = mask;
        AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
        return scene.Add(desc, nMatrix4());
    };
    // a and b share the origin, but neither mask contains the other's group (2 & 4 = 0). So the
    // broadphase must hold no pair right after creation and no contact must ever appear.
    auto a = make(2, 2);
    auto b = make(4, 4);
    btOverlappingPairCache* pairs = scene.world.GetBulletWorld()->getBroadphase()->getOverlappingPairCache();
    EXPECT_EQ(pairs->getNumOverlappingPairs(), 0);
    EXPECT_EQ(PhysicsScene::Body(a)->GetCollisionGroup(), 2);
    EXPECT_EQ(PhysicsScene::Body(b)->GetCollisionMask(), 4);
    scene.Run(10);
    EXPECT_EQ(scene.world.GetContactCount(), 0u);
    EXPECT_FLOAT_EQ(PhysicsScene::Where(a).x, 0.0f);
    EXPECT_FLOAT_EQ(PhysicsScene::Where(b).x, 0.0f);
    // One of a's group meets it and is pushed out of it.
    auto c = make(2, 2);
    // c overlaps both a and b, but it shares a group only with a, so exactly one pair exists.
    EXPECT_EQ(pairs->getNumOverlappingPairs(), 1);
    scene.Run(10);
    EXPECT_GT(scene.world.GetContactCount(), 0u);
    const nVector apart = PhysicsScene::Where(c) - PhysicsScene::Where(a);
    // The sum of absolute differences lets a separation in any direction count.
    EXPECT_GT(std::fabs(apart.x) + std::fabs(apart.y) + std::fabs(apart.z), 0.01f);
}

// Calling Create on an already built body must succeed without replacing its btRigidBody. The
// children at -1 and 3 put the centre of mass 1 unit along x. Placing the item at x = 5 therefore
// puts Bullet's body at x = 6, while the item reads back 5 after a step.
TEST(BulletBody, CreateTwiceBuildsOnceAndTransformsKeepTheOffset)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1), nVector(-1, 0, 0));
    AddShape(desc, nPhysicShapeType::Box, nVector(1, 1, 1), nVector(3, 0, 0));
    auto item = scene.Add(desc, nMatrix4());
    nBulletPhysicItem* body = PhysicsScene::Body(item);
    btRigidBody* first = body->GetRigidBody();
    EXPECT_TRUE(body->Create(desc, &scene.world));
    EXPECT_EQ(body->GetRigidBody(), first);

    body->SetTransform(At(5, 0, 0));
    nMatrix4 raw;
    ASSERT_NE(body->GetTransform(raw), nullptr);
    EXPECT_FLOAT_EQ(raw.GetPosition().x, 6.0f);
    body->SetGravity(nVector(0, 0, 0));
    scene.Run(1);
    EXPECT_FLOAT_EQ(PhysicsScene::Where(item).x, 5.0f);

    // Another world's body refuses to be built here.
    nBulletWorld other;
    other.Open();
    nSharedPtr<nPhysicItem> stranger(other.CreateItem());
    CapturedLog log;
    // An item made by another world must be refused by scene.world, with exactly one logged line.
    EXPECT_FALSE(stranger->Create(desc, &scene.world));
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(BulletBody, KinematicBodiesFollowTheirItem)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    desc.mode = nPhysicMode::Kinematic;
    AddShape(desc, nPhysicShapeType::Box, nVector(1, 1, 1));
    auto item = scene.Add(desc, nMatrix4());
    // A kinematic body placed through its motion state must show that position in its Bullet
    // transform after one step.
    item->body->SetMotionStateMatrix(At(2, 3, 4));
    scene.Run(1);
    nMatrix4 raw;
    ASSERT_NE(item->body->GetTransform(raw), nullptr);
    EXPECT_EQ(raw.GetPosition(), nVector(2, 3, 4));
}

TEST(BulletBody, ScaledItemsRestoreTheirScaleInTheMotionState)
{
    PhysicsScene scene;
    scene.AddGround();
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
    const nVector scale(2, 2, 2);
    nMatrix4 place = nMatrix4::ComposeEuler(nVector(0, 3, 0), nVector(), scale);
    // The scale is passed alongside the scaled placement. A unit box at scale 2 behaves as a 2 m
    // box, and the motion-state matrix must keep a column length of 2.
    auto item = scene.Add(desc, place, &scale);
    scene.Run(300);
    nMatrix4 m;
    item->body->GetMotionStateMatrix(m);
    // A 2 m box rests with its centre 1 m up, and the item keeps its scale.
    EXPECT_NEAR(m.GetPosition().y, 1.0f, 0.03f);
    EXPECT_NEAR(m.GetColumn(0).Length(), 2.0f, 1e-3f);
    EXPECT_NEAR(m.GetColumn(1).Length(), 2.0f, 1e-3f);

    // Rescaled while resting: it grows in place and settles on its new size.
    item->body->SetScale(nVector(1, 1, 1));
    scene.Run(120);
    item->body->GetMotionStateMatrix(m);
    // Back at scale 1 the box should drop to a centre 0.5 m up, with unit-length columns.
    EXPECT_NEAR(m.GetPosition().y, 0.5f, 0.03f);
    EXPECT_NEAR(m.GetColumn(0).Length(), 1.0f, 1e-3f);
}

} // namespace
