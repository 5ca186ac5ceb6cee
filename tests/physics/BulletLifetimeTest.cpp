/*
 * Tests how long the Bullet-backed physics objects and the data they point into live: heightfield
 * samples, a mesh shared through the world's cache, convex cache entries, constraints, and bodies
 * that outlive or are detached by their world. Later tests cover meshes built from unchecked
 * in-memory geometry, the log lines for geometry that cannot be read, and removal in any order
 * while each moving body's third user index stays equal to its slot in Bullet's list. Most tests
 * build a PhysicsScene, add items, run steps and then check Bullet state, ray hits or reference
 * counts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <btBulletDynamicsCommon.h>

#include "PhysicsTestSupport.h"
#include "physics/nBulletConstraint.h"
#include "resources/nGeometry.h"

// Lifetimes the sanitizer build watches: samples, shared shapes, constraints
// and bodies outliving what they point into.

namespace {

TEST(BulletLifetime, AHeightfieldKeepsItsOwnSamples)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    desc.mode = nPhysicMode::Static;
    auto* field = new nPhysicShape();
    std::vector<float> terrain(16, 2.0f);
    // The body is first built from these 4 x 4 samples, all at height 2.
    field->SetHeightfield(terrain.data(), 4, 4, 1.0f);
    desc.shapes.InsertAfter(field, nullptr);
    auto item = scene.Add(desc, nMatrix4());
    // The terrain is set up again: the description's samples are freed and
    // rebuilt elsewhere, while the body stays.
    std::vector<float> other(64, 7.0f);
    field->SetHeightfield(other.data(), 8, 8, 1.0f);
    field->Clear();
    // Create is called again on the cleared description and must still succeed; the ray at (0.2,
    // 0.2) then still lands at 2, the first samples' height, not the 7 of the replacement samples.
    EXPECT_TRUE(item->body->Create(desc, &scene.world));
    nPhysicRayHit hit;
    ASSERT_TRUE(scene.world.RayCast(nVector(0.2f, 10, 0.2f), nVector(0, -1, 0), hit, 0xFFFF, 0, 20.0f));
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-4f);
}

TEST(BulletLifetime, ScaledItemsNeverScaleTheSharedMesh)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    desc.mode = nPhysicMode::Static;
    AddMesh(desc, nPhysicShapeType::Mesh, PhysicsFixture("ramp.nml"));
    const nVector twice(2, 2, 2);
    auto plain = scene.Add(desc, At(0, 0, 0));
    // Two of the three items pass a scale of 2, yet all three share one cached mesh.
    auto big = scene.Add(desc, At(0, 0, 100), &twice);
    auto bigger = scene.Add(desc, At(0, 0, 200), &twice);
    ASSERT_EQ(scene.world.GetMeshCacheCount(), 1u);
    const nBulletMesh* mesh = PhysicsScene::Body(plain)->GetSlot(0).mesh.Get();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(PhysicsScene::Body(big)->GetSlot(0).mesh.Get(), mesh);
    // The cached Bullet shape keeps unit scaling, so one item's scale is never carried over to the
    // others that share it.
    const btVector3 scaling = mesh->shape->getLocalScaling();
    EXPECT_EQ(scaling, btVector3(1, 1, 1));
    // z picks the item (0 plain, 100 big, 200 bigger); x is where the ray falls, and y and
    // material are the expected hit.
    struct Row
    {
        float z;
        float x;
        float y;
        const char* material;
    };
    // The slope rises 1 in 2 from x = 0: at x = 4 it is 2 up unscaled, at
    // x = 8 (4 scaled twice) 4 up.
    for (const Row& row : {Row{0, 4, 2, "slope.nmm"}, Row{100, 8, 4, "slope.nmm"}, Row{200, 8, 4, "slope.nmm"},
                           Row{0, -5, 0, "ground.nmm"}})
    {
        nPhysicRayHit hit;
        ASSERT_TRUE(scene.world.RayCast(nVector(row.x, 50, row.z), nVector(0, -1, 0), hit, 0xFFFF, 0, 100.0f)) << row.z;
        EXPECT_NEAR(hit.point.y, row.y, 1e-3f) << row.z;
        EXPECT_EQ(std::string(hit.material.GetText()), row.material) << row.z;
    }
    // Scaling after the build rebuilds this body's children only: the
    // ground now reaches x = -30 and the slope x = 30, 15 up.
    plain->body->SetScale(nVector(3, 3, 3));
    // Rescaling plain after it was built leaves the shared shape at unit scaling.
    EXPECT_EQ(mesh->shape->getLocalScaling(), btVector3(1, 1, 1));
    // At x = 25 a scale of 3 reads the slope at 25 / 3, which is 25 / 6 up on a 1 in 2 rise, and
    // scaled back by 3 that is 12.5.
    for (const Row& row : {Row{0, -25, 0, "ground.nmm"}, Row{0, 25, 12.5f, "slope.nmm"}})
    {
        nPhysicRayHit hit;
        ASSERT_TRUE(scene.world.RayCast(nVector(row.x, 50, row.z), nVector(0, -1, 0), hit, 0xFFFF, 0, 100.0f)) << row.x;
        EXPECT_NEAR(hit.point.y, row.y, 1e-3f) << row.x;
        EXPECT_EQ(std::string(hit.material.GetText()), row.material) << row.x;
    }
    // Big is untouched by plain's rescale: at x = 4 it reads the slope at x = 2, which is 1 up,
    // and its scale of 2 makes that 2.
    nPhysicRayHit hit;
    EXPECT_TRUE(scene.world.RayCast(nVector(4, 50, 100), nVector(0, -1, 0), hit, 0xFFFF, 0, 100.0f));
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
}

TEST(BulletLifetime, TheShapeCacheOutlivesNoBodyThatUsesIt)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    AddMesh(Dynamic(desc), nPhysicShapeType::Convex, PhysicsFixture("cube.nml"));
    auto a = scene.Add(desc, At(0, 5, 0));
    auto b = scene.Add(desc, At(3, 5, 0));
    EXPECT_EQ(scene.world.GetConvexCacheCount(), 1u);
    nSharedPtr<nBulletConvex> watch(PhysicsScene::Body(a)->GetSlot(0).convex.Get());
    // Clearing the cache drops only the cache's reference: watch plus the two bodies keep the hull
    // at a count of 3.
    scene.world.ClearShapeCache();
    EXPECT_EQ(scene.world.GetConvexCacheCount(), 0u);
    EXPECT_EQ(watch->GetRefCount(), 3);
    scene.Run(10);
    a->body->Destroy();
    b->body->Destroy();
    // Once both bodies are destroyed, only watch's reference remains.
    EXPECT_EQ(watch->GetRefCount(), 1);
}

TEST(BulletLifetime, DestroyingABodyTakesItsConstraintsOutFirst)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
    auto a = scene.Add(desc, At(0, 5, 0));
    auto b = scene.Add(desc, At(2, 5, 0));
    nPhysicConstraintDesc joint;
    joint.type = nPhysicConstraintType::Point;
    joint.itemA = a.Get();
    joint.itemB = b.Get();
    joint.pivotA = At(1, 0, 0);
    joint.pivotB = At(-1, 0, 0);
    std::unique_ptr<nBulletConstraint> constraint(static_cast<nBulletConstraint*>(scene.world.CreateConstraint()));
    ASSERT_TRUE(constraint->Create(joint));
    scene.Run(5);
    b->body->Destroy();
    // Destroying b removed the Bullet constraint from the world before the body went, and the
    // wrapper now holds none.
    EXPECT_EQ(constraint->GetBulletConstraint(), nullptr);
    EXPECT_EQ(scene.world.GetBulletWorld()->getNumConstraints(), 0);
    // Enable and the pivot setters on a constraint with no Bullet object must be tolerated, and so
    // must the steps after them.
    constraint->Enable(true);
    constraint->SetPivotA(At(0, 0, 0));
    constraint->SetPivotB(At(0, 0, 0));
    scene.Run(5);
    // Rebuilt bodies can be joined again.
    ASSERT_TRUE(b->body->Create(desc, &scene.world));
    ASSERT_TRUE(constraint->Create(joint));
    EXPECT_NE(constraint->GetBulletConstraint(), nullptr);
    scene.Run(5);
}

TEST(BulletLifetime, BodiesAndConstraintsMayOutliveTheirWorld)
{
    auto world = std::make_unique<nBulletWorld>();
    world->Open();
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
    AddMesh(desc, nPhysicShapeType::Mesh, PhysicsFixture("ramp.nml"));
    nSharedPtr<TestOwner> owner(new TestOwner());
    owner->body = world->CreateItem();
    ASSERT_TRUE(owner->body->Create(desc, world.get()));
    nPhysicItemDesc car;
    car.mode = nPhysicMode::Vehicle;
    AddShape(car, nPhysicShapeType::Box, nVector(1, 1, 1));
    car.wheels.InsertAfter(new nPhysicWheel(), nullptr);
    nSharedPtr<nPhysicItem> vehicle(world->CreateItem());
    ASSERT_TRUE(vehicle->Create(car, world.get()));
    nPhysicItemDesc walker;
    walker.mode = nPhysicMode::Character;
    nSharedPtr<nPhysicItem> character(world->CreateItem());
    ASSERT_TRUE(character->Create(walker, world.get()));
    nPhysicConstraintDesc pin;
    pin.type = nPhysicConstraintType::Point;
    pin.itemA = owner.Get();
    std::unique_ptr<nPhysicConstraint> constraint(world->CreateConstraint());
    ASSERT_TRUE(constraint->Create(pin));
    world->Step(0.1f);

    // The world goes while a dynamic body, a vehicle, a character and a constraint still hold
    // their items.
    world.reset();
    // Everything still answers, with nothing left to act on.
    nMatrix4 m;
    // GetTransform returns null and the velocity reads back as zero, since the body has no Bullet
    // object left.
    EXPECT_EQ(owner->body->GetTransform(m), nullptr);
    owner->body->SetLinearVelocity(nVector(1, 0, 0));
    EXPECT_EQ(owner->body->GetLinearVelocity(), nVector(0, 0, 0));
    constraint->Enable(false);
    CapturedLog log;
    // Create without a world fails and writes exactly one log line.
    EXPECT_FALSE(owner->body->Create(desc, nullptr));
    EXPECT_EQ(log.lines.size(), 1u);
    constraint.reset();
    owner->body = nullptr;
    vehicle = nullptr;
    character = nullptr;
}

TEST(BulletLifetime, ReopeningAWorldDetachesWhatItHeld)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
    auto item = scene.Add(desc, nMatrix4());
    ASSERT_NE(PhysicsScene::Body(item)->GetRigidBody(), nullptr);
    // Opening a world that is already open detaches each body it held: the item loses its rigid
    // body and Bullet holds no collision objects.
    ASSERT_TRUE(scene.world.Open());
    EXPECT_EQ(PhysicsScene::Body(item)->GetRigidBody(), nullptr);
    EXPECT_EQ(scene.world.GetBulletWorld()->getNumCollisionObjects(), 0);
    scene.Run(2);
}

TEST(BulletLifetime, GeometryProblemsGiveNoShapeAndTheirLogLine)
{
    PhysicsScene scene;
    struct Row
    {
        nPhysicShapeType type;
        const char* file;
        const char* line; // "" for none
    };
    // A file the geometry reader refuses (no vertices at all) or cannot
    // find gives no shape and no line of ours; one that reads but has no
    // triangle gives a hull but no mesh.
    const Row rows[] = {
        {nPhysicShapeType::Mesh, "points.nml", "[!] No geometry data in '@physics/points.nml' to build collision shape."},
        {nPhysicShapeType::Convex, "empty.nml", ""},
        {nPhysicShapeType::Mesh, "empty.nml", ""},
        {nPhysicShapeType::Convex, "missing.nml", ""},
        {nPhysicShapeType::Mesh, "missing.nml", ""},
    };
    for (const Row& row : rows)
    {
        CapturedLog log;
        nPhysicItemDesc desc;
        AddMesh(Dynamic(desc), row.type, PhysicsFixture(row.file));
        auto item = scene.Add(desc, nMatrix4());
        // No row gives a rigid body, whether or not a line is logged.
        EXPECT_EQ(PhysicsScene::Body(item)->GetRigidBody(), nullptr) << row.file;
        // An empty expected line only requires that no collision-shape line is logged.
        if (*row.line)
            EXPECT_TRUE(log.Has(row.line)) << log.All();
        else
            EXPECT_FALSE(log.Has("to build collision shape")) << log.All();
    }
}

} // namespace

namespace {

// A geometry made in memory, where nothing has checked its indices.
TEST(BulletMeshBuild, BadIndicesDropTrianglesAndUnknownMaterialsNameNothing)
{
    nGeometry geometry;
    ASSERT_TRUE(geometry.SetVertexCount(4));
    geometry.vertices[1] = nVector(1, 0, 0);
    geometry.vertices[2] = nVector(1, 0, 1);
    geometry.vertices[3] = nVector(0, 0, 1);
    ASSERT_TRUE(geometry.SetPolygonCount(3));
    ASSERT_TRUE(geometry.bindings.Resize(10));
    // Polygon 0 is the triangle on bindings 0 to 2, polygon 1 names vertex 99 although there are
    // only 4 vertices, and polygon 2 is the quad on bindings 6 to 9.
    const uint32_t corners[10] = {0, 1, 2, /* */ 0, 2, 99, /* */ 0, 2, 3, 1};
    for (uint32_t i = 0; i < 10; ++i)
        geometry.bindings[i] = corners[i];
    geometry.polygons[0] = nPolygon{3, 0, geometry.bindings.GetAt(0)};
    geometry.polygons[1] = nPolygon{3, 0, geometry.bindings.GetAt(3)};
    // The quad uses material 7 while only slot 0 exists, so neither triangle of its fan names a
    // material.
    geometry.polygons[2] = nPolygon{4, 7, geometry.bindings.GetAt(6)};
    ASSERT_TRUE(geometry.materialSlots.Resize(1));
    geometry.materialSlots[0].path = "only.nmm";
    nSharedPtr<nBulletMesh> mesh(nBulletMesh::Build("memory", geometry));
    ASSERT_TRUE(mesh.IsValid());
    // The first triangle, then the fan of the quad; the one naming vertex 99 is gone.
    ASSERT_EQ(mesh->GetTriangleCount(), 3u);
    ASSERT_NE(mesh->GetTriangleMaterial(0), nullptr);
    EXPECT_EQ(*mesh->GetTriangleMaterial(0), nString("only.nmm"));
    EXPECT_EQ(mesh->GetTriangleMaterial(1), nullptr);
    EXPECT_EQ(mesh->GetTriangleMaterial(2), nullptr);
    EXPECT_EQ(mesh->GetTriangleMaterial(3), nullptr);
    EXPECT_EQ(mesh->GetTriangleMaterial(-1), nullptr);
    // Every kept index is below the vertex count of 4, so the dropped polygon's 99 never reached
    // the index buffer.
    for (uint32_t i = 0; i < mesh->indices.GetCount(); ++i)
        EXPECT_LT(mesh->indices[i], 4);
}

} // namespace

namespace {

// The world's moving bodies each sit where their third user index says.
bool MovingBodiesKnowTheirPlace(btDiscreteDynamicsWorld& world)
{
    const btAlignedObjectArray<btRigidBody*>& moving = world.getNonStaticRigidBodies();
    for (int i = 0; i < moving.size(); ++i)
        if (moving[i]->getUserIndex3() != i)
            return false;
    return true;
}

} // namespace

// Bodies leave the world in constant time whatever the order they go in;
// the world's registry and Bullet's list of moving bodies stay whole, and
// closing the world still detaches exactly the bodies left.
TEST(BulletLifetime, BodiesLeaveInAnyOrderAndTheRestStayRegistered)
{
    PhysicsScene scene;
    scene.AddGround();
    nPhysicItemDesc moving;
    AddShape(Dynamic(moving), nPhysicShapeType::Box, nVector(1, 1, 1));
    nPhysicItemDesc still;
    still.mode = nPhysicMode::Static;
    AddShape(still, nPhysicShapeType::Box, nVector(1, 1, 1));
    constexpr int kBodies = 60;
    // Every third body (i = 0, 3, ..., 57) is static, which gives 20 static and 40 moving bodies;
    // the ground adds one more collision object.
    for (int i = 0; i < kBodies; ++i)
        scene.Add(i % 3 == 0 ? still : moving, At(float(i) * 3.0f, 2.0f, 0.0f));
    btDiscreteDynamicsWorld& bullet = *scene.world.GetBulletWorld();
    ASSERT_EQ(bullet.getNumCollisionObjects(), kBodies + 1);
    ASSERT_EQ(bullet.getNonStaticRigidBodies().size(), kBodies - kBodies / 3);
    ASSERT_TRUE(MovingBodiesKnowTheirPlace(bullet));
    scene.Run(5);

    // Every seventh, then every fifth, then the first and last of the rest.
    std::vector<nSharedPtr<TestOwner>> kept;
    int removed = 0;
    for (int pass : {7, 5})
    {
        // The loop starts at 1, so entry 0 is never taken; the Get check skips entries that the
        // pass of 7 already cleared, so removed counts each body once.
        for (size_t i = 1; i < scene.owners.size(); ++i)
        {
            if (i % size_t(pass) == 0 && scene.owners[i].Get())
            {
                // Clearing both the body pointer and the owner releases the item, and that takes
                // it out of the world.
                scene.owners[i]->body = nullptr;
                scene.owners[i] = nullptr;
                ++removed;
            }
        }
        EXPECT_EQ(bullet.getNumCollisionObjects(), kBodies + 1 - removed);
        EXPECT_TRUE(MovingBodiesKnowTheirPlace(bullet));
        scene.Run(2);
    }
    for (auto& owner : scene.owners)
        if (owner.Get())
            kept.push_back(owner);
    scene.owners.clear();
    // kept[1], near the front, and the last kept owner go last, so removal is checked at both ends
    // of what is left.
    for (auto* end : {&kept[1], &kept.back()})
    {
        (*end)->body = nullptr;
        *end = nullptr;
        ++removed;
    }
    EXPECT_EQ(bullet.getNumCollisionObjects(), kBodies + 1 - removed);
    EXPECT_TRUE(MovingBodiesKnowTheirPlace(bullet));
    int moved = 0;
    // Some moving bodies still have a velocity after all the removals, so the ones left are still
    // being simulated.
    for (int i = 0; i < bullet.getNonStaticRigidBodies().size(); ++i)
        moved += bullet.getNonStaticRigidBodies()[i]->getLinearVelocity().length() > 0.0f ? 1 : 0;
    EXPECT_GT(moved, 0);

    // Closing detaches each body still registered, once.
    scene.world.Close();
    // Owners removed in the passes were never put in kept; the two removed from kept are now null
    // and are skipped.
    for (auto& owner : kept)
    {
        if (!owner.Get())
            continue;
        EXPECT_EQ(PhysicsScene::Body(owner)->GetWorld(), nullptr);
        EXPECT_EQ(PhysicsScene::Body(owner)->GetRigidBody(), nullptr);
    }
}
