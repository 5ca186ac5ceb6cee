/*
 * Tests the managed item kinds that wrap engine objects: light, object, constraint, emitter,
 * terrain, instance and camera. They check that a drawable's active state follows the managed
 * active flag, and that Setup builds physics pieces only when given a world. They also check that
 * RenderSetup loads resources through the fixture's cached factories, and that scene duplication
 * copies each kind's fields. The physics world is a fake that records bodies, and it counts live
 * joints through NotingConstraint.
 */
#include <gtest/gtest.h>

#include "../SceneFakes.h"
#include "KindsTestSupport.h"
#include "scene/nInstance.h"
#include "scene/nItemKinds.h"
#include "scene/nMCamera.h"
#include "physics/nPhysicShape.h"
#include "scene/nMConstraint.h"
#include "scene/nMEmitter.h"
#include "scene/nMLight.h"
#include "scene/nMObject.h"
#include "scene/nMTerrain.h"
#include "scene/nScene.h"
#include "scene/nStandardItemKinds.h"

namespace {

// The rows fit this rule: active only while the active flag is set and the diffuse or specular
// intensity exceeds 0.01. So 0.01 and 0.01 stay inactive, 0.011 is active, and -1 is inactive.
// With the flag cleared, even full intensities stay inactive.
TEST(ManagedLight, ActiveOnlyWhileItGivesLight)
{
    const struct
    {
        float diffuse, specular;
        bool flag, active;
    } table[] = {
        {1.0f, 0.0f, true, true},   {0.01f, 0.01f, true, false}, {0.0f, 0.02f, true, true},
        {0.011f, 0.0f, true, true}, {1.0f, 1.0f, false, false},  {-1.0f, 0.0f, true, false},
    };
    for (const auto& row : table)
    {
        nMLight light;
        light.GetParameters().diffuseIntensity = row.diffuse;
        light.GetParameters().specularIntensity = row.specular;
        if (!row.flag)
            light.nMItem::ClearFlags(nMItem::ItemFlagActive);
        EXPECT_EQ(light.IsActive(), row.active) << row.diffuse << " " << row.specular;
        EXPECT_EQ(light.IsLightActive(), row.active);
    }
}

TEST(ManagedObject, DrawableFollowsTheManagedActiveFlagAndTheSceneDrivesItsSkin)
{
    // A raw scene held by a manual AddRef and released at the end, so the scene owns the items
    // added to it.
    nScene* scene = new nScene(nullptr);
    scene->AddRef();
    nMObject* object = new nMObject();
    scene->AddItem(object, false);
    nRenderable* drawable = object->GetRenderable();
    // The object is its own drawable, so clearing the managed flag on the object must show through
    // the drawable's IsActive.
    ASSERT_EQ(drawable, static_cast<nRenderable*>(object));
    EXPECT_TRUE(drawable->IsActive());
    object->nMItem::ClearFlags(nMItem::ItemFlagActive);
    EXPECT_FALSE(drawable->IsActive());
    object->nMItem::SetFlags(nMItem::ItemFlagActive);

    // A bone deleted from the scene is dropped from the skin.
    nMObject* bone = new nMObject();
    scene->AddItem(bone, false);
    ASSERT_TRUE(object->AllocateSkin(2));
    ASSERT_TRUE(object->SetSkinBone(1, bone->GetItem()));
    // Deleting the bone through the scene must clear skin slot 1; otherwise the skin would keep a
    // pointer to a deleted item.
    scene->DeleteItem(bone);
    EXPECT_EQ(object->GetSkin()->bones[1], nullptr);
    nSharedObject::Release(scene);
}

// Joints that note what they were made from.
class NotingConstraint : public nPhysicConstraint
{
public:
    explicit NotingConstraint(int& live) : m_live(live) { ++m_live; }
    ~NotingConstraint() override { --m_live; }
    void SetPivotA(const nMatrix4&) override {}
    void SetPivotB(const nMatrix4&) override {}
    // Copies the description's type into the base's type field, so the test can see what the joint
    // was made from.
    bool Create(const nPhysicConstraintDesc& d) override
    {
        type = d.type;
        return true;
    }
    void Destroy() override {}
    void Enable(bool) override {}

private:
    int& m_live;
};

class JointWorld : public scenetest::FakeWorld
{
public:
    // Every joint the world creates is a NotingConstraint tied to this world's live counter.
    nPhysicConstraint* CreateConstraint() override { return new NotingConstraint(live); }
    int live = 0;
};

// Setup with no world must leave the joint empty. A second Setup with a world must replace the
// joint, keeping live at 1. Once the item's last reference ends with the inner scope, live returns
// to 0.
TEST(ManagedConstraint, SetupMakesAJointFromTheDescriptionOnlyWithAWorld)
{
    JointWorld world;
    {
        nSharedPtr<nMConstraint> joint(new nMConstraint());
        EXPECT_EQ(joint->GetItem(), nullptr);
        joint->GetDescription().type = nPhysicConstraintType::Point;
        joint->Setup(nullptr);
        EXPECT_EQ(joint->GetConstraint(), nullptr);
        joint->Setup(&world);
        ASSERT_NE(joint->GetConstraint(), nullptr);
        EXPECT_EQ(joint->GetConstraint()->type, nPhysicConstraintType::Point);
        // Set up again: the old joint is replaced, not leaked.
        joint->Setup(&world);
        EXPECT_EQ(world.live, 1);
    }
    EXPECT_EQ(world.live, 0);
}

TEST(ManagedEmitter, SetupMakesThePoolAndUpdateStepsTheParticles)
{
    JointWorld world;
    nSharedPtr<nMEmitter> emitter(new nMEmitter());
    // The emitter is its own drawable, the same as the object.
    EXPECT_EQ(emitter->GetRenderable(), static_cast<nRenderable*>(emitter.Get()));
    auto* model = new nParticleModel;
    emitter->SetModel(model);
    emitter->SetPoolSize(8);
    emitter->birthRate = 5.0f;
    // Setup with a world still makes no physic item and adds no bodies.
    emitter->Setup(&world);
    EXPECT_EQ(emitter->GetPhysicItem(), nullptr);
    EXPECT_TRUE(world.bodies.empty());
    // Seen, then one frame of the scene's update: 2.5 owed, two births.
    emitter->SetVisible(true);
    static_cast<nMItem&>(*emitter).Update(0.5f);
    int live = 0;
    // A particle counts as alive when its age is not negative.
    for (uint32_t i = 0; i < emitter->GetPoolSize(); ++i)
        live += emitter->GetPoolParticle(i).age >= 0.0f ? 1 : 0;
    EXPECT_EQ(live, 2);
    EXPECT_EQ(emitter->GetRunningTime(), 0.5f);
    // The update clears the visible mark, so the emitter must be marked as seen again before the
    // next frame.
    EXPECT_FALSE(emitter->IsVisible());
    // The drawable follows the managed active flag.
    emitter->nMItem::ClearFlags(nMItem::ItemFlagActive);
    EXPECT_FALSE(emitter->GetRenderable()->IsActive());
}

TEST(ManagedTerrain, SetupFillsHeightfieldShapesFromTheTerrain)
{
    JointWorld world;
    nSharedPtr<nMTerrain> terrain(new nMTerrain());
    EXPECT_EQ(terrain->GetRenderable(), static_cast<nRenderable*>(terrain.Get()));
    // 4 × 2 cells give 5 × 3 height samples. The height at column c and row r is r × 10 + c.
    ASSERT_TRUE(terrain->AllocateHeightmap(4, 2, 1.0f));
    for (int32_t r = 0; r <= 2; ++r)
        for (int32_t c = 0; c <= 4; ++c)
            terrain->SetHeight(c, r, float(r * 10 + c));
    auto* field = new nPhysicShape;
    field->type = nPhysicShapeType::Heightmap;
    terrain->GetPhysicDesc().shapes.InsertAfter(field, nullptr);
    // Without a world (or a body) the shape is left alone.
    terrain->Setup(nullptr);
    EXPECT_EQ(field->heightfieldWidth, 0);
    // The shape is filled only once the terrain has a physic item and a world.
    terrain->SetPhysicItem(world.CreateItem());
    terrain->Setup(&world);
    // 5 x 3 samples, the rows flipped: the last terrain row comes first.
    ASSERT_EQ(field->heightfieldWidth, 5);
    ASSERT_EQ(field->heightfieldLength, 3);
    // The flipped index is (2 - r) × 5 + c. So heights[0] is row 2, column 0, which is 20, and
    // heights[10] is row 0, column 0, which is 0.
    EXPECT_EQ(field->heights[0], 20.0f);
    EXPECT_EQ(field->heights[4], 24.0f);
    EXPECT_EQ(field->heights[10], 0.0f);
    EXPECT_EQ(field->heights[14], 4.0f);
}

class InstanceTest : public kindstest::RendererFixture
{
};

// With no group, RenderSetup and GetMinMax must leave the marker box of -7 untouched. With a
// group, both objects get geometry, and the box spans only their unit boxes. The x = 10 position
// of the far object does not widen it, and the lamp at y = 50 adds nothing.
TEST_F(InstanceTest, RenderSetupAndBoundsCoverTheGroupsObjects)
{
    nSharedPtr<nInstance> instance(new nInstance());
    nMinMax box(nVector(-7, -7, -7), nVector(-7, -7, -7));
    instance->RenderSetup(factories.Get());
    instance->GetMinMax(box);
    EXPECT_EQ(box.min, nVector(-7, -7, -7));

    nSharedPtr<nGroup> group(new nGroup("crate"));
    nSharedPtr<nMObject> near(new nMObject()), far(new nMObject());
    nSharedPtr<nMLight> lamp(new nMLight());
    near->SetGeometryPath("@kinds/geometry/shadow.nml");
    far->SetGeometryPath("@kinds/geometry/shadow.nml");
    far->GetItem()->SetPosition(nVector(10, 0, 0));
    lamp->GetItem()->SetPosition(nVector(0, 50, 0));
    for (nMItem* member : {static_cast<nMItem*>(near.Get()), static_cast<nMItem*>(far.Get()),
                           static_cast<nMItem*>(lamp.Get())})
        group->AddItem(member);
    instance->SetInstancedGroup(group.Get());
    EXPECT_EQ(instance->GetInstancedGroup(), group.Get());
    instance->RenderSetup(factories.Get());
    ASSERT_NE(near->GetGeometry(), nullptr);
    ASSERT_NE(far->GetGeometry(), nullptr);
    instance->GetMinMax(box);
    // The objects' boxes in their own space; the light does not count.
    EXPECT_EQ(box.min, nVector(-1, -1, -1));
    EXPECT_EQ(box.max, nVector(1, 1, 1));
}

} // namespace

namespace {

class LightSetupTest : public kindstest::RendererFixture
{
};

// RenderSetup without factories still creates render data, but with no projection map. With
// factories it loads the map from the mounted data. A later RenderSetup without factories gives
// the light's reference back and leaves only the cache's.
TEST_F(LightSetupTest, RenderSetupLoadsTheProjectionMapIntoFreshRenderData)
{
    renderer.nativeExtension = ".gobo";
    nLight light;
    EXPECT_EQ(light.GetRenderData(), nullptr);
    light.RenderSetup(nullptr);
    nLightRenderData* first = light.GetRenderData();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetProjectionMap(), nullptr);

    light.SetProjectionMap("@kinds/maps/window.gobo");
    light.RenderSetup(factories.Get());
    ASSERT_NE(light.GetRenderData(), nullptr);
    nRenderTexture* map = light.GetRenderData()->GetProjectionMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetName(), nString("@kinds/maps/window.gobo"));
    // Held by the cache and by the light.
    EXPECT_EQ(map->GetRefCount(), 2);
    light.RenderSetup(nullptr);
    EXPECT_EQ(map->GetRefCount(), 1);
}

} // namespace

namespace {

// Not a fixture test, so it clears and registers the standard kinds itself, and clears them again
// at the end. Duplicates must keep the light's type, cone angle and position, and the camera's
// stored zoom. The light copy's managed priority is expected to be 1.
TEST(ManagedKinds, SceneDuplicatesCarryTheKindsFields)
{
    nItemKinds::Clear();
    nStandardItemKinds::Register();
    nScene* scene = new nScene(nullptr);
    scene->AddRef();
    nMLight* light = new nMLight();
    light->SetName("lamp");
    light->GetParameters().type = nLightType::Spot;
    light->GetParameters().coneAngle = 0.3f;
    light->GetItem()->SetPosition(nVector(1, 2, 3));
    scene->AddItem(light, false);
    nMCamera* camera = new nMCamera();
    camera->SetStoredZoom(2.0f);
    scene->AddItem(camera, false);

    nMItem* lampCopy = scene->DuplicateItem(light);
    ASSERT_NE(lampCopy, nullptr);
    ASSERT_EQ(lampCopy->GetItemType(), nMItem::ItemTypeLight);
    auto* copiedLight = static_cast<nMLight*>(lampCopy);
    EXPECT_EQ(copiedLight->GetLightParameters().type, nLightType::Spot);
    EXPECT_FLOAT_EQ(copiedLight->GetLightParameters().coneAngle, 0.3f);
    EXPECT_EQ(copiedLight->GetItem()->GetPosition(), nVector(1, 2, 3));
    EXPECT_EQ(copiedLight->nMItem::GetPriority(), 1.0f);
    nMItem* cameraCopy = scene->DuplicateItem(camera);
    ASSERT_NE(cameraCopy, nullptr);
    EXPECT_EQ(static_cast<nMCamera*>(cameraCopy)->GetZoomFactor(), 2.0f);
    nSharedObject::Release(scene);
    nItemKinds::Clear();
}

} // namespace
