/*
 * Tests world ray casts against one static item of each shape type laid out along x, checking hit
 * height, position, normal, item, material and collision-group masks. The BulletRay fixture places
 * the box at 0, the sphere at 3, cylinder at 6, capsule at 9, convex hull at 12, cone at 15, mesh
 * ramp at 30 and heightfield at 50. Down casts a 20-unit ray straight down from height 10 at z =
 * 0.2 after setting the material to keep, so a hit that names no material leaves keep in place.
 * Separate tests cover the default length, non-finite input, and material lookup on multi-slot and
 * character items.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhysicsTestSupport.h"

namespace {

// Bullet keeps a collision margin outside hulls and cones: their hits come
// that much early.
constexpr float kMargin = 0.04f;

struct RayCase
{
    const char* name;
    float x;         // the ray falls straight down at (x, z = 0.2)
    float hitY;
    float tolerance;
    const char* material; // expected material, "keep" when untouched
};

class BulletRay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nPhysicItemDesc box;
        AddShape(StaticDesc(box), nPhysicShapeType::Box, nVector(1, 1, 1));
        scene.Add(box, At(0, 0, 0));
        nPhysicItemDesc sphere;
        AddShape(StaticDesc(sphere), nPhysicShapeType::Sphere, nVector(0.5f, 0, 0));
        scene.Add(sphere, At(3, 0, 0));
        nPhysicItemDesc cylinder;
        AddShape(StaticDesc(cylinder), nPhysicShapeType::Cylinder, nVector(1, 1, 2));
        scene.Add(cylinder, At(6, 0, 0));
        nPhysicItemDesc capsule;
        AddShape(StaticDesc(capsule), nPhysicShapeType::Capsule, nVector(1, 1, 2));
        scene.Add(capsule, At(9, 0, 0));
        nPhysicItemDesc convex;
        AddMesh(StaticDesc(convex), nPhysicShapeType::Convex, PhysicsFixture("cube.nml"));
        scene.Add(convex, At(12, 0, 0));
        nPhysicItemDesc cone;
        AddShape(StaticDesc(cone), nPhysicShapeType::Cone, nVector(1, 1, 2));
        scene.Add(cone, At(15, 0, 0));
        nPhysicItemDesc mesh;
        AddMesh(StaticDesc(mesh), nPhysicShapeType::Mesh, PhysicsFixture("ramp.nml"));
        scene.Add(mesh, At(30, 0, 0));
        // 3 x 3 samples at 1 with one corner at 3: centred between 1 and 3.
        nPhysicItemDesc terrain;
        auto* field = new nPhysicShape();
        const float samples[9] = {1, 1, 1, 1, 1, 1, 1, 1, 3};
        field->SetHeightfield(samples, 3, 3, 1.0f);
        StaticDesc(terrain).shapes.InsertAfter(field, nullptr);
        scene.Add(terrain, At(50, 0, 0));
    }

    // Returns the same description so that it can be passed straight into AddShape or AddMesh.
    static nPhysicItemDesc& StaticDesc(nPhysicItemDesc& desc)
    {
        desc.mode = nPhysicMode::Static;
        return desc;
    }

    bool Down(float x, nPhysicRayHit& hit, uint16_t mask = 0xFFFF)
    {
        // Set before each cast, so a result still reading keep shows that RayCast wrote no
        // material.
        hit.material = "keep";
        return scene.world.RayCast(nVector(x, 10, 0.2f), nVector(0, -1, 0), hit, mask, 0, 20.0f);
    }

    PhysicsScene scene;
};

TEST_F(BulletRay, HitsEveryShapeTypeAtItsSurface)
{
    const RayCase cases[] = {
        {"box", 0.0f, 0.5f, 1e-3f, "keep"},
        {"sphere", 3.0f, 0.45826f, 1e-3f, "keep"}, // sqrt(0.5² - 0.2²)
        {"cylinder", 6.0f, 0.5f, 1e-3f, "keep"},
        {"capsule", 9.0f, 0.5f, 1e-3f, "keep"},
        {"convex child", 12.0f, 1.0f + kMargin, 1e-3f, "keep"},
        {"mesh ground", 25.0f, 0.0f, 1e-4f, "ground.nmm"},
        {"mesh slope", 34.0f, 2.0f, 1e-4f, "slope.nmm"},
        {"heightfield", 49.75f, 1.0f, 1e-4f, "keep"},
    };
    for (const RayCase& c : cases)
    {
        nPhysicRayHit hit;
        ASSERT_TRUE(Down(c.x, hit)) << c.name;
        EXPECT_NEAR(hit.point.y, c.hitY, c.tolerance) << c.name;
        EXPECT_NEAR(hit.point.x, c.x, 1e-4f) << c.name;
        EXPECT_EQ(hit.point.w, 1.0f) << c.name;
        EXPECT_EQ(std::string(hit.material.GetText()), c.material) << c.name;
        EXPECT_NE(hit.item, nullptr) << c.name;
        // For every shape type the hit reports the body but leaves hit.shape null.
        EXPECT_EQ(hit.shape, nullptr) << c.name;
    }
    // The cone's tip points along its own Z, so a downward ray meets its side.
    nPhysicRayHit cone;
    ASSERT_TRUE(Down(15.0f, cone));
    EXPECT_GT(cone.point.y, 0.0f);
    EXPECT_LT(cone.point.y, 0.5f + kMargin);
}

TEST_F(BulletRay, NormalsAndItemsAreThoseOfTheHitBody)
{
    nPhysicRayHit hit;
    ASSERT_TRUE(Down(0.0f, hit));
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    EXPECT_EQ(hit.item, scene.owners[0]->body.Get());
    ASSERT_TRUE(Down(34.0f, hit));
    // The slope rises 1 in 2 along x: its normal leans back along -x.
    const float s = 1.0f / std::sqrt(5.0f);
    EXPECT_NEAR(std::fabs(hit.normal.x), s, 1e-4f);
    EXPECT_NEAR(std::fabs(hit.normal.y), 2.0f * s, 1e-4f);
    // owners[6] is the mesh ramp, the seventh item the fixture added.
    EXPECT_EQ(hit.item, scene.owners[6]->body.Get());
    EXPECT_FALSE(Down(-5.0f, hit));
    // A miss writes no material, so keep is still there.
    EXPECT_EQ(std::string(hit.material.GetText()), "keep");
}

TEST_F(BulletRay, MasksSelectTheGroupsTheRaySees)
{
    nPhysicRayHit hit;
    // Group 2 shares no bit with masks 1 or 0, so the box is missed; masks 2 and 3 both include
    // bit 2.
    scene.owners[0]->body->SetCollisionGroup(2);
    EXPECT_FALSE(Down(0.0f, hit, 1));
    EXPECT_FALSE(Down(0.0f, hit, 0));
    EXPECT_TRUE(Down(0.0f, hit, 2));
    EXPECT_TRUE(Down(0.0f, hit, 3));
}

TEST_F(BulletRay, ADistanceOfZeroOrLessCastsFiveThousand)
{
    for (float distance : {0.0f, -3.0f})
    {
        nPhysicRayHit hit;
        // From 4990 a 5000-unit ray reaches the box top at 0.5; from 5010 it stops 10 units above
        // the box.
        EXPECT_TRUE(scene.world.RayCast(nVector(0, 4990, 0), nVector(0, -1, 0), hit, 0xFFFF, 0, distance)) << distance;
        EXPECT_NEAR(hit.point.y, 0.5f, 1e-2f);
        EXPECT_FALSE(scene.world.RayCast(nVector(0, 5010, 0), nVector(0, -1, 0), hit, 0xFFFF, 0, distance)) << distance;
    }
    // The direction is not normalised: twice as long a direction reaches twice as far.
    nPhysicRayHit hit;
    // The reach is distance times direction: 8 × 2 = 16 gets from 15 down to the box top at 0.5,
    // while 8 × 1 = 8 stops at 7.
    EXPECT_TRUE(scene.world.RayCast(nVector(0, 15, 0), nVector(0, -2, 0), hit, 0xFFFF, 0, 8.0f));
    EXPECT_FALSE(scene.world.RayCast(nVector(0, 15, 0), nVector(0, -1, 0), hit, 0xFFFF, 0, 8.0f));
}

TEST_F(BulletRay, NonFiniteRaysHitNothing)
{
    const float nan = std::nanf("");
    nPhysicRayHit hit;
    EXPECT_FALSE(scene.world.RayCast(nVector(nan, 10, 0), nVector(0, -1, 0), hit, 0xFFFF, 0, 20.0f));
    EXPECT_FALSE(scene.world.RayCast(nVector(0, 10, 0), nVector(0, nan, 0), hit, 0xFFFF, 0, 20.0f));
    EXPECT_FALSE(scene.world.RayCast(nVector(0, 10, 0), nVector(0, -1, 0), hit, 0xFFFF, 0, nan));
    // Each value here is finite, but the reach of 1e30 × 1e30 is beyond the float range.
    EXPECT_FALSE(scene.world.RayCast(nVector(0, 10, 0), nVector(0, -1e30f, 0), hit, 0xFFFF, 0, 1e30f));
}

TEST(BulletRayMaterial, OnlyTheMeshSlotThatHoldsTheTriangleNamesIt)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    desc.mode = nPhysicMode::Static;
    // A box slot first (child 0), then the mesh 20 units down (child 1):
    // the triangle index of a mesh hit must not be taken as a child number.
    AddShape(desc, nPhysicShapeType::Box, nVector(1, 1, 1), nVector(-40, 0, 0));
    AddMesh(desc, nPhysicShapeType::Mesh, PhysicsFixture("ramp.nml")).position = nVector(0, -20, 0);
    scene.Add(desc, nMatrix4());
    nPhysicRayHit hit;
    hit.material = "keep";
    // Child 0, the box, sits at x = -40, so this ray meets the mesh alone: the slope is 2 up at x
    // = 4, and 20 units down that is -18.
    ASSERT_TRUE(scene.world.RayCast(nVector(4, 10, 0), nVector(0, -1, 0), hit, 0xFFFF, 0, 100.0f));
    EXPECT_NEAR(hit.point.y, -18.0f, 1e-3f);
    EXPECT_EQ(std::string(hit.material.GetText()), "slope.nmm");
    hit.material = "keep";
    // A hit on the box child leaves the preset material, since only the mesh slot holding the
    // triangle names one.
    ASSERT_TRUE(scene.world.RayCast(nVector(-40, 10, 0), nVector(0, -1, 0), hit, 0xFFFF, 0, 100.0f));
    EXPECT_EQ(std::string(hit.material.GetText()), "keep");
}

TEST(BulletRayMaterial, ACharacterGhostIsHitWithoutAMaterial)
{
    PhysicsScene scene;
    nPhysicItemDesc desc;
    desc.mode = nPhysicMode::Character;
    desc.characterRadius = 0.5f;
    desc.characterHeight = 2.0f;
    auto character = scene.Add(desc, At(0, 0, 0));
    nMatrix4 raw;
    ASSERT_NE(character->body->GetTransform(raw), nullptr);
    // The raw transform sits 1 above the given position, half the 2 m height, so the given
    // position is the character's feet.
    EXPECT_NEAR(raw.GetPosition().y, 1.0f, 1e-6f);
    nPhysicRayHit hit;
    hit.material = "keep";
    ASSERT_TRUE(scene.world.RayCast(nVector(0, 10, 0), nVector(0, -1, 0), hit, 0xFFFF, 0, 20.0f));
    EXPECT_EQ(hit.item, character->body.Get());
    // Standing upright: the top of a 2 m capsule whose feet are at 0.
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
    EXPECT_EQ(std::string(hit.material.GetText()), "keep");
}

} // namespace
