// Skinned objects in the raytracer: traced where their bones pose them, not
// in the bind pose of their geometry.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RaytracerStage.h"
#include "raytracer/HitBindings.h"

namespace {

using namespace raytests;

// A wall of side 1 at z = 5 facing the camera, skinned to two bones whose
// binds are the identity, so a bone's world matrix is its skin matrix.
// Bone 0 stands at (2, 0, 0), bone 1 at (0, 3, 0).
struct SkinnedWall
{
    Stage stage;
    nGeometry* geometry = nullptr;
    nMObject* body = nullptr;
    nMObject* bones[2] = {nullptr, nullptr};

    // weights and indices for every vertex; skinSlots the object's skin.
    SkinnedWall(std::vector<float> weights, std::vector<uint16_t> indices, uint32_t skinSlots = 2)
    {
        nMaterial* m = stage.Material("m", nColor(0, 0, 0));
        m->self = nColor(0.0f, 1.0f, 0.0f, 1.0f);
        geometry = Wall(0.5f, 5.0f, "m");
        geometry->SetBoneCount(2);
        geometry->boneIds[0] = "Hip";
        geometry->boneIds[1] = "Knee";
        geometry->skinWeights.Resize(geometry->GetVertexCount());
        for (nSkinWeight& w : geometry->skinWeights)
            for (size_t k = 0; k < weights.size(); ++k)
            {
                w.weights[k] = weights[k];
                w.bones[k] = indices[k];
            }
        body = stage.Object("body", geometry);
        const nVector places[2] = {nVector(2, 0, 0), nVector(0, 3, 0)};
        for (int i = 0; i < 2; ++i)
        {
            bones[i] = new nMObject();
            bones[i]->GetItem()->SetPosition(places[i]);
            stage.scene->AddItem(bones[i], false);
        }
        EXPECT_TRUE(body->AllocateSkin(skinSlots));
        for (uint32_t i = 0; i < skinSlots && i < 2; ++i)
            EXPECT_TRUE(body->SetSkinBone(i, bones[i]->GetItem()));
    }

    // The distance to the wall along the ray from the camera towards a
    // point, or -1 on a miss.
    static float DistanceTowards(const nSoftRaytracer& tracer, const nVector& point)
    {
        nRayHit hit;
        const nVector d = point * (1.0f / point.Length());
        return tracer.GetCameraTree().TraceRay(hit, nVector(0, 0, 0), d, 0.0f) ? hit.t : -1.0f;
    }
};

struct PoseCase
{
    const char* name;
    std::vector<float> weights;
    std::vector<uint16_t> bones;
    uint32_t skinSlots;
    bool unboundSecond; // the skin's second slot holds no bone
    nVector centre;     // of the posed wall
};

TEST(SkinnedTrace, ObjectsAreTracedWhereTheirBonesPoseThem)
{
    const PoseCase cases[] = {
        {"one bone", {1.0f}, {0}, 2, false, nVector(2, 0, 5)},
        {"two bones, half each", {0.5f, 0.5f}, {0, 1}, 2, false, nVector(1, 1.5f, 5)},
        // Read back, the weights are halved: the sum stops after bone 0
        // and the wall shrinks towards the object's origin.
        {"the first zero weight ends the sum", {1.0f, 0.0f, 1.0f}, {0, 1, 1}, 2, false, nVector(1, 0, 2.5f)},
        // Bone 1 is beyond a one-slot skin: only half of bone 0 counts.
        {"a bone beyond the skin is skipped", {0.5f, 0.5f}, {0, 1}, 1, false, nVector(1, 0, 2.5f)},
        // Bone 7 is beyond the geometry's bones: it weighs nothing, and
        // bone 0 takes the whole weight.
        {"a bone beyond the geometry is skipped", {0.5f, 0.5f}, {0, 7}, 2, false, nVector(2, 0, 5)},
        {"a skin slot without a bone does not move", {0.5f, 0.5f}, {0, 1}, 2, true, nVector(1, 0, 5)},
    };
    for (const PoseCase& c : cases)
    {
        SkinnedWall f(c.weights, c.bones, c.skinSlots);
        if (c.unboundSecond)
        {
            ASSERT_TRUE(f.body->SetSkinBone(1, nullptr)) << c.name;
        }
        nSoftRaytracer tracer(&f.stage.factory, nullptr);
        ASSERT_TRUE(tracer.SetScene(f.stage.scene.Get())) << c.name;
        ASSERT_EQ(tracer.GetCameraTree().GetVolumes().size(), 1u) << c.name;
        EXPECT_NEAR(SkinnedWall::DistanceTowards(tracer, c.centre), c.centre.Length(), 1e-3f) << c.name;
        EXPECT_LT(SkinnedWall::DistanceTowards(tracer, nVector(0, 0, 5)), 0.0f) << c.name << ": the bind pose";
        // The pose is a copy: the loaded geometry keeps its bind pose.
        EXPECT_FLOAT_EQ(f.geometry->vertices[0].x, -0.5f) << c.name;
        EXPECT_FLOAT_EQ(f.geometry->vertices[0].z, 5.0f) << c.name;
        const nSceneBIH::Volume& volume = tracer.GetCameraTree().GetVolumes()[0];
        EXPECT_NE(volume.traced.Get(), volume.loaded.Get()) << c.name;
        // Shadows fall from the posed wall as well.
        nRayHit shadow;
        EXPECT_TRUE(tracer.GetShadowTree().TraceRay(shadow, nVector(0, 0, 0), c.centre * (1.0f / c.centre.Length()),
                                                     0.0f))
            << c.name;
    }
}

TEST(SkinnedTrace, OnlySkinnedObjectsWithWeightsArePosed)
{
    // Weights without a skin, and a skin over a geometry without weights.
    SkinnedWall weightsOnly({1.0f}, {0}, 2);
    weightsOnly.body->FreeSkin();
    SkinnedWall skinOnly({1.0f}, {0}, 2);
    skinOnly.geometry->skinWeights.Free();
    for (SkinnedWall* f : {&weightsOnly, &skinOnly})
    {
        nSoftRaytracer tracer(&f->stage.factory, nullptr);
        ASSERT_TRUE(tracer.SetScene(f->stage.scene.Get()));
        const nSceneBIH::Volume& volume = tracer.GetCameraTree().GetVolumes()[0];
        EXPECT_EQ(volume.traced.Get(), volume.loaded.Get());
        EXPECT_NEAR(SkinnedWall::DistanceTowards(tracer, nVector(0, 0, 5)), 5.0f, 1e-4f);
    }
}

// A bone turned about the wall's centre turns the binding normals and
// tangent frames with the corners.
TEST(SkinnedTrace, BindingNormalsAndTangentsFollowTheBones)
{
    SkinnedWall f({1.0f}, {0}, 1);
    // UVs along the corners give the bind pose a tangent along x.
    const uint32_t n = f.geometry->bindings.GetCount();
    f.geometry->uvs[0].Resize(n);
    for (uint32_t b = 0; b < n; ++b)
    {
        const nVector& p = f.geometry->vertices[f.geometry->bindings[b]];
        f.geometry->uvs[0][b].u = p.x + 0.5f;
        f.geometry->uvs[0][b].v = p.y + 0.5f;
    }
    // Bound at the wall's centre, the bone stands there turned about Y.
    nMatrix4 bind;
    bind(2, 3) = -5.0f;
    f.geometry->boneBinds[0] = bind;
    nItem* bone = f.bones[0]->GetItem();
    bone->SetPosition(nVector(0, 0, 5));
    bone->SetRotation(nVector(0.0f, 0.5f, 0.0f));

    nSoftRaytracer tracer(&f.stage.factory, nullptr);
    ASSERT_TRUE(tracer.SetScene(f.stage.scene.Get()));
    nRayHit hit;
    ASSERT_TRUE(tracer.GetCameraTree().TraceRay(hit, nVector(0, 0, 0), nVector(0, 0, 1), 0.0f));
    EXPECT_NEAR(hit.t, 5.0f, 1e-4f);

    // The posed corners: their edges give the expected directions.
    const nGeometry& posed = *hit.geometry;
    const nVector across = (posed.vertices[3] - posed.vertices[0]).Normalize();
    const nVector up = (posed.vertices[1] - posed.vertices[0]).Normalize();
    nVector facing = nVector::Cross(up, across).Normalize();
    ASSERT_LT(std::fabs(across.x), 0.95f) << "the bone turns the wall";

    nVector normal;
    tracer.GetMaterialValue(normal, hit, ChannelNormal);
    normal = normal.Normalize();
    EXPECT_NEAR(std::fabs(nVector::Dot(normal, facing)), 1.0f, 1e-4f);
    EXPECT_LT(nVector::Dot(normal, nVector(0, 0, 1)), 0.0f) << "still towards the camera";

    nTangentFrame frame;
    ASSERT_TRUE(InterpolateHitTangentFrame(hit, frame));
    EXPECT_NEAR(std::fabs(nVector::Dot(frame.tangent.Normalize(), across)), 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(nVector::Dot(frame.bitangent.Normalize(), up)), 1.0f, 1e-4f);
}

// A frame shows the wall where the bone put it.
TEST(SkinnedTrace, AFrameShowsThePose)
{
    SkinnedWall f({1.0f}, {0}, 1);
    f.bones[0]->GetItem()->SetPosition(nVector(1, 0, 0));
    nSoftRaytracer tracer(&f.stage.factory, nullptr);
    nPicture frame;
    ASSERT_TRUE(TraceFirstPass(tracer, f.stage, frame, 16, 16));
    // Column 8 looks through the bind pose; the pose is seen at x = 1, 5
    // ahead: 3.2 / 5 of the half width right of the centre, column 13.
    EXPECT_EQ(Blue(PixelAt(frame, 8, 8)), 255) << "background where the bind pose stands";
    EXPECT_EQ(Green(PixelAt(frame, 13, 8)), 255) << "the posed wall";
    EXPECT_EQ(Blue(PixelAt(frame, 13, 8)), 0);
}

} // namespace
