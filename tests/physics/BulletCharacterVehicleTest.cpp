/*
 * Covers the two special item modes. A character is built as a capsule with its origin at its
 * feet, has no btRigidBody and is moved with CharacterSetVelocity. A vehicle is a btRaycastVehicle
 * built from a chassis box and a list of wheel descriptions. Character tests use a mesh ramp
 * fixture and static step boxes of chosen heights. The Car fixture drops a four-wheel car onto the
 * ground and settles it for 120 steps before each test drives, brakes and steers through per-wheel
 * calls.
 */
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "PhysicsTestSupport.h"

namespace {

// Fills in the character fields and returns the same desc, so it can be passed straight into
// scene.Add.
nPhysicItemDesc& CharacterDesc(nPhysicItemDesc& desc, float radius, float height, float maxStep)
{
    desc.mode = nPhysicMode::Character;
    desc.characterRadius = radius;
    desc.characterHeight = height;
    desc.characterMaxStep = maxStep;
    return desc;
}

TEST(BulletCharacter, CapsuleSizeAndFeetOrigin)
{
    struct Row
    {
        float height;
        float cylinder;
        float centre;
    };
    for (const Row& row : {Row{2.0f, 1.0f, 1.0f}, Row{0.5f, 0.0f, 0.5f}})
    {
        PhysicsScene scene;
        nPhysicItemDesc desc;
        auto item = scene.Add(CharacterDesc(desc, 0.5f, row.height, 0.2f), At(0, 0, 0));
        nBulletPhysicItem* body = PhysicsScene::Body(item);
        ASSERT_NE(body->GetCapsule(), nullptr) << row.height;
        EXPECT_FLOAT_EQ(body->GetCapsule()->getHalfHeight() * 2.0f, row.cylinder) << row.height;
        EXPECT_EQ(body->GetCenterOfMassOffset(), nVector(0, row.centre, 0)) << row.height;
        EXPECT_EQ(body->GetRigidBody(), nullptr);
    }
    // No radius, no character.
    PhysicsScene scene;
    nPhysicItemDesc desc;
    nSharedPtr<nPhysicItem> body(scene.world.CreateItem());
    EXPECT_FALSE(body->Create(CharacterDesc(desc, 0.0f, 2.0f, 0.2f), &scene.world));
    // A NaN radius is refused just like zero.
    EXPECT_FALSE(body->Create(CharacterDesc(desc, std::nanf(""), 2.0f, 0.2f), &scene.world));
}

class CharacterOnRamp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nPhysicItemDesc ramp;
        ramp.mode = nPhysicMode::Static;
        AddMesh(ramp, nPhysicShapeType::Mesh, PhysicsFixture("ramp.nml"));
        scene.Add(ramp, nMatrix4());
    }

    // Every walker shares one size (radius 0.4, height 1.8, step 0.35) and is spawned 5 cm above
    // the ramp at (x, z).
    nSharedPtr<TestOwner> Walker(float x, float z)
    {
        nPhysicItemDesc desc;
        return scene.Add(CharacterDesc(desc, 0.4f, 1.8f, 0.35f), At(x, 0.05f, z));
    }

    PhysicsScene scene;
};

TEST_F(CharacterOnRamp, StandsOnTheGroundWithoutFallingAlongX)
{
    auto walker = Walker(-5, 0);
    scene.Run(120);
    const nVector p = PhysicsScene::Where(walker);
    EXPECT_NEAR(p.y, 0.0f, 0.1f);
    EXPECT_NEAR(p.x, -5.0f, 0.01f);
    EXPECT_NEAR(p.z, 0.0f, 0.01f);
}

TEST_F(CharacterOnRamp, WalksUpTheRamp)
{
    auto walker = Walker(-3, 0);
    scene.Run(30);
    walker->body->CharacterSetVelocity(nVector(0.05f, 0, 0)); // 3 m/s
    scene.Run(180);
    const nVector p = PhysicsScene::Where(walker);
    // At 0.05 per step, 180 steps cover about 9 units from x = -3. Passing x = 4 leaves room for
    // the slower climb.
    EXPECT_GT(p.x, 4.0f);
    // On the ramp the feet stay on its surface (y = x / 2).
    EXPECT_NEAR(p.y, p.x * 0.5f, 0.35f);
}

// Walks toward a box of the given height standing across the way.
float ClimbedHeight(float stepHeight)
{
    PhysicsScene scene;
    scene.AddGround();
    nPhysicItemDesc step;
    step.mode = nPhysicMode::Static;
    // The step is 10 deep and centred at x = 7, so its near face is at x = 2. It is centred at
    // half its own height, so its base rests on the ground.
    AddShape(step, nPhysicShapeType::Box, nVector(10, stepHeight, 10), nVector(7, stepHeight * 0.5f, 0));
    scene.Add(step, nMatrix4());
    nPhysicItemDesc desc;
    auto walker = scene.Add(CharacterDesc(desc, 0.4f, 1.8f, 0.35f), At(0, 0.05f, 0));
    scene.Run(30);
    // At 0.04 per step, 240 steps cover about 9.6 units, far enough to reach the face at x = 2 and
    // cross onto the box.
    walker->body->CharacterSetVelocity(nVector(0.04f, 0, 0));
    scene.Run(240);
    return PhysicsScene::Where(walker).y;
}

TEST(BulletCharacter, ClimbsAStepBelowItsMaximumButNotAWall)
{
    // 0.2 is below the 0.35 maximum step, so the walker should end on top at about 0.2. A 1.5 box
    // acts as a wall, and the walker stays near the ground.
    EXPECT_NEAR(ClimbedHeight(0.2f), 0.2f, 0.1f);
    EXPECT_LT(ClimbedHeight(1.5f), 0.2f);
}

// A 4-wheel car: chassis 2 x 0.5 x 4, wheels at the corners hanging down.
nPhysicItemDesc& CarDesc(nPhysicItemDesc& desc)
{
    desc.mode = nPhysicMode::Vehicle;
    AddShape(desc, nPhysicShapeType::Box, nVector(2, 0.5f, 4), nVector(), 800.0f).staticFriction = 0.5f;
    for (float x : {-1.0f, 1.0f})
    {
        for (float z : {1.5f, -1.5f})
        {
            // The wheels are added in loop order, which the steering test relies on: the z = 1.5
            // wheels come first and third, at indices 0 and 2.
            auto* wheel = new nPhysicWheel();
            wheel->refMatrix = At(x, 0, z);
            wheel->radius = 0.5f;
            wheel->restLength = 0.6f;
            wheel->stiffness = 20.0f;
            wheel->damping = 2.3f;
            wheel->friction = 1000.0f;
            desc.wheels.InsertAfter(wheel, nullptr);
        }
    }
    return desc;
}

class Car : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene.AddGround();
        nPhysicItemDesc desc;
        // The car starts 1.5 m up, and the 120 settle steps below mean every test begins with it
        // resting.
        car = scene.Add(CarDesc(desc), At(0, 1.5f, 0));
        vehicle = PhysicsScene::Body(car)->GetVehicle();
        ASSERT_NE(vehicle, nullptr);
        ASSERT_EQ(vehicle->getNumWheels(), 4);
        scene.Run(120);
    }

    // Applies the same engine force to all four wheels.
    void Drive(float force)
    {
        for (uint32_t i = 0; i < 4; ++i)
            car->body->VehicleSetForce(force, i);
    }

    PhysicsScene scene;
    nSharedPtr<TestOwner> car;
    btRaycastVehicle* vehicle = nullptr;
};

// Horizontal speed: the suspension's last push shows in the vertical
// velocity read between sub-steps even when the car stands still.
float GroundSpeed(nPhysicItem* body)
{
    const nVector v = body->GetLinearVelocity();
    return std::sqrt(v.x * v.x + v.z * v.z);
}

TEST_F(Car, SettlesWithEveryWheelOnTheGround)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact) << i;
    const nVector p = PhysicsScene::Where(car);
    scene.Run(30);
    // Over 30 more steps a settled car must move less than a millimetre.
    EXPECT_LT((PhysicsScene::Where(car) - p).Length(), 1e-3f);
    // Chassis centre above the ground by wheel radius and part of the rest length.
    EXPECT_GT(p.y, 0.5f);
    EXPECT_LT(p.y, 1.1f);
    EXPECT_LT(GroundSpeed(car->body.Get()), 0.01f);
    // Wheel matrices sit at the wheels; an index past the last is the identity.
    const nMatrix4 wheel = car->body->VehicleGetWheelMatrix(0);
    EXPECT_NEAR(std::fabs(wheel.GetPosition().x), 1.0f, 0.05f);
    EXPECT_NEAR(std::fabs(wheel.GetPosition().z), 1.5f, 0.05f);
    EXPECT_EQ(car->body->VehicleGetWheelMatrix(4), nMatrix4());
}

// Driving with force 1000 must move the car more than 2 m along +z without drifting in x. A brake
// of 20 on every wheel with the force at zero must then nearly stop it within 90 steps. Steering
// the front wheels by 0.4 and driving again must turn it toward +x, and the call for wheel 4 must
// be ignored.
TEST_F(Car, DrivesBrakesAndSteers)
{
    const nVector start = PhysicsScene::Where(car);
    Drive(1000.0f);
    scene.Run(60);
    const nVector driven = PhysicsScene::Where(car);
    EXPECT_GT(driven.z - start.z, 2.0f);
    EXPECT_NEAR(driven.x, start.x, 0.01f);
    EXPECT_GT(GroundSpeed(car->body.Get()), 4.0f);

    Drive(0.0f);
    for (uint32_t i = 0; i < 4; ++i)
        car->body->VehicleSetBrake(20.0f, i);
    scene.Run(90);
    EXPECT_LT(GroundSpeed(car->body.Get()), 0.2f);

    for (uint32_t i = 0; i < 4; ++i)
        car->body->VehicleSetBrake(0.0f, i);
    // The front wheels (z = 1.5) steer; a fifth wheel does not exist.
    car->body->VehicleSetSteering(0.4f, 0);
    car->body->VehicleSetSteering(0.4f, 2);
    car->body->VehicleSetSteering(0.4f, 4);
    const nVector before = PhysicsScene::Where(car);
    Drive(1000.0f);
    scene.Run(60);
    EXPECT_GT(PhysicsScene::Where(car).x - before.x, 0.5f);
}

} // namespace
