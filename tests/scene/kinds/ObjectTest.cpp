/*
 * Tests how nObject turns a geometry file into render primitives: level-of-detail choice by
 * distance and a global bias, shadow proxies, frustum culling, broken proxy chains, bounds and
 * skinning. The ObjectTest fixture places each object straight ahead of a camera whose frustum
 * SetUp computes. It queues the object on the fixture's renderer and collects the queue into a
 * primitive stack, whose geometry names are compared. TearDown resets the static LOD bias, the
 * queue and the stack, so no test leaks state into the next. SkinTest adds a skinned object and
 * two bone items, and a last test submits one object from several threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "../SceneTestSupport.h"
#include "../anim/ViewItemFake.h"
#include "KindsTestSupport.h"
#include "scene/nCamera.h"
#include "scene/nObject.h"
#include "video/nRenderData.h"

namespace {

// The 640 by 480 viewport from which SetUp computes the camera's frustum.
const float kViewport[4] = {0.0f, 0.0f, 640.0f, 480.0f};

class ObjectTest : public kindstest::RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        camera.ComputeFrustum(kViewport, -1.0f, -1.0f, frustum);
    }
    void TearDown() override
    {
        // The LOD bias is static on nObject, so it is reset here; the table test sets it per row,
        // and a failed assertion would otherwise carry it into later tests.
        nObject::SetLODBias(0.0f);
        // The queue and the stack are emptied before the base tear-down runs, so primitives
        // release their geometry references first.
        renderer.ResetQueue();
        stack.Clear(true);
        RendererFixture::TearDown();
    }

    // An object of that geometry, set up, straight ahead of the camera.
    void Place(nObject& object, const char* path, float distance)
    {
        object.SetGeometryPath(path);
        // RenderSetup loads the geometry through the fixture's factories; a missing file leaves
        // GetGeometry null, as the missing-file test shows.
        object.RenderSetup(factories.Get());
        object.SetPosition(nVector(0.0f, 0.0f, distance));
        // Settled as the scene's update leaves every item before drawing:
        // a shadow-pass submit only reads the matrices.
        object.GetInverseMatrix();
    }

    // The names of the geometries collected for the camera.
    std::vector<std::string> Collect(bool shadowPass)
    {
        // The camera serves as both view and culling source; shadowPass selects shadow proxies
        // instead of the visible levels, as the LOD table below shows.
        renderer.CollectQueue(stack, &camera, &camera, shadowPass);
        std::vector<std::string> names;
        // A primitive with no geometry is named "(null)", so it shows up in the comparison instead
        // of being dereferenced.
        for (uint32_t i = 0; i < stack.GetCount(); ++i)
            names.push_back(stack[i]->geometry ? stack[i]->geometry->GetName().GetText() : "(null)");
        return names;
    }

    nCamera camera;
    nFrustum frustum;
    nPrimitiveStack stack;
};

// Prefixes each bare file name with the kinds geometry folder, e.g. "lod0.nml" becomes
// "@kinds/geometry/lod0.nml", the form GetName returns in Collect.
std::vector<std::string> Names(std::initializer_list<const char*> names)
{
    std::vector<std::string> out;
    for (const char* name : names)
        out.push_back(std::string("@kinds/geometry/") + name);
    return out;
}

// The rows show that lod0 switches to lod1 at exactly 10 units (9.9 stays), to lod2 by 25, and
// draws nothing from 30 on. At 8 units a bias of 5 stays on lod0 and a bias of 6 reaches lod1. In
// shadow passes lod0 uses its shadow proxy, lod1 draws nothing and lod2 draws itself.
TEST_F(ObjectTest, LevelOfDetailByDistanceBiasAndPass)
{
    const struct
    {
        float distance, bias;
        bool shadowPass;
        std::vector<std::string> expected;
    } table[] = {
        {5.0f, 0.0f, false, Names({"lod0.nml"})},
        {9.9f, 0.0f, false, Names({"lod0.nml"})},
        {10.0f, 0.0f, false, Names({"lod1.nml"})},
        {25.0f, 0.0f, false, Names({"lod2.nml"})},
        {30.0f, 0.0f, false, {}},
        {100.0f, 0.0f, false, {}},
        // 8 units with a bias of 6: treated as 10 away.
        {8.0f, 6.0f, false, Names({"lod1.nml"})},
        {8.0f, 5.0f, false, Names({"lod0.nml"})},
        // Shadows: the first level's proxy; the second level casts none.
        {5.0f, 0.0f, true, Names({"shadow.nml"})},
        {15.0f, 0.0f, true, {}},
        {25.0f, 0.0f, true, Names({"lod2.nml"})},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(testing::Message() << row.distance << " bias " << row.bias << " shadow " << row.shadowPass);
        nObject object;
        Place(object, "@kinds/geometry/lod0.nml", row.distance);
        nObject::SetLODBias(row.bias);
        // Each row starts from an empty queue, so only this row's object is collected.
        renderer.ResetQueue();
        renderer.AddToQueue(&object);
        EXPECT_EQ(Collect(row.shadowPass), row.expected);
        // The row's primitives drop their references before the object goes out of scope at the
        // end of the iteration.
        stack.Clear(true);
    }
}

// With caching off, the object holds the only reference to its geometry. Collecting adds one for
// the primitive, and that primitive keeps the geometry alive after the object lets go, until the
// stack is cleared and the live count falls by one.
TEST_F(ObjectTest, PrimitiveHoldsItsGeometryAndItem)
{
    nObject object;
    Place(object, "@kinds/geometry/shadow.nml", 5.0f);
    // Caching is turned off and RenderSetup is run again, so the geometry is the object's own and
    // its count starts at 1.
    object.SetCacheGeometry(false);
    object.RenderSetup(factories.Get());
    nRenderGeometry* geometry = object.GetGeometry();
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->GetRefCount(), 1); // uncached: the object's own
    renderer.AddToQueue(&object);
    ASSERT_EQ(Collect(false).size(), 1u);
    EXPECT_EQ(stack[0]->kind, int32_t(PrimitiveGeometry));
    // The primitive points back to the object as its render item.
    EXPECT_EQ(stack[0]->item, static_cast<nIRenderItem*>(&object));
    EXPECT_EQ(geometry->GetRefCount(), 2);
    // The object lets go of its geometry: the frame's record still holds it.
    const int live = nRecordingRenderer::GetLiveDataCount();
    object.SetGeometry(nullptr);
    EXPECT_EQ(nRecordingRenderer::GetLiveDataCount(), live);
    EXPECT_EQ(stack[0]->geometry->GetRefCount(), 1);
    stack.Clear(true);
    EXPECT_EQ(nRecordingRenderer::GetLiveDataCount(), live - 1);
}

// One object is 5 ahead, one is 5 behind and one is 50 to the side at depth 5; only the one ahead
// survives culling.
TEST_F(ObjectTest, CullingAndHiddenLevels)
{
    nObject ahead, behind, aside;
    Place(ahead, "@kinds/geometry/shadow.nml", 5.0f);
    Place(behind, "@kinds/geometry/shadow.nml", -5.0f);
    Place(aside, "@kinds/geometry/shadow.nml", 5.0f);
    aside.SetPosition(nVector(50.0f, 0.0f, 5.0f));
    // Moved after Place, so the inverse matrix is settled again before the object is submitted.
    aside.GetInverseMatrix();
    for (nObject* o : {&ahead, &behind, &aside})
        renderer.AddToQueue(o);
    EXPECT_EQ(Collect(false).size(), 1u);
    stack.Clear(true);
    // Without a frustum nothing is culled.
    nPrimitiveStack all;
    for (nObject* o : {&ahead, &behind, &aside})
        o->Submit(nullptr, &camera, all, false, true);
    EXPECT_EQ(all.GetCount(), 3u);
    // A hidden level draws nothing.
    ahead.GetGeometry()->flags |= 1u;
    EXPECT_TRUE(Collect(false).empty());
    ahead.GetGeometry()->flags &= ~1u;
}

// Three broken cases: a proxy cycle, refused at load or closed by hand later, a shadow proxy that
// points at its own level, and a missing file. The missing file yields no geometry and pushes
// nothing, yet Submit still returns 1 and the bounds collapse to the object's position.
TEST_F(ObjectTest, LoopingChainsEndAndMissingFilesDrawNothing)
{
    nObject looping;
    Place(looping, "@kinds/geometry/loop_a.nml", 50.0f);
    ASSERT_NE(looping.GetGeometry(), nullptr);
    EXPECT_TRUE(log.Has("leads back"));
    renderer.AddToQueue(&looping);
    // a -> b, and b's proxy (back to a) was refused: b is drawn.
    EXPECT_EQ(Collect(false), Names({"loop_b.nml"}));
    stack.Clear(true);

    // A chain closed by hand (a script) is cut at the first repeated level.
    nRenderGeometry* a = looping.GetGeometry();
    nRenderGeometry* b = a->lodProxy;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->lodProxy, nullptr);
    b->lodProxy = a;
    EXPECT_EQ(Collect(false), Names({"loop_b.nml"}));
    stack.Clear(true);
    // Restored, so the chain is acyclic again when it is released.
    b->lodProxy = nullptr;

    nObject selfShadow;
    Place(selfShadow, "@kinds/geometry/shadow_loop.nml", 5.0f);
    ASSERT_NE(selfShadow.GetGeometry(), nullptr);
    // shadow_loop's shadow proxy would be itself, so it is left null.
    EXPECT_EQ(selfShadow.GetGeometry()->shadowProxy, nullptr);

    nObject missing;
    Place(missing, "@kinds/geometry/absent.nml", 5.0f);
    EXPECT_EQ(missing.GetGeometry(), nullptr);
    nPrimitiveStack none;
    // A missing geometry still counts as one submitted item while pushing no primitive.
    EXPECT_EQ(missing.Submit(&camera, &camera, none, false, true), 1);
    EXPECT_EQ(none.GetCount(), 0u);
    nMinMax box;
    missing.GetBounds(box);
    // Zero tolerance: both corners equal the position 0,0,5 exactly.
    scenetest::ExpectVectorNear(box.min, nVector(0.0f, 0.0f, 5.0f), 0.0f);
    scenetest::ExpectVectorNear(box.max, nVector(0.0f, 0.0f, 5.0f), 0.0f);
    missing.GetMinMax(box);
    scenetest::ExpectVectorNear(box.min, nVector(0.0f, 0.0f, 5.0f), 0.0f);
}

// GetMinMax gives the local box, -1 to 1 unscaled on each axis. GetBounds applies scale and
// position, so x doubles to -2..2 and z shifts by 5 to 4..6.
TEST_F(ObjectTest, BoundsOfPlainGeometry)
{
    nObject object;
    Place(object, "@kinds/geometry/shadow.nml", 5.0f);
    object.SetScale(nVector(2.0f, 1.0f, 1.0f));
    nMinMax box;
    object.GetMinMax(box);
    scenetest::ExpectVectorNear(box.min, nVector(-1.0f, -1.0f, -1.0f), 1e-6f);
    scenetest::ExpectVectorNear(box.max, nVector(1.0f, 1.0f, 1.0f), 1e-6f);
    object.GetBounds(box);
    scenetest::ExpectVectorNear(box.min, nVector(-2.0f, -1.0f, 4.0f), 1e-5f);
    scenetest::ExpectVectorNear(box.max, nVector(2.0f, 1.0f, 6.0f), 1e-5f);
}

// Hip and knee sit where the bind pose expects them, hip at the object's x of 10 and knee 2 above
// it, so their skin matrices start as identity.
class SkinTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        Place(object, "@kinds/geometry/skinned.nml", 0.0f);
        object.SetPosition(nVector(10.0f, 0.0f, 0.0f));
        hip.SetPosition(nVector(10.0f, 0.0f, 0.0f));
        knee.SetPosition(nVector(10.0f, 2.0f, 0.0f));
    }

    nObject object;
    nItem hip, knee;
};

TEST_F(SkinTest, RenderSetupSizesTheSkinFromTheGeometry)
{
    ASSERT_TRUE(object.HasSkin());
    EXPECT_EQ(object.GetSkin()->boneCount, 2u);
    nMatrix4 bind;
    ASSERT_TRUE(object.GetBindMatrix(1, bind));
    // The second bind matrix carries -2 in element 7, opposite to the knee's 2-unit height; index
    // 2 is past the geometry's two bones, so GetBindMatrix fails for it.
    EXPECT_FLOAT_EQ(bind.m[7], -2.0f);
    EXPECT_FALSE(object.GetBindMatrix(2, bind));
    // Bones set before the set-up survive a re-sizing set-up.
    object.AllocateSkin(3);
    ASSERT_TRUE(object.SetSkinBone(0, &hip));
    ASSERT_TRUE(object.SetSkinBone(2, &knee));
    // SetSkinBone marks the bone item with FlagSkinBone.
    EXPECT_TRUE(hip.HasFlag(nItem::FlagSkinBone));
    object.RenderSetup(factories.Get());
    ASSERT_EQ(object.GetSkin()->boneCount, 2u);
    EXPECT_EQ(object.GetSkin()->bones[0], &hip);
    EXPECT_EQ(object.GetSkin()->bones[1], nullptr);
    // The bone boxes come from the geometry.
    EXPECT_FLOAT_EQ(object.GetSkin()->boneBounds[1].max.y, 3.0f);
    // An index at the count changes nothing.
    nItem spare;
    EXPECT_FALSE(object.SetSkinBone(2, &spare));
    // A refused set leaves the item unflagged.
    EXPECT_FALSE(spare.HasFlag(nItem::FlagSkinBone));
}

TEST_F(SkinTest, MatricesFollowTheBonesAndANullBoneIsIdentity)
{
    object.SetSkinBone(0, &hip);
    object.SetSkinBone(1, &knee);
    // Previous matrices are pinned to the current ones before the knee moves, so the previous skin
    // matrices stay identity. The current ones then hold only this frame's motion: the knee goes
    // from 2 to 3, giving a translation of 0,1,0.
    hip.SetPreviousMatrix(hip.GetMatrix());
    knee.SetPreviousMatrix(knee.GetMatrix());
    // The knee bends up by 1 unit this frame.
    knee.SetPosition(nVector(10.0f, 3.0f, 0.0f));
    // UpdateSkin recomputes both arrays the getters return, so it must run after the bones move.
    object.UpdateSkin();
    uint32_t count = 0;
    const nMatrix4* current = object.GetBoneMatrices(count);
    ASSERT_EQ(count, 2u);
    scenetest::ExpectMatrixNear(current[0], nMatrix4(), 1e-5f);
    scenetest::ExpectMatrixNear(current[1], nMatrix4::FromPosition(nVector(0.0f, 1.0f, 0.0f)), 1e-5f);
    const nMatrix4* previous = object.GetPreviousBoneMatrices(count);
    scenetest::ExpectMatrixNear(previous[1], nMatrix4(), 1e-5f);
    // Bounds follow the bones: the knee's box moved up by 1.
    nMinMax box;
    object.GetMinMax(box);
    // The knee box's top, 3 in the geometry, moves up 1 to 4; the hip box still gives the bottom
    // at 0.
    EXPECT_NEAR(box.max.y, 4.0f, 1e-5f);
    EXPECT_NEAR(box.min.y, 0.0f, 1e-5f);
    object.GetBounds(box);
    // World bounds add the object's x of 10, so the local minimum x of -1 becomes 9.
    EXPECT_NEAR(box.min.x, 9.0f, 1e-5f);

    object.SetSkinBone(1, nullptr);
    object.UpdateSkin();
    current = object.GetBoneMatrices(count);
    // A cleared bone gives an exact identity matrix, with zero tolerance.
    scenetest::ExpectMatrixNear(current[1], nMatrix4(), 0.0f);
}

TEST_F(SkinTest, ASkinLongerThanTheGeometryReadsNoBindBeyondIt)
{
    // A script swapped in a geometry of fewer bones after the set-up.
    ASSERT_TRUE(object.AllocateSkin(5));
    for (uint32_t i = 0; i < 5; ++i)
        object.SetSkinBone(i, &knee);
    object.UpdateSkin();
    uint32_t count = 0;
    const nMatrix4* current = object.GetBoneMatrices(count);
    ASSERT_EQ(count, 5u);
    // Bone 1 has a bind in the geometry, and the knee at its bind pose gives identity; bones 2 to
    // 4 have no bind to read and come out exactly identity.
    scenetest::ExpectMatrixNear(current[1], nMatrix4(), 1e-5f);
    for (uint32_t i = 2; i < 5; ++i)
        scenetest::ExpectMatrixNear(current[i], nMatrix4(), 0.0f);
    // The allocation fails and is logged, and the object is left with no skin at all rather than
    // the earlier one.
    EXPECT_FALSE(object.AllocateSkin(0x40000000u));
    EXPECT_TRUE(log.Has("[!] Failed to allocate skinning structure."));
    EXPECT_FALSE(object.HasSkin());
}

TEST_F(SkinTest, DroppedBoneIsForgotten)
{
    object.SetSkinBone(0, &hip);
    object.SetSkinBone(1, &hip);
    // Every slot pointing at the cleared item is nulled, here both 0 and 1.
    object.ClearSkinBone(&hip);
    EXPECT_EQ(object.GetSkin()->bones[0], nullptr);
    EXPECT_EQ(object.GetSkin()->bones[1], nullptr);
}

} // namespace

// Shadow jobs submit an object from several threads at once after the base
// pass settled it: each submit only reads, so every thread gets what one
// thread alone gets, and the tsan build sees no race on the item.
TEST_F(ObjectTest, ShadowSubmitsSideBySideOnlyRead)
{
    nObject object;
    Place(object, "@kinds/geometry/shadow.nml", 5.0f);
    // The light sits at z -10 and serves as both view and culling source for every submit.
    ViewItemFake light(nMatrix4::FromPosition(nVector(0.0f, 0.0f, -10.0f)));
    // The base pass: the item's matrices settle here.
    nPrimitiveStack base;
    ASSERT_EQ(object.Submit(&light, &light, base, false, true), 1);
    ASSERT_EQ(base.GetCount(), 1u);

    // Each call uses its own stack, so threads share only the object and the light; Clear(true)
    // releases the primitives before returning.
    auto submit = [&](std::vector<const nRenderGeometry*>& out) {
        nPrimitiveStack stack;
        const int count = object.Submit(&light, &light, stack, true, true);
        out.clear();
        for (uint32_t i = 0; i < stack.GetCount(); ++i)
            out.push_back(stack[i]->geometry);
        stack.Clear(true);
        return count;
    };
    std::vector<const nRenderGeometry*> alone;
    // The single-thread count and geometry pointers are the reference each threaded round must
    // match.
    const int aloneCount = submit(alone);
    ASSERT_EQ(alone.size(), 1u);

    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<const nRenderGeometry*> pushed;
            for (int round = 0; round < 50; ++round)
                mismatches[t] += submit(pushed) != aloneCount || pushed != alone;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    // The base primitive is released only after every thread has joined.
    base.Clear(true);
}
