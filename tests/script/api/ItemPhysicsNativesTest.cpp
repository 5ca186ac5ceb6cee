/*
 * Tests the item physics natives of the script API against a scene loaded from items/bodies.nms
 * with a Bullet world. BodyStage installs file access and scene services, builds and sets up the
 * scene, binds each named item into the script root table and defines the V formatter. Tests call
 * natives through the harness and step the world by hand with Run. They read results either as
 * script strings or through Number and Vector. Most tests build one stage, so bodies start from
 * the file each time; the force test builds a fresh stage per case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "../../support/InstalledFileAccess.h"
#include "../../support/NativeTestSupport.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "physics/nBulletWorld.h"
#include "physics/nPhysicItem.h"
#include "platform/Platform.h"
#include "platform/io/FileSystemAccess.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "scene/SceneServices.h"
#include "script/ScriptSceneSubsystems.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

using zztest::RunCases;
using zztest::ScriptHarness;

namespace {

// Fixed step used by Run. At 60 steps per second, a force of 60 held for one step is an impulse of
// 1, which gives a body of mass 1 a velocity change of 1.
constexpr float kStep = 1.0f / 60.0f;

// The bodies of items/bodies.nms, set up in a Bullet world stepped at a
// fixed rate, each bound by its name ("Crate", "Car"...).
struct BodyStage
{
    // Order matters here: file access and scene services are installed before the load reads
    // @test/items/bodies.nms, and the names are bound only after Setup has run on the loaded
    // scene.
    BodyStage()
    {
        fileAccess.emplace(zztest::kPlatformMounts);
        InstallSceneServices(&makers);
        scene = new nScene(h.vm);
        scene->AddRef();
        // The physics world is attached before the load and Setup; later steps and rebuilds reach
        // it through GetPhysicWorld.
        EXPECT_TRUE(scene->SetPhysicWorld(new nBulletWorld()));
        EXPECT_TRUE(scene->LoadFromFile("@test/items/bodies.nms", nullptr, SceneLoadAll));
        scene->Setup(SceneLoadRuntime);
        // Each name becomes a root-table slot holding an item reference, so scripts can write
        // ItemGetMass(Crate); a failed push is reported with the name that failed.
        for (const char* name : {"Ground", "Crate", "Pair", "Lift", "Walker", "Car", "Plain"})
        {
            HSQUIRRELVM v = h.Sq();
            sq_pushroottable(v);
            sq_pushstring(v, name, -1);
            EXPECT_TRUE(PushItemReference(v, Item(name), objectTypeItem)) << name;
            // sq_newslot stores the key and value into the root table at -3 and pops both; the
            // sq_pop then removes the root table, leaving the stack as it was.
            sq_newslot(v, -3, SQFalse);
            sq_pop(v, 1);
        }
        // V prints a vector as three two-decimal numbers joined by commas. Adding 0.0001 first
        // turns a tiny negative such as -0.00004 into 0.00006, so it prints 0.00 rather than
        // -0.00.
        h.Run("function V(v) { return [v.x, v.y, v.z].map(@(f) format(\"%.2f\", f + 0.0001)).reduce(@(p, q) p + "
              "\",\" + q); }\n");
    }
    ~BodyStage()
    {
        // Teardown runs in reverse of construction: the scene is released first, while its
        // services and file access still exist.
        nSharedObject::Release(scene);
        InstallSceneServices(nullptr);
        fileAccess.reset();
    }
    BodyStage(const BodyStage&) = delete;
    BodyStage& operator=(const BodyStage&) = delete;
    std::optional<zztest::InstalledFileAccess> fileAccess;

    // Returns null when no item has this name; Body and the tests dereference the result
    // unchecked, so only names the file defines may be used.
    nMItem* Item(const char* name) { return scene->FindItem(nullptr, name); }
    nPhysicItem* Body(const char* name) { return Item(name)->GetPhysicItem(); }
    // Advances the world by steps times kStep, so each test controls exactly how much simulated
    // time passes.
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            scene->GetPhysicWorld()->Step(kStep);
    }
    // Evaluates the expression and parses its text as a float; an error string makes std::stof
    // throw, which fails the test.
    float Number(const std::string& expression) { return std::stof(h.Eval(expression)); }
    // The expression is evaluated three times, once per component, so it must have no side
    // effects; w is always set to 1, whatever the script value holds.
    nVector Vector(const std::string& expression)
    {
        return nVector(Number(expression + ".x"), Number(expression + ".y"), Number(expression + ".z"), 1.0f);
    }

    ScriptSceneSubsystems makers;
    ScriptHarness h;
    nScene* scene = nullptr;
};

// Compares x, y and z only; w is not checked.
void ExpectNear(const nVector& a, const nVector& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Covers the description fields: a mode of 0x100000003 is cut to 32 bits and reads back as 3, a
// damping of 1.5 clamps to 1, and a NaN damping or gravity is refused, keeping the earlier value.
// The stub natives answer fixed values and write their log lines.
TEST(ItemPhysicsNatives, DescriptionAndBodyState)
{
    BodyStage s;
    RunCases(s.h, {
        {"ItemGetPhysicMode(Crate)", "3"},
        {"ItemGetPhysicMode(Lift)", "2"},
        {"ItemGetPhysicMode(Plain)", "0"},
        {"ItemGetMass(Pair)", "2"},
        {"ItemGetMass(Plain)", "0"},
        // The description only: the built body stays as it was.
        {"ItemSetPhysicMode(Crate, 1)", "null"},
        {"ItemGetPhysicMode(Crate)", "1"},
        {"ItemSetPhysicMode(Crate, 0x100000003)", "null"},
        {"ItemGetPhysicMode(Crate)", "3"},
        // Dampings are one minus Bullet's, which keeps them in [0, 1].
        {"ItemSetLinearDamping(Crate, 1.5)", "null"},
        {"ItemGetLinearDamping(Crate)", "1"},
        {"ItemSetLinearDamping(Crate, 0.75)", "null"},
        {"ItemGetLinearDamping(Crate)", "0.75"},
        {"ItemSetAngularDamping(Crate, 0.5)", "null"},
        {"ItemGetAngularDamping(Crate)", "0.5"},
        {"ItemSetLinearDamping(Crate, 0.0 / 0.0)", "null"},
        {"ItemGetLinearDamping(Crate)", "0.75"},
        {"ItemSetGravity(Crate, Vector(0, -2, 0, 0))", "null"},
        {"V(ItemGetGravity(Crate))", "0.00,-2.00,0.00"},
        {"ItemSetGravity(Crate, Vector(0, 0.0 / 0.0, 0))", "null"},
        {"V(ItemGetGravity(Crate))", "0.00,-2.00,0.00"},
        {"ItemPhysicSetLinearFactor(Crate, Vector(1, 0, 1, 7))", "null"},
        {"ItemPhysicSetAngularFactor(Crate, Vector(0, 1, 0))", "null"},
        // Kept as stubs.
        {"ItemPhysicGetFlag(Crate)", "0"},
        {"ItemCollided(Crate)", "false"},
        {"V(ItemGetPhysicPreviousPosition(Crate))", "0.00,0.00,0.00"},
        {"ItemSetGravityScale(Crate, 0.5)", "null"},
        {"ItemUpdateInertiaTensorFromCollision(Crate)", "null"},
        {"ItemSetPhysicPreviousPosition(Crate, Vector())", "null"},
        {"ItemPhysicSynchronizeCollision(Crate)", "null"},
        {"ItemSetInertiaTensorAndCom(Crate, Matrix3(), Vector())", "null"},
        {"ItemSetInertiaTensorAndCom(Crate, Vector(), Vector())", "error: Invalid instance type"},
        {"ItemSetInertiaTensorAndCom(Crate, Matrix3(), Matrix3())", "error: Invalid instance type"},
    });
    // The linear factor's w of 7 is not kept; the stored w is 1, while the zero components reach
    // the description as given.
    nMItem* crate = s.Item("Crate");
    EXPECT_EQ(crate->GetPhysicDesc().linearFactor.w, 1.0f);
    EXPECT_EQ(crate->GetPhysicDesc().linearFactor.y, 0.0f);
    EXPECT_EQ(crate->GetPhysicDesc().angularFactor.x, 0.0f);
    EXPECT_TRUE(s.h.log.HasLine("[*] ItemSetGravityScale(): STUB\n"));
    EXPECT_TRUE(s.h.log.HasLine("[!] ItemUpdateInertiaTensorFromCollision::FIXME\n"));
    // Exactly two OBSOLETE lines come from the stub calls above.
    EXPECT_EQ(s.h.log.CountLines("[!] OBSOLETE\n"), 2);
    EXPECT_TRUE(s.h.log.Has("refused a non-finite damping"));
    EXPECT_TRUE(s.h.log.Has("refused a non-finite gravity"));
}

// Sleep and wake change the crate's state at once, with no world step in between.
TEST(ItemPhysicsNatives, SleepAndWake)
{
    BodyStage s;
    RunCases(s.h, {
        {"ItemIsSleeping(Crate)", "false"},
        {"ItemSleep(Crate)", "null"},
        {"ItemIsSleeping(Crate)", "true"},
        {"ItemWake(Crate)", "null"},
        {"ItemIsSleeping(Crate)", "false"},
    });
}

// Pair is a single body made of two boxes, with a total mass of 2 and its centre of mass at (21,
// 5, 0).
TEST(ItemPhysicsNatives, TwoBoxBodyHasItsMassAndCentreBetweenThem)
{
    BodyStage s;
    ExpectNear(s.Vector("ItemGetCenterOfMass(Pair)"), nVector(21, 5, 0, 1), 1e-3f, "centre of mass");
    // The body transform is the centre of mass.
    ExpectNear(s.Vector("ItemGetPhysicPosition(Pair)"), nVector(21, 5, 0, 1), 1e-3f, "body position");
}

// The scene item's rotation order is changed first, to show that body rotation reads and writes do
// not depend on it. Setting angles must also leave the body's position where it was.
TEST(ItemPhysicsNatives, RotationRoundTripsWhateverTheItemsOrder)
{
    BodyStage s;
    s.Item("Crate")->GetItem()->SetRotationOrder(0);
    const nVector before = s.Vector("ItemGetPhysicPosition(Crate)");
    EXPECT_EQ(s.h.Eval("ItemSetPhysicRotation(Crate, Vector(0, 1.0, 0))"), "null");
    ExpectNear(s.Vector("ItemGetPhysicRotation(Crate)"), nVector(0, 1, 0, 1), 1e-4f, "rotation");
    EXPECT_EQ(s.h.Eval("ItemGetPhysicRotation(Crate).w"), "1");
    ExpectNear(s.Vector("ItemGetPhysicPosition(Crate)"), before, 1e-4f, "position kept");

    // The angles follow the YXZ formulas: x = asin(-r12), y = atan2(r02,
    // r22), z = atan2(r10, r11), and back.
    EXPECT_EQ(s.h.Eval("ItemSetPhysicRotation(Crate, Vector(0.3, -0.5, 0.2))"), "null");
    // Reads the body transform directly, with m(r, c) as row r and column c. For x = 0.3, y = -0.5
    // and z = 0.2, the entry m(1, 2) must be -sin(0.3), about -0.2955.
    nMatrix4 m;
    ASSERT_NE(s.Body("Crate")->GetTransform(m), nullptr);
    EXPECT_NEAR(m(1, 0), std::cos(0.3f) * std::sin(0.2f), 1e-4f);
    EXPECT_NEAR(m(1, 1), std::cos(0.3f) * std::cos(0.2f), 1e-4f);
    EXPECT_NEAR(m(1, 2), -std::sin(0.3f), 1e-4f);
    EXPECT_NEAR(m(0, 0), std::cos(-0.5f) * std::cos(0.2f) + std::sin(-0.5f) * std::sin(0.3f) * std::sin(0.2f), 1e-4f);
    // Decoding the matrix with the formulas above gives back 0.3, -0.5 and 0.2, because x lies
    // inside (-pi/2, pi/2), where asin returns it unchanged.
    const nVector angles = s.Vector("ItemGetPhysicRotation(Crate)");
    EXPECT_NEAR(angles.x, std::asin(-m(1, 2)), 1e-4f);
    EXPECT_NEAR(angles.y, std::atan2(m(0, 2), m(2, 2)), 1e-4f);
    EXPECT_NEAR(angles.z, std::atan2(m(1, 0), m(1, 1)), 1e-4f);
    ExpectNear(angles, nVector(0.3f, -0.5f, 0.2f, 1), 1e-4f, "angles");
}

// Physic position writes move only the body; the scene item's y stays where it was.
TEST(ItemPhysicsNatives, PositionAndResetTransformationLeaveTheSceneItemAlone)
{
    BodyStage s;
    nItem* crate = s.Item("Crate")->GetItem();
    const nVector itemPosition = crate->GetPosition();
    EXPECT_EQ(s.h.Eval("ItemSetPhysicPosition(Crate, Vector(4, 5, 6))"), "null");
    EXPECT_EQ(s.h.Eval("V(ItemGetPhysicPosition(Crate))"), "4.00,5.00,6.00");
    EXPECT_EQ(crate->GetPosition().y, itemPosition.y);
    // A reset with zero angles gives an identity rotation and puts the given translation in column
    // 3.
    EXPECT_EQ(s.h.Eval("ItemPhysicResetTransformation(Crate, Vector(1, 2, 3), Vector(0, 0, 0))"), "null");
    nMatrix4 m;
    ASSERT_NE(s.Body("Crate")->GetTransform(m), nullptr);
    ExpectNear(nVector(m(0, 3), m(1, 3), m(2, 3), 1), nVector(1, 2, 3, 1), 1e-5f, "translation");
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, 1e-5f) << r << c;
    // A non-finite transform is refused by the body.
    EXPECT_EQ(s.h.Eval("ItemSetPhysicPosition(Crate, Vector(0.0 / 0.0, 0, 0))"), "null");
    EXPECT_EQ(s.h.Eval("V(ItemGetPhysicPosition(Crate))"), "1.00,2.00,3.00");

    // A kinematic body goes back to its item at the next step.
    EXPECT_EQ(s.h.Eval("ItemSetPhysicPosition(Lift, Vector(-20, 9, 0))"), "null");
    EXPECT_EQ(s.h.Eval("V(ItemGetPhysicPosition(Lift))"), "-20.00,9.00,0.00");
    s.Run(2);
    EXPECT_EQ(s.h.Eval("V(ItemGetPhysicPosition(Lift))"), "-20.00,3.00,0.00");
}

// An item of a physics scene whose body is not built has no transform to
// read or write.
TEST(ItemPhysicsNatives, UnbuiltBodiesAnswerTheOrigin)
{
    BodyStage s;
    // Plain does have a body object, so the answers below come from its unbuilt state, not from a
    // missing body.
    ASSERT_NE(s.Body("Plain"), nullptr);
    RunCases(s.h, {
        {"V(ItemGetPhysicPosition(Plain))", "0.00,0.00,0.00"},
        {"ItemGetPhysicPosition(Plain).w", "1"},
        {"V(ItemGetPhysicRotation(Plain))", "0.00,0.00,0.00"},
        {"ItemSetPhysicPosition(Plain, Vector(1, 2, 3))", "null"},
        {"ItemSetPhysicRotation(Plain, Vector(1, 2, 3))", "null"},
        {"V(ItemGetPhysicPosition(Plain))", "0.00,0.00,0.00"},
        {"ItemApplyLinearImpulse(Plain, Vector(0, 1, 0))", "null"},
        {"ItemGetSpeed(Plain)", "0"},
    });
}

// Modes no build step knows are built as no body, not as a massless one.
TEST(ItemPhysicsNatives, UnknownModesBuildNoBody)
{
    // Each pass sets an unknown mode, rebuilds the crate's body from the description and checks
    // that no transform exists.
    BodyStage s;
    for (int mode : {7, -1, 9})
    {
        ASSERT_EQ(s.h.Eval("ItemSetPhysicMode(Crate, " + std::to_string(mode) + ")"), "null");
        // -1 reads back as -1, because the description keeps the value as given.
        EXPECT_EQ(s.h.Eval("ItemGetPhysicMode(Crate)"), std::to_string(mode));
        nPhysicItem* body = s.Body("Crate");
        nMatrix4 m;
        EXPECT_NE(body->GetTransform(m), nullptr) << "the built body stays until it is rebuilt";
        // Create must follow Destroy to rebuild. With an unknown mode it still reports success but
        // builds nothing.
        body->Destroy();
        EXPECT_TRUE(body->Create(s.Item("Crate")->GetPhysicDesc(), s.scene->GetPhysicWorld()));
        EXPECT_EQ(body->GetTransform(m), nullptr) << mode;
        // Steps once while the crate has no built body.
        s.Run(1);
        // Restores Dynamic and rebuilds, so the next pass starts again from a built body.
        s.Item("Crate")->GetPhysicDesc().mode = nPhysicMode::Dynamic;
        EXPECT_TRUE(body->Create(s.Item("Crate")->GetPhysicDesc(), s.scene->GetPhysicWorld()));
    }
}

TEST(ItemPhysicsNatives, ImpulsesChangeVelocitiesAlongThemselves)
{
    // A velocity change equals impulse over mass. An impulse of (0, 2, 0) gives a velocity of (0,
    // 2, 0), so the crate's mass is 1; the impulse's w of 9 plays no part.
    BodyStage s;
    // Away from the ground, without gravity.
    ASSERT_TRUE(s.h.Run("ItemPhysicResetTransformation(Crate, Vector(-10, 10, 0), Vector()); "
                        "ItemSetGravity(Crate, Vector(0, 0, 0));"));
    RunCases(s.h, {
        {"ItemGetSpeed(Crate)", "0"},
        {"ItemApplyLinearImpulse(Crate, Vector(0, 2, 0, 9))", "null"},
        {"V(ItemGetLinearVelocity(Crate))", "0.00,2.00,0.00"},
        {"V(ItemGetPreviousLinearVelocity(Crate))", "0.00,2.00,0.00"},
        {"ItemGetSpeed(Crate)", "2"},
        {"V(ItemGetLinearAcceleration(Crate))", "0.00,0.00,0.00"},
        {"ItemGetLinearAcceleration(Crate).w", "1"},
        {"ItemSetLinearVelocity(Crate, Vector(0, 0, 0))", "null"},
        // Static bodies have no mass: nothing happens.
        {"ItemApplyLinearImpulse(Ground, Vector(0, 5, 0))", "null"},
        {"ItemGetSpeed(Ground)", "0"},
        {"ItemApplyLinearImpulse(Crate, Vector(0, 0.0 / 0.0, 0))", "null"},
        {"ItemGetSpeed(Crate)", "0"},
    });
    // At a point off the centre, the point's velocity changes by the
    // impulse's own vector, and the body turns.
    const std::string point = "Vector(-10.5, 10, 0.5)";
    // The point lies r = (-0.5, 0, 0.5) from the centre (-10, 10, 0). Since r x (0, 1, 0) = (-0.5,
    // 0, -0.5), the spin gained lies in x and z, which the check below sums.
    const nVector v0 = s.Vector("ItemGetWorldPointVelocity(Crate, " + point + ")");
    ASSERT_EQ(s.h.Eval("ItemApplyImpulse(Crate, " + point + ", Vector(0, 1, 0))"), "null");
    const nVector v1 = s.Vector("ItemGetWorldPointVelocity(Crate, " + point + ")");
    ExpectNear(nVector(v1.x - v0.x, v1.y - v0.y, v1.z - v0.z, 1), nVector(0, 1, 0, 1), 1e-3f, "point velocity change");
    EXPECT_GT(s.Number("ItemGetAngularVelocity(Crate).x") * s.Number("ItemGetAngularVelocity(Crate).x") +
                  s.Number("ItemGetAngularVelocity(Crate).z") * s.Number("ItemGetAngularVelocity(Crate).z"),
              0.01f);
    // The point velocities under both names agree.
    EXPECT_EQ(s.h.Eval("V(ItemGetWorldPointVelocity(Crate, " + point + "))"),
              s.h.Eval("V(ItemWorldPointVelocity(Crate, " + point + "))"));
    // The local-point velocity under its two names must agree in the same way.
    EXPECT_EQ(s.h.Eval("V(ItemGetLocalPointVelocity(Crate, Vector(1, 0, 0)))"),
              s.h.Eval("V(ItemPointVelocity(Crate, Vector(1, 0, 0)))"));
}

TEST(ItemPhysicsNatives, PointVelocitiesOfASpinningBody)
{
    BodyStage s;
    // Spin about z at 1 rad/s. The world point (-9, 10, 0) is r = (1, 0, 0) from the centre, and w
    // x r = (0, 1, 0); the local point (0, 1, 0) gives (-1, 0, 0).
    ASSERT_TRUE(s.h.Run("ItemPhysicResetTransformation(Crate, Vector(-10, 10, 0), Vector()); "
                        "ItemSetAngularVelocity(Crate, Vector(0, 0, 1));"));
    RunCases(s.h, {
        {"V(ItemGetAngularVelocity(Crate))", "0.00,0.00,1.00"},
        {"V(ItemGetWorldPointVelocity(Crate, Vector(-9, 10, 0)))", "0.00,1.00,0.00"},
        {"V(ItemGetLocalPointVelocity(Crate, Vector(1, 0, 0)))", "0.00,1.00,0.00"},
        {"V(ItemGetLocalPointVelocity(Crate, Vector(0, 1, 0)))", "-1.00,0.00,0.00"},
        {"ItemSetAngularVelocity(Crate, Vector(0.0 / 0.0, 0, 0))", "null"},
        {"V(ItemGetAngularVelocity(Crate))", "0.00,0.00,1.00"},
    });
}

TEST(ItemPhysicsNatives, ForcesAtAPointTurnWhereCentralOnesDoNot)
{
    struct Case
    {
        const char* push;
        bool turns;
    };
    // A force through the centre (-10, 10, 0) gives no spin; the same force at (-9.5, 10, 0) is
    // 0.5 off in x and turns the crate.
    const Case cases[] = {
        {"ItemApplyLinearForce(Crate, Vector(0, 60, 0))", false},
        {"ItemApplyForce(Crate, Vector(-10, 10, 0), Vector(0, 60, 0))", false},
        {"ItemApplyForce(Crate, Vector(-9.5, 10, 0), Vector(0, 60, 0))", true},
        // The point first: swapped, the force is the point's vector.
        {"ItemApplyForce(Crate, Vector(0, 60, 0), Vector(-9.5, 10, 0))", true},
        {"ItemApplyTorque(Crate, Vector(0, 6, 0))", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.push);
        // A fresh stage for each case keeps forces and spins from carrying over from one case to
        // the next.
        BodyStage s;
        ASSERT_TRUE(s.h.Run("ItemPhysicResetTransformation(Crate, Vector(-10, 10, 0), Vector()); "
                            "ItemSetGravity(Crate, Vector(0, 0, 0));"));
        ASSERT_EQ(s.h.Eval(c.push), "null");
        s.Run(1);
        const nVector w = s.Vector("ItemGetAngularVelocity(Crate)");
        // Spin is the length of the angular velocity, checked against thresholds rather than exact
        // values.
        const float spin = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        if (c.turns)
            EXPECT_GT(spin, 0.05f);
        else
            EXPECT_LT(spin, 1e-4f);
    }
    // The swapped call pushes along (-9.5, 10, 0) at (0, 60, 0).
    BodyStage s;
    ASSERT_TRUE(s.h.Run("ItemPhysicResetTransformation(Crate, Vector(-10, 10, 0), Vector()); "
                        "ItemSetGravity(Crate, Vector(0, 0, 0)); "
                        "ItemApplyForce(Crate, Vector(0, 60, 0), Vector(-9.5, 10, 0));"));
    s.Run(1);
    // The swapped force has an x of -9.5. Over one step of 1/60 on a mass of 1, that gives an x
    // velocity of about -0.16.
    EXPECT_LT(s.Number("ItemGetLinearVelocity(Crate).x"), -0.01f);
}

TEST(ItemPhysicsNatives, ACharacterWalksAndTurns)
{
    BodyStage s;
    // Thirty steps come before the start position is read, so the walker has time to settle first.
    s.Run(30);
    const nVector start = s.Vector("ItemGetPhysicPosition(Walker)");
    // The character velocity is a displacement per step: 0.05 over 60 steps is 3 units in x,
    // checked to within 0.5.
    ASSERT_EQ(s.h.Eval("ItemPhysicCharacterSetVelocity(Walker, Vector(0.05, 0, 0))"), "null");
    s.Run(60);
    const nVector walked = s.Vector("ItemGetPhysicPosition(Walker)");
    EXPECT_NEAR(walked.x - start.x, 3.0f, 0.5f);
    EXPECT_NEAR(walked.z, start.z, 0.05f);
    // A quarter turn about y.
    ASSERT_TRUE(s.h.Run("local m = Matrix3(); m.m00 = 0; m.m02 = 1; m.m20 = -1; m.m22 = 0; "
                        "ItemPhysicCharacterSetRotationMatrix(Walker, m);"));
    // With m02 = 1 and m22 = 0, y = atan2(1, 0) = pi/2.
    EXPECT_NEAR(s.Number("ItemGetPhysicRotation(Walker).y"), float(M_PI / 2), 1e-3f);
    EXPECT_EQ(s.h.Eval("ItemPhysicCharacterSetRotationMatrix(Walker, Matrix4())"), "error: Invalid instance type");
    // Non-finite walks are refused: the character stops where it stands.
    ASSERT_EQ(s.h.Eval("ItemPhysicCharacterSetVelocity(Walker, Vector(0, 0, 0))"), "null");
    // Zero velocity is set before the refused NaN, so the walker stays still. Ten steps let it
    // settle before the position that is compared is taken.
    ASSERT_EQ(s.h.Eval("ItemPhysicCharacterSetVelocity(Walker, Vector(0.0 / 0.0, 0, 0))"), "null");
    s.Run(10);
    const nVector stopped = s.Vector("ItemGetPhysicPosition(Walker)");
    s.Run(30);
    EXPECT_NEAR(s.Number("ItemGetPhysicPosition(Walker).x"), stopped.x, 0.01f);
}

TEST(ItemPhysicsNatives, AVehicleDrivesBrakesAndSteers)
{
    BodyStage s;
    // After 120 steps with no engine force, the car's speed must be below 0.2 before driving
    // starts.
    s.Run(120);
    EXPECT_LT(s.Number("ItemGetSpeed(Car)"), 0.2f);
    // An engine force of 2000 on all four wheels for 60 steps must bring the speed above 1.
    ASSERT_TRUE(s.h.Run("for (local w = 0; w < 4; ++w) ItemPhysicVehicleSetForce(Car, w, 2000);"));
    s.Run(60);
    const float driving = s.Number("ItemGetSpeed(Car)");
    EXPECT_GT(driving, 1.0f);
    // With the force off and the brakes on, the speed must drop below half after 90 steps.
    ASSERT_TRUE(s.h.Run("for (local w = 0; w < 4; ++w) { ItemPhysicVehicleSetForce(Car, w, 0); "
                        "ItemPhysicVehicleSetBrake(Car, w, 100); }"));
    s.Run(90);
    EXPECT_LT(s.Number("ItemGetSpeed(Car)"), driving * 0.5f);
    // Steering turns the wheel's matrix; a wheel the car lacks changes
    // nothing, and its matrix is the identity.
    const std::string before = s.h.Eval("ItemPhysicVehicleGetWheelMatrix(Car, 0).m00");
    RunCases(s.h, {
        {"ItemPhysicVehicleSetSteering(Car, 7, 0.4)", "null"},
        {"ItemPhysicVehicleSetSteering(Car, -1, 0.4)", "null"},
        {"ItemPhysicVehicleSetFriction(Car, 7, 1)", "null"},
        {"ItemPhysicVehicleSetForce(Car, 0, 0.0 / 0.0)", "null"},
        {"ItemPhysicVehicleGetWheelMatrix(Car, 7).m00", "1"},
        {"ItemPhysicVehicleGetWheelMatrix(Car, 7).m03", "0"},
        {"ItemPhysicVehicleGetWheelMatrix(Crate, 0).m13", "0"},
        {"ItemPhysicVehicleGetWheelMatrix(Car, 0).m00", before.c_str()},
        {"ItemPhysicVehicleSetSteering(Car, 0, 0.4)", "null"},
    });
    // Steering a wheel the car really has must change that wheel's matrix.
    EXPECT_NE(s.h.Eval("ItemPhysicVehicleGetWheelMatrix(Car, 0).m00"), before);
    EXPECT_TRUE(s.h.log.Has("refused a non-finite engine force"));
}

} // namespace
