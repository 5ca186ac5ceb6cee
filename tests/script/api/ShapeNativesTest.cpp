#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptHarness.h"
#include "core/Clock.h"
#include "core/nMetaTag.h"
#include "physics/nBulletPhysicItem.h"
#include "physics/nBulletWorld.h"
#include "physics/nPhysicItemDesc.h"
#include "physics/nPhysicShape.h"
#include "scene/nScene.h"
#include "script/NativeFunction.h"
#include "script/ScriptSceneSubsystems.h"
#include "script/base/nScriptedObject.h"
#include "script/base/ObjectType.h"

using zztest::PlainItem;
using zztest::ScriptHarness;

namespace {

constexpr float kStep = 1.0f / 60.0f;

bool Finite(const nVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Items in a scene of a real Bullet world, the script runtime's events
// installed so units run inside the step: "g_box" a dynamic unit box above
// a static ground, "g_probe" a static box far above both for rays, "g_loose"
// an item never given a body, "g_none" one of physics mode None. "s0" is the
// box's shape.
struct ShapeStage
{
    ShapeStage()
    {
        nSceneSubsystems::Install(&makers);
        scene = new nScene(h.vm);
        scene->AddRef();
        scene->GetClock()->SetFixedStep(kStep);
        world = new nBulletWorld;
        scene->SetPhysicWorld(world);
        ground = Add("ground", nPhysicMode::Static, nVector(0, -0.5f, 0), nVector(40, 1, 40));
        box = Add("box", nPhysicMode::Dynamic, nVector(0, 2, 0), nVector(1, 1, 1));
        probe = Add("probe", nPhysicMode::Static, nVector(0, 50, 0), nVector(1, 1, 1));
        none = Add("none", nPhysicMode::None, nVector(5, 0, 5), nVector(1, 1, 1));
        loose = new PlainItem("loose");
        scene->AddItem(loose, false);
        Bind("g_box", box);
        Bind("g_probe", probe);
        Bind("g_none", none);
        Bind("g_loose", loose);
        zztest::BindReference<objectTypeScene3d>(h, "g_sc", scene);
        zztest::BindReference<objectTypeColShape>(h, "g_nullShape", nullptr);
        EXPECT_TRUE(h.Run("inf <- 1e38 * 1e38; nan <- inf - inf;\n"
                          "s0 <- ItemGetShapeFromIndex(g_box, 0);\n"
                          "p0 <- ItemGetShapeFromIndex(g_probe, 0);\n"
                          "function R(f) { return (f * 10000 + (f < 0 ? -0.5 : 0.5)).tointeger() / 10000.0; }\n"
                          "function V(v) { return R(v.x) + \",\" + R(v.y) + \",\" + R(v.z) + \",\" + R(v.w); }\n"));
    }
    ~ShapeStage()
    {
        nSharedObject::Release(scene);
        nSceneSubsystems::Install(nullptr);
    }

    PlainItem* Add(const char* name, nPhysicMode mode, const nVector& at, const nVector& size)
    {
        PlainItem* item = new PlainItem(name);
        item->GetItem()->SetPosition(at);
        nPhysicItemDesc& desc = item->GetPhysicDesc();
        desc.mode = mode;
        nPhysicShape* shape = new nPhysicShape;
        shape->SetPrimitive(size, nPhysicShapeType::Box);
        shape->mass = 1.0f;
        desc.shapes.InsertAfter(shape, nullptr);
        scene->AddItem(item, true);
        item->Setup(world);
        return item;
    }
    void Bind(const char* slot, nMItem* item) { zztest::BindReference<objectTypeItem>(h, slot, item); }

    static nBulletPhysicItem* Body(nMItem* item) { return static_cast<nBulletPhysicItem*>(item->GetPhysicItem()); }
    static nPhysicShape* Shape(nMItem* item, int index)
    {
        for (nPhysicShape* shape : item->GetPhysicDesc().shapes)
            if (index-- == 0)
                return shape;
        return nullptr;
    }
    // The body built again from the description, as a new set-up does.
    void Rebuild(nMItem* item)
    {
        item->GetPhysicItem()->Destroy();
        item->Setup(world);
    }
    // Distance from a ray's start to the closest hit, or -1.
    float Ray(const nVector& from, const nVector& direction)
    {
        nPhysicRayHit hit;
        if (!world->RayCast(from, direction, hit, 0xFFFF, 0, 100.0f))
            return -1.0f;
        return nVector::Distance(hit.point, from);
    }

    ScriptSceneSubsystems makers;
    ScriptHarness h;
    nScene* scene = nullptr;
    nBulletWorld* world = nullptr; // owned by the scene
    PlainItem* ground = nullptr;
    PlainItem* box = nullptr;
    PlainItem* probe = nullptr;
    PlainItem* none = nullptr;
    PlainItem* loose = nullptr;
};

TEST(ShapeNatives, ArgumentsAndBodilessItemsFailWithTheirTexts)
{
    ShapeStage s;
    zztest::RunCases(s.h, {
        {"ShapeGetMass(g_box)", "error: Native reference to 'ColShape' expected, got 'Item'"},
        {"ShapeGetMass(g_nullShape)", "error: Object is null"},
        {"ItemAddCollisionShape(s0)", "error: Native reference to 'Item' expected, got 'ColShape'"},
        {"ShapeSetBox(s0, Matrix4())", "error: Invalid instance type"},
        {"ShapeSetPosition(s0, 1)", "error: parameter 2 has an invalid type 'integer' ; expected: 'instance'"},
        {"ShapeSetSphere(s0, \"2\")", "error: parameter 2 has an invalid type 'string' ; expected: 'integer|float'"},
        {"ItemSetSelfMask(g_box, 2.9)", "error: parameter 2 has an invalid type 'float' ; expected: 'integer'"},
        {"ShapeSetCapsule(s0, 1)", "error: wrong number of parameters"},
        // No body: never set up in a world, or of physics mode None.
        {"ItemAddCollisionShape(g_loose)", "error: No physic interface."},
        {"ItemAddCollisionShape(g_none)", "error: No physic interface."},
        {"ItemCollisionActivate(g_loose, false)", "error: No physic interface."},
        {"ItemSetSelfMask(g_none, 4)", "error: No physic interface."},
        {"ItemSetCollisionMask(g_loose, 4)", "error: No physic interface."},
        {"ItemGetShapeFromIndex(g_none, 0)", "error: No physic interface."},
        // The shape does not know its item.
        {"ItemGetPosition(ShapeGetItem(s0))", "error: Object is null"},
        {"ShapeGetItem(s0).type()", "26"},
        {"CollisionTraceMesh + \" \" + CollisionTraceSphere + \" \" + CollisionTraceCuboid + \" \" + "
         "CollisionTraceAll",
         "-1 -1 -1 -1"},
    });
    EXPECT_EQ(s.none->GetPhysicDesc().shapes.GetCount(), 1u) << "a failed add changes nothing";
    EXPECT_EQ(s.loose->GetPhysicDesc().shapes.GetCount(), 0u);
    EXPECT_EQ(ShapeStage::Body(s.box)->GetCollisionGroup(), 1);
}

TEST(ShapeNatives, SettersStoreTheirValuesInTheShape)
{
    ShapeStage s;
    struct Case
    {
        const char* call;
        nPhysicShapeType type;
        nVector dimensions;
        const char* meshPath;
    };
    const Case cases[] = {
        {"ShapeSetSphere(s0, 2)", nPhysicShapeType::Sphere, nVector(2, 0, 0, 1), ""},
        {"ShapeSetBox(s0, Vector(1, 2, 3))", nPhysicShapeType::Box, nVector(1, 2, 3, 1), ""},
        // Width and height as scene files hold them.
        {"ShapeSetCapsule(s0, 2, 3)", nPhysicShapeType::Capsule, nVector(2, 2, 3, 1), ""},
        {"ShapeSetCylinder(s0, 0.5, 4)", nPhysicShapeType::Cylinder, nVector(0.5f, 0.5f, 4, 1), ""},
        // No range or sign checks: the builder refuses what Bullet cannot take.
        {"ShapeSetSphere(s0, -1)", nPhysicShapeType::Sphere, nVector(-1, 0, 0, 1), ""},
        // A mesh keeps the size it had; a primitive keeps the mesh path.
        {"ShapeSetMesh(s0, \"level.nmo\")", nPhysicShapeType::Mesh, nVector(-1, 0, 0, 1), "level.nmo"},
        {"ShapeSetBox(s0, Vector(4, 5, 6))", nPhysicShapeType::Box, nVector(4, 5, 6, 1), "level.nmo"},
        {"ShapeSetConvex(s0, \"hull.nmo\")", nPhysicShapeType::Convex, nVector(4, 5, 6, 1), "hull.nmo"},
    };
    const nPhysicShape* shape = ShapeStage::Shape(s.box, 0);
    for (const Case& c : cases)
    {
        EXPECT_EQ(s.h.Eval(c.call), "true") << c.call;
        EXPECT_EQ(shape->type, c.type) << c.call;
        EXPECT_EQ(shape->dimensions, c.dimensions) << c.call;
        const char* path = shape->meshPath.GetText();
        EXPECT_STREQ(path ? path : "", c.meshPath) << c.call;
    }
    zztest::RunCases(s.h, {
        {"ShapeSetPosition(s0, Vector(1, 2, 3, 7))", "null"},
        {"V(ShapeGetPosition(s0))", "1,2,3,1"},
        {"ShapeSetRotation(s0, Vector(0.5, -1, 2))", "null"},
        {"V(ShapeGetRotation(s0))", "0.5,-1,2,1"},
        {"ShapeSetMass(s0, 2.5)", "null"},
        {"ShapeGetMass(s0)", "2.5"},
        {"ShapeSetMass(s0, -3)", "null"},
        {"ShapeGetMass(s0)", "-3"},
        {"ShapeSetFriction(s0, 0.2, 0.8)", "null"},
        {"ShapeSetRestitution(s0, 0.25)", "null"},
    });
    EXPECT_FLOAT_EQ(shape->dynamicFriction, 0.2f);
    EXPECT_FLOAT_EQ(shape->staticFriction, 0.8f);
    EXPECT_FLOAT_EQ(shape->restitution, 0.25f);
}

// The description changes, the running body not, until it is built again.
TEST(ShapeNatives, TheBodySeesShapeEditsOnlyOnceRebuilt)
{
    ShapeStage s;
    ASSERT_EQ(s.h.Eval("ShapeSetMass(s0, 2.5)"), "null");
    ASSERT_EQ(s.h.Eval("ShapeSetRestitution(s0, 0.25)"), "null");
    ASSERT_EQ(s.h.Eval("ShapeSetFriction(s0, 0.2, 0.75)"), "null");
    nBulletPhysicItem* body = ShapeStage::Body(s.box);
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
    s.Rebuild(s.box);
    EXPECT_FLOAT_EQ(body->GetMass(), 2.5f);
    ASSERT_NE(body->GetRigidBody(), nullptr);
    EXPECT_FLOAT_EQ(body->GetRigidBody()->getRestitution(), 0.25f);
    EXPECT_FLOAT_EQ(body->GetRigidBody()->getFriction(), 0.75f);
}

// Each shape set on the probe, its body rebuilt, measured by rays from
// above (along -Z, the long axis) and from the side (along -X).
TEST(ShapeNatives, RebuiltSizesMatchWhatTheSettersStored)
{
    ShapeStage s;
    struct Case
    {
        const char* call;
        float alongZ; // half the extent along the item's Z axis
        float alongX;
    };
    const Case cases[] = {
        {"ShapeSetBox(p0, Vector(1, 2, 3))", 1.5f, 0.5f},
        {"ShapeSetSphere(p0, 2)", 2.0f, 2.0f},
        // Diameter 2 and a cylinder part of 3 between the caps.
        {"ShapeSetCapsule(p0, 2, 3)", 2.5f, 1.0f},
        // Diameter 2 around Z, height 3.
        {"ShapeSetCylinder(p0, 2, 3)", 1.5f, 1.0f},
    };
    // Bullet's convex casts stop within a few millimetres.
    constexpr float kRayTolerance = 0.01f;
    const nVector centre(0, 50, 0);
    for (const Case& c : cases)
    {
        ASSERT_EQ(s.h.Eval(c.call), "true") << c.call;
        s.Rebuild(s.probe);
        EXPECT_NEAR(s.Ray(centre + nVector(0, 0, 10), nVector(0, 0, -1)), 10.0f - c.alongZ, kRayTolerance) << c.call;
        EXPECT_NEAR(s.Ray(centre + nVector(10, 0, 0), nVector(-1, 0, 0)), 10.0f - c.alongX, kRayTolerance) << c.call;
    }
}

// Sizes and masses Bullet cannot take build no shape or no mass; the body
// stays finite through a second of steps.
TEST(ShapeNatives, DegenerateSizesAndMassesBuildFiniteBodies)
{
    struct Case
    {
        const char* calls;
        bool built;
        float mass;
    };
    const Case cases[] = {
        {"ShapeSetBox(s0, Vector(1, 1, 1)); ShapeSetMass(s0, 2)", true, 2.0f},
        {"ShapeSetSphere(s0, -1)", false, 0.0f},
        {"ShapeSetSphere(s0, nan)", false, 0.0f},
        {"ShapeSetBox(s0, Vector(1, -1, 1))", false, 0.0f},
        {"ShapeSetBox(s0, Vector(inf, 1, 1))", false, 0.0f},
        {"ShapeSetCapsule(s0, -2, 1)", false, 0.0f},
        {"ShapeSetCylinder(s0, 1, nan)", false, 0.0f},
        {"ShapeSetBox(s0, Vector(1, 1, 1)); ShapeSetMass(s0, nan)", true, 0.0f},
        {"ShapeSetBox(s0, Vector(1, 1, 1)); ShapeSetMass(s0, -3)", true, 0.0f},
        {"ShapeSetBox(s0, Vector(1, 1, 1)); ShapeSetMass(s0, inf)", true, 0.0f},
        {"ShapeSetBox(s0, Vector(1, 1, 1)); ShapeSetPosition(s0, Vector(nan, 0, 0))", false, 0.0f},
    };
    for (const Case& c : cases)
    {
        ShapeStage s;
        ASSERT_TRUE(s.h.Run(c.calls)) << c.calls;
        s.Rebuild(s.box);
        nBulletPhysicItem* body = ShapeStage::Body(s.box);
        EXPECT_EQ(body->GetRigidBody() != nullptr, c.built) << c.calls;
        EXPECT_FLOAT_EQ(body->GetMass(), c.mass) << c.calls;
        for (int i = 0; i < 60; ++i)
            s.scene->Update();
        EXPECT_TRUE(Finite(s.box->GetItem()->GetPosition())) << c.calls;
        EXPECT_TRUE(Finite(body->GetLinearVelocity())) << c.calls;
    }
}

// Group and mask reach the body only: the description the scene file saves
// keeps its own, which the next build restores. Integers keep 32 bits, the
// body 16.
TEST(ShapeNatives, CollisionSwitchesActOnTheBodyNotTheDescription)
{
    ShapeStage s;
    nBulletPhysicItem* body = ShapeStage::Body(s.box);
    struct Case
    {
        const char* call;
        int32_t group;
        int32_t mask;
        bool active;
    };
    const Case cases[] = {
        {"ItemSetSelfMask(g_box, 4)", 4, 1, true},
        {"ItemSetCollisionMask(g_box, 0x10003)", 4, 3, true},
        {"ItemSetSelfMask(g_box, 4294967301)", 5, 3, true},
        {"ItemSetCollisionMask(g_box, -1)", 5, 0xFFFF, true},
        {"ItemCollisionActivate(g_box, false)", 0, 0, false},
        {"ItemCollisionActivate(g_box, false)", 0, 0, false},
        // Set while out of the simulation: kept for its return.
        {"ItemSetSelfMask(g_box, 8)", 0, 0, false},
        {"ItemCollisionActivate(g_box, true)", 8, 0xFFFF, true},
        {"ItemCollisionActivate(g_box, true)", 8, 0xFFFF, true},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(s.h.Eval(c.call), "null") << c.call;
        EXPECT_EQ(body->GetCollisionGroup(), c.group) << c.call;
        EXPECT_EQ(body->GetCollisionMask(), c.mask) << c.call;
        EXPECT_EQ(body->IsActive(), c.active) << c.call;
    }
    EXPECT_EQ(s.box->GetPhysicDesc().selfMask, 1);
    EXPECT_EQ(s.box->GetPhysicDesc().mask, 1);
    nMetaTag* saved = s.box->GetPhysicDesc().ToMetaTag();
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(saved->GetTag("SelfMask"), nullptr);
    int savedGroup = 0;
    EXPECT_TRUE(saved->GetTag("SelfMask")->GetValue().GetInt(savedGroup));
    EXPECT_EQ(savedGroup, 1);
    delete saved;
    s.Rebuild(s.box);
    EXPECT_EQ(body->GetCollisionGroup(), 1);
    EXPECT_EQ(body->GetCollisionMask(), 1);
}

TEST(ShapeNatives, AddedShapesJoinTheListAndTheBodyOnceRebuilt)
{
    ShapeStage s;
    zztest::RunCases(s.h, {
        {"(s1 <- ItemAddCollisionShape(g_box)).type()", "41"},
        {"(s2 <- ItemAddCollisionShape(g_box)).type()", "41"},
        {"ObjectIsSame(ItemGetShapeFromIndex(g_box, 2), s2)", "true"},
        {"ObjectIsSame(ItemGetShapeFromIndex(g_box, 1), s1)", "true"},
        {"ObjectIsSame(ItemGetShapeFromIndex(g_box, 0), s0)", "true"},
        {"ItemGetShapeFromIndex(g_box, 3)", "null"},
        {"ItemGetShapeFromIndex(g_box, -1)", "null"},
        {"ItemGetShapeFromIndex(g_box, 4294967298) == null", "false"},
        {"V(ShapeGetPosition(s2)) + \" \" + ShapeGetMass(s2)", "0,0,0,1 0"},
    });
    ASSERT_EQ(s.box->GetPhysicDesc().shapes.GetCount(), 3u);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(ShapeStage::Shape(s.box, i)->type, nPhysicShapeType::None);
    nBulletPhysicItem* body = ShapeStage::Body(s.box);
    EXPECT_EQ(body->GetSlotCount(), 1u);
    ASSERT_EQ(s.h.Eval("ShapeSetBox(s2, Vector(1, 1, 1)) && ShapeSetSphere(s1, 1)"), "true");
    ASSERT_EQ(s.h.Eval("ShapeSetMass(s2, 3)"), "null");
    s.Rebuild(s.box);
    EXPECT_EQ(body->GetSlotCount(), 3u);
    EXPECT_FLOAT_EQ(body->GetMass(), 4.0f);
}

// A ColShape points into its item's description: it dies with the shapes
// the description frees, whether the item goes or its shapes are read anew.
TEST(ShapeNatives, ShapeReferencesDieWithTheirShapes)
{
    ShapeStage s;
    ASSERT_EQ(s.h.Eval("(p1 <- ItemAddCollisionShape(g_probe)).type()"), "41");
    nMetaTag fresh("PhysicItem");
    ASSERT_TRUE(s.box->GetPhysicDesc().FromMetaTag(&fresh));
    zztest::RunCases(s.h, {
        {"ShapeGetMass(s0)", "error: Native reference to 'ColShape' expected, got 'Deleted'"},
        {"ShapeGetMass(p1)", "0"},
    });
    ASSERT_TRUE(s.scene->DeleteItem(s.probe));
    zztest::RunCases(s.h, {
        {"ShapeGetMass(p0)", "error: Native reference to 'ColShape' expected, got 'Deleted'"},
        {"ShapeSetSphere(p1, 1)", "error: Native reference to 'ColShape' expected, got 'Deleted'"},
        {"ItemAddCollisionShape(g_probe)", "error: Native reference to 'Item' expected, got 'Deleted'"},
    });
}

// How a script deletes an item: queued, the flush waiting for the step.
void QueueDeletion(NativeRef<objectTypeItem> item)
{
    if (nScene* scene = item->GetScene())
        scene->QueueDeletion(item.object);
}

const NativeFunctionRow kTestNatives[] = {Native<QueueDeletion>("TestQueueDeletion", ".x")};

// The natives called from the physics step's own handlers: the box's unit
// edits its shapes and switches inside every sub-step, and on touching the
// ground deletes itself and goes on calling natives on itself.
TEST(ShapeNatives, CallsFromInsideThePhysicsStep)
{
    ShapeStage s;
    const std::string units =
        "<ScriptedObject=\n\t<ScriptUnit=\n\t\t<ScriptPath=\"@test/shape_units.nut\">\n\t\t<Class=\"StepToucher\">\n"
        "\t>\n>\n";
    nMetaTag root;
    const char* cursor = units.c_str();
    ASSERT_TRUE(nMetaTag::Parse(root, cursor, units.c_str() + units.size()));
    ASSERT_NE(s.box->GetScriptedObject(), nullptr);
    ASSERT_TRUE(s.box->GetScriptedObject()->FromMetaTag(root));
    ASSERT_TRUE(s.h.Run("steps <- 0; touched <- []; kept <- null;\n"
                        "onStep <- function(owner) {\n"
                        "  ItemSetSelfMask(owner, 3); ItemSetCollisionMask(owner, 0xFFFF);\n"
                        "  ItemCollisionActivate(owner, false); ItemCollisionActivate(owner, true);\n"
                        "  if (steps++ < 3) ShapeSetBox(ItemAddCollisionShape(owner), Vector(0.5, 0.5, 0.5));\n"
                        "}\n"
                        "onCollide <- function(owner, other) {\n"
                        "  kept = owner; TestQueueDeletion(owner); SceneFlushDeletionQueue(g_sc);\n"
                        "  try { ItemSetSelfMask(owner, 4); touched.push(ItemGetShapeFromIndex(owner, 0) != null); }\n"
                        "  catch (e) { touched.push(e); }\n"
                        "}\n"));
    RegisterNatives(s.h.Sq(), kTestNatives);
    for (int i = 0; i < 120 && s.scene->GetItemCount() == 5; ++i)
        s.scene->Update();
    EXPECT_EQ(s.scene->GetItemCount(), 4u);
    EXPECT_NE(s.h.Eval("steps"), "0");
    EXPECT_NE(s.h.Eval("touched.len()"), "0");
    EXPECT_EQ(s.h.Eval("touched.filter(@(i, t) t != true && t != \"Native reference to 'Item' expected, got "
                       "'Deleted'\").len()"),
              "0")
        << s.h.Eval("touched.reduce(@(a, b) a + \"|\" + b)");
    EXPECT_EQ(s.h.Eval("ItemSetSelfMask(kept, 1)"), "error: Native reference to 'Item' expected, got 'Deleted'");
    EXPECT_EQ(s.h.events, std::vector<std::string>());
}

} // namespace
