// Draw lists on the recording back end: bucket choice, sort order, the
// binding cache and its counters, and the frame protocol's trace.

#include <cmath>
#include <limits>

#include "GPUTestSupport.h"

namespace {

using namespace gputest;

using Lines = std::vector<std::string>;

// Fixture helpers that drive classification and drawing of the renderer's per-frame primitive set
// directly, without going through a whole frame.
class DrawListTest : public GPUFixture
{
protected:
    // Collects one primitive per (item, geometry) entry and classifies them.
    void Classify(const std::vector<std::pair<nIRenderItem*, nRenderGeometry*>>& entries)
    {
        // The set is cleared first, so primitives left from an earlier Classify or case do not
        // join this classification.
        nGPUPrimitiveSet& set = renderer.GetFrameSet();
        set.Clear();
        for (const auto& entry : entries)
            set.collected.Push(new nRenderablePrimitive(entry.first, entry.second));
        renderer.ClassifyPrimitives(set);
    }
    nGPUPrimitiveBucket& Bucket(uint32_t index) { return renderer.GetFrameSet().buckets[index]; }
    // Draws the opaque bucket with the constant-variant pass. Calling it twice draws the same
    // bucket twice, because nothing here clears it.
    void DrawOpaque()
    {
        nGPURenderPass pass;
        pass.variant = PassConstant;
        renderer.DrawPrimitiveList(Bucket(BucketOpaque), pass);
    }
    const nGPUBatchStatistics& Batch() { return renderer.GetBatchStatistics(); }
    // The primitive is taken from the frame set but not collected or classified. Tests push it
    // straight into a bucket, so the draw order is exactly the push order.
    nGPURenderPrimitive* Primitive(nIRenderItem* item, nGPUDisplayList* list)
    {
        nGPURenderPrimitive* primitive = renderer.GetFrameSet().NewPrimitive();
        *primitive = {PrimitiveGeometry, item, list, nullptr};
        return primitive;
    }
};

TEST_F(DrawListTest, MaterialsLoadWithAConstantProgram)
{
    nGPUMaterial* material = Material("plain");
    ASSERT_NE(material->GetMaterialShader(), nullptr);
    EXPECT_NE(material->GetMaterialShader()->GetVariant(PassConstant), nullptr);
}

struct BucketCase
{
    uint32_t blendOp;
    uint32_t flags;
    float opacity;
    nGPUBucket expected;
};

// The framebuffer flag wins over both blend and opacity. Otherwise any blend mode, or an opacity
// below 1 such as 0.99, sends the primitive to the blended bucket. A NaN opacity is expected to
// stay opaque.
TEST_F(DrawListTest, BucketFollowsFramebufferFlagThenBlendAndOpacity)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const BucketCase cases[] = {
        {nBlendOpNone, 0, 1.0f, BucketOpaque},
        {nBlendOpNone, 0, 0.99f, BucketBlended},
        {nBlendOpNone, 0, nan, BucketOpaque},
        {nBlendOpAlpha, 0, 1.0f, BucketBlended},
        {nBlendOpAdd, 0, 1.0f, BucketBlended},
        {nBlendOpNone, nRenderFlagUseFramebuffer, 1.0f, BucketFramebuffer},
        {nBlendOpAlpha, nRenderFlagUseFramebuffer, 0.5f, BucketFramebuffer},
    };
    for (const BucketCase& c : cases)
    {
        nGPUMaterial* material = Material("bucket", c.blendOp, c.flags);
        nGPUGeometry* geometry = Geometry({material});
        TestItem item(0.0f, c.opacity);
        Classify({{&item, geometry}});
        // Every bucket is checked, so a primitive counted twice, or placed in a wrong bucket as
        // well as the right one, also fails.
        for (uint32_t bucket = 0; bucket < BucketCount; ++bucket)
            EXPECT_EQ(Bucket(bucket).GetCount(), bucket == c.expected ? 1u : 0u)
                << "blend " << c.blendOp << " flags " << c.flags << " opacity " << c.opacity << " bucket " << bucket;
        // Cleared per case so that the next case's counts start from zero.
        renderer.GetFrameSet().Clear();
    }
}

TEST_F(DrawListTest, ListsWithoutMaterialAreNotCollected)
{
    nGPUMaterial* material = Material("some");
    // A geometry with two display lists, both of the same material.
    nGPUGeometry* geometry = Geometry({material, material});
    // The second list loses its material, as a list whose slot failed to load.
    geometry->displayLists[1]->material = nullptr;
    TestItem item;
    Classify({{&item, geometry}});
    EXPECT_EQ(Bucket(BucketOpaque).GetCount(), 1u);
}

// Material b's list is seen first, at items[0], so its three items lead. Then come ga's items 1
// and 4. ga2's list has the same material a but is a different list, first seen after ga's, so
// items[3] comes last even though it was collected before items[4]. Material b is skinned, so it
// differs from a.
TEST_F(DrawListTest, SortGroupsByMaterialThenListInFirstSeenOrderAndKeepsItemOrder)
{
    nGPUMaterial* a = Material("a");
    nGPUMaterial* b = Material("b", nBlendOpNone, nRenderFlagSkinned);
    nGPUGeometry* ga = Geometry({a});
    nGPUGeometry* gb = Geometry({b});
    nGPUGeometry* ga2 = Geometry({a});
    TestItem items[6];
    Classify({{&items[0], gb}, {&items[1], ga}, {&items[2], gb}, {&items[3], ga2}, {&items[4], ga}, {&items[5], gb}});
    auto& bucket = Bucket(BucketOpaque);
    ASSERT_EQ(bucket.GetCount(), 6u);
    // b was seen first, then a's first list, then a's second list.
    const std::pair<nGPUDisplayList*, nIRenderItem*> expected[] = {
        {gb->GetDisplayList(0), &items[0]},  {gb->GetDisplayList(0), &items[2]}, {gb->GetDisplayList(0), &items[5]},
        {ga->GetDisplayList(0), &items[1]},  {ga->GetDisplayList(0), &items[4]}, {ga2->GetDisplayList(0), &items[3]},
    };
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(bucket[i]->displayList, expected[i].first) << i;
        EXPECT_EQ(bucket[i]->item, expected[i].second) << i;
    }
}

TEST_F(DrawListTest, SortOfManyPrimitivesMatchesAStableSortByKey)
{
    std::vector<nGPUMaterial*> mats = {Material("m0"), Material("m1", nBlendOpNone, nRenderFlagSkinned),
                                       Material("m2", nBlendOpNone, nRenderFlagUnlit)};
    std::vector<nGPUGeometry*> geometries;
    // Since 7 % 3 is 1, i * 7 % 3 equals i % 3. The nine geometries therefore cycle through the
    // three materials, three geometries each.
    for (int i = 0; i < 9; ++i)
        geometries.push_back(Geometry({mats[size_t(i * 7 % 3)]}));
    std::vector<TestItem> items(600);
    std::vector<std::pair<nIRenderItem*, nRenderGeometry*>> entries;
    uint32_t seed = 12345;
    for (TestItem& item : items)
    {
        // A fixed-seed linear congruential step makes the 600 picks reproducible. The high bits
        // (seed >> 16) are used because the low bits of such a generator repeat with short
        // periods.
        seed = seed * 1664525u + 1013904223u;
        entries.push_back({&item, geometries[(seed >> 16) % geometries.size()]});
    }
    Classify(entries);
    // The model: first-seen material index, then first-seen list index,
    // then collection order.
    std::vector<const nRenderMaterial*> seenMaterials;
    std::vector<const nGPUDisplayList*> seenLists;
    // Returns the position of `value` in `seen`, appending it first if absent. The results are
    // first-seen ranks: 0 for the first distinct value, 1 for the next, and so on.
    auto indexOf = [](auto& seen, auto* value) {
        auto found = std::find(seen.begin(), seen.end(), value);
        if (found == seen.end())
        {
            seen.push_back(value);
            return seen.size() - 1;
        }
        return size_t(found - seen.begin());
    };
    struct Row
    {
        size_t material, list, order;
        nIRenderItem* item;
    };
    std::vector<Row> model;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const nGPUDisplayList* list = static_cast<nGPUGeometry*>(entries[i].second)->GetDisplayList(0);
        const size_t material = indexOf(seenMaterials, list->GetMaterial());
        model.push_back({material, indexOf(seenLists, list), i, entries[i].first});
    }
    // The comparator looks only at material and list ranks. std::stable_sort keeps the collection
    // order among equal keys, which is the third rule of the model.
    std::stable_sort(model.begin(), model.end(), [](const Row& x, const Row& y) {
        return x.material != y.material ? x.material < y.material : x.list < y.list;
    });
    auto& bucket = Bucket(BucketOpaque);
    ASSERT_EQ(bucket.GetCount(), model.size());
    // ASSERT stops at the first mismatch instead of reporting hundreds of follow-on failures.
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(bucket[uint32_t(i)]->item, model[i].item) << i;
}

} // namespace

namespace {

// Field order matches the brace initialisers in the cases: program, display-list, material and
// item changes.
struct Counters
{
    uint32_t programs, lists, materials, items;
};

struct CacheCase
{
    const char* name;
    // Each step: geometry index (0 gA, 1 gA again as a second list of A,
    // 2 a list of A2 sharing A's program, 3 a skinned list), item index.
    std::vector<std::pair<int, int>> steps;
    Counters expected;
};

TEST_F(DrawListTest, BindingCacheCountsWhatChangesBetweenPrimitives)
{
    nGPUMaterial* a = Material("a");
    nGPUMaterial* a2 = Material("a2");
    nGPUMaterial* skinned = Material("s", nBlendOpNone, nRenderFlagSkinned);
    // Geometry 2 must change the material without changing the program. That only holds if a and
    // a2 share one shader.
    ASSERT_EQ(a->GetMaterialShader(), a2->GetMaterialShader());
    nGPUGeometry* geometries[4] = {Geometry({a}), Geometry({a}), Geometry({a2}), Geometry({skinned})};
    // Each change also counts everything below it. In "other program", the skinned program forces
    // a new list, material and item binding even with the same item, giving 2 of each. "back and
    // forth" changes the program on all three steps, so every counter reaches 3. "items
    // interleaved" only swaps items, so items reach 3 while the rest stay at 1.
    const CacheCase cases[] = {
        {"same everything", {{0, 0}, {0, 0}}, {1, 1, 1, 1}},
        {"other item", {{0, 0}, {0, 1}}, {1, 1, 1, 2}},
        {"other list", {{0, 0}, {1, 0}}, {1, 2, 1, 1}},
        {"other material, same program", {{0, 0}, {2, 0}}, {1, 2, 2, 1}},
        {"other program", {{0, 0}, {3, 0}}, {2, 2, 2, 2}},
        {"back and forth", {{0, 0}, {3, 0}, {0, 0}}, {3, 3, 3, 3}},
        {"items interleaved", {{0, 0}, {0, 1}, {0, 0}}, {1, 1, 1, 3}},
    };
    TestItem items[2] = {TestItem(0.0f), TestItem(1.0f)};
    for (const CacheCase& c : cases)
    {
        // Statistics and the bucket are reset per case, so counters and draws reflect only this
        // case's steps.
        renderer.ResetStatistics();
        auto& bucket = Bucket(BucketOpaque);
        bucket.Clear(false);
        for (const auto& step : c.steps)
            bucket.Push(Primitive(&items[step.second], geometries[step.first]->GetDisplayList(0)));
        DrawOpaque();
        EXPECT_EQ(Batch().programChanges, c.expected.programs) << c.name;
        EXPECT_EQ(Batch().displayListChanges, c.expected.lists) << c.name;
        EXPECT_EQ(Batch().materialChanges, c.expected.materials) << c.name;
        EXPECT_EQ(Batch().itemChanges, c.expected.items) << c.name;
        // listsDrawn counts every primitive drawn, even one that rebinds nothing. A single
        // DrawPrimitiveList call counts as one queue pass.
        EXPECT_EQ(renderer.GetStatistics().listsDrawn, uint32_t(c.steps.size())) << c.name;
        EXPECT_EQ(renderer.GetStatistics().queuePasses, 1u) << c.name;
        // Everything bound is released at the end of the list.
        EXPECT_EQ(renderer.GetBindingCache().program, nullptr) << c.name;
        EXPECT_EQ(renderer.GetBindingCache().displayList, nullptr) << c.name;
    }
}

// After the first draw, the second item only sets its own matrix and commits before drawing;
// program, buffers and material are not bound again. The list then ends by unbinding the index
// buffer, the vertex buffer and the program, in that order. In the trace, the bound value comes
// before the one it replaces.
TEST_F(DrawListTest, OtherItemSetsOnlyItsMatricesAgain)
{
    nGPUMaterial* a = Material("a");
    nGPUGeometry* geometry = Geometry({a});
    TestItem first(0.0f);
    TestItem second(3.0f);
    Classify({{&first, geometry}, {&second, geometry}});
    DrawOpaque();
    const std::string program = ProgramLabel(a);
    const std::string list = ListLabel(geometry);
    const Lines& calls = renderer.GetCalls();
    auto draw = std::find(calls.begin(), calls.end(), "Draw " + list + " 3");
    ASSERT_NE(draw, calls.end());
    const Lines between(draw + 1, calls.end());
    const Lines expected = {"Matrix4 u_mvp x1",
                            "Commit " + program,
                            "Draw " + list + " 3",
                            "BindIndexBuffer null",
                            "BindVertexBuffer null 0",
                            "BindShader null " + program};
    EXPECT_EQ(between, expected);
}

// NaN compares unequal to everything, itself included, so a cached NaN opacity never matches. The
// uniform is set on all three primitives, while itemChanges stays at 1.
TEST_F(DrawListTest, NaNOpacityIsSetAgainOnEveryPrimitive)
{
    nGPUMaterial* a = Material("a");
    nGPUGeometry* geometry = Geometry({a});
    TestItem item(0.0f, std::numeric_limits<float>::quiet_NaN());
    auto& bucket = Bucket(BucketOpaque);
    for (int i = 0; i < 3; ++i)
        bucket.Push(Primitive(&item, geometry->GetDisplayList(0)));
    DrawOpaque();
    EXPECT_EQ(renderer.Filter({"Uniform n_mat_param6"}).size(), 3u);
    EXPECT_EQ(Batch().itemChanges, 1u);
}

TEST_F(DrawListTest, SkinnedItemsUploadTheirPaletteOnItemChange)
{
    nGPUMaterial* skinned = Material("s", nBlendOpNone, nRenderFlagSkinned);
    nGPUGeometry* geometry = Geometry({skinned});
    nGPUDisplayList* list = geometry->GetDisplayList(0);
    // Palette entries 1 and 7: the second lies past the skin's four bones.
    list->bones.Resize(2);
    list->bones[0] = 1;
    list->bones[1] = 7;
    TestItem first(0.0f);
    TestItem second(1.0f);
    for (TestItem* item : {&first, &second})
        for (int b = 0; b < 4; ++b)
            item->bones.push_back(nMatrix4::FromPosition(nVector(float(b), 0.0f, 0.0f)));
    Classify({{&first, geometry}, {&first, geometry}, {&second, geometry}});
    DrawOpaque();
    EXPECT_EQ(renderer.Filter({"Matrix4 bone_mtx"}), (Lines{"Matrix4 bone_mtx x2", "Matrix4 bone_mtx x2"}));
    auto* program = static_cast<nRecordingGPUShader*>(skinned->GetMaterialShader()->GetVariant(PassConstant));
    const std::vector<float>& palette = program->values["bone_mtx"];
    ASSERT_EQ(palette.size(), 32u);
    EXPECT_EQ(palette[3], 1.0f);                 // bone 1's translation
    EXPECT_EQ(std::vector<float>(palette.begin() + 16, palette.end()),
              std::vector<float>(nMatrix4::IdentityMatrix.m, nMatrix4::IdentityMatrix.m + 16));
}

// A record carries the palette its item's skin gave when the record was
// made: a pose changed while the record waits in the frame's list does not
// reach it. Catches replay reading the item's skin.
TEST_F(DrawListTest, ARecordKeepsThePaletteOfItsMaking)
{
    nGPUMaterial* skinned = Material("s", nBlendOpNone, nRenderFlagSkinned);
    nGPUGeometry* geometry = Geometry({skinned});
    nGPUDisplayList* list = geometry->GetDisplayList(0);
    list->bones.Resize(2);
    list->bones[0] = 1;
    list->bones[1] = 0;
    TestItem item;
    item.bones = {nMatrix4::FromPosition(nVector(5, 0, 0)), nMatrix4::FromPosition(nVector(6, 0, 0))};
    Classify({{&item, geometry}});
    // While the frame list is open, drawing only records, so no palette is uploaded yet. The pose
    // is changed before CloseFrameList replays. Index 3 reads list entry 1 (bone 1, at 6) and
    // index 19 = 16 + 3 reads entry 0 (bone 0, at 5), both as they were at recording.
    renderer.OpenFrameList();
    DrawOpaque();
    EXPECT_TRUE(renderer.Filter({"Matrix4 bone_mtx"}).empty());
    item.bones = {nMatrix4::FromPosition(nVector(7, 0, 0)), nMatrix4::FromPosition(nVector(8, 0, 0))};
    renderer.CloseFrameList();
    EXPECT_EQ(renderer.Filter({"Matrix4 bone_mtx"}), (Lines{"Matrix4 bone_mtx x2"}));
    auto* program = static_cast<nRecordingGPUShader*>(skinned->GetMaterialShader()->GetVariant(PassConstant));
    const std::vector<float>& palette = program->values["bone_mtx"];
    ASSERT_EQ(palette.size(), 32u);
    EXPECT_EQ(palette[3], 6.0f);  // bone 1 as it was
    EXPECT_EQ(palette[19], 5.0f); // bone 0 as it was
}

TEST_F(DrawListTest, PaletteUploadStopsAtTheProgramsArraySize)
{
    nGPUMaterial* skinned = Material("s", nBlendOpNone, nRenderFlagSkinned);
    nGPUGeometry* geometry = Geometry({skinned});
    nGPUDisplayList* list = geometry->GetDisplayList(0);
    // The list names 60 palette entries, but the trace shows 48 matrices uploaded, the size of the
    // program's bone array.
    list->bones.Resize(60);
    for (uint32_t i = 0; i < 60; ++i)
        list->bones[i] = uint16_t(i);
    TestItem item;
    item.bones.assign(60, nMatrix4());
    Classify({{&item, geometry}});
    DrawOpaque();
    EXPECT_EQ(renderer.Filter({"Matrix4 bone_mtx"}), (Lines{"Matrix4 bone_mtx x48"}));
}

TEST_F(DrawListTest, EachListRebindsWhatTheLastOneBound)
{
    nGPUMaterial* a = Material("a");
    nGPUGeometry* geometry = Geometry({a});
    TestItem item;
    Classify({{&item, geometry}});
    DrawOpaque();
    DrawOpaque();
    const std::string program = ProgramLabel(a);
    // Each DrawOpaque binds the program and unbinds it at the list's end, so the second call
    // starts with nothing cached. The program and the item are both set again, giving 2 of each.
    // The counters accumulate across calls until ResetStatistics zeroes them.
    EXPECT_EQ(renderer.Filter({"BindShader"}), (Lines{"BindShader " + program + " null", "BindShader null " + program,
                                                      "BindShader " + program + " null", "BindShader null " + program}));
    EXPECT_EQ(Batch().programChanges, 2u);
    EXPECT_EQ(Batch().itemChanges, 2u);
    renderer.ResetStatistics();
    EXPECT_EQ(Batch().programChanges, 0u);
    EXPECT_EQ(Batch().materialChanges, 0u);
}

TEST_F(DrawListTest, MissingVariantDrawsNothing)
{
    nGPUMaterial* a = Material("a");
    nGPUGeometry* geometry = Geometry({a});
    TestItem item;
    Classify({{&item, geometry}});
    nGPURenderPass pass;
    // No program exists for variant 40, so nothing is bound or drawn and no list is counted.
    pass.variant = 40;
    renderer.DrawPrimitiveList(Bucket(BucketOpaque), pass);
    EXPECT_TRUE(renderer.Filter({"Draw ", "BindShader"}).empty());
    EXPECT_EQ(renderer.GetStatistics().listsDrawn, 0u);
}

} // namespace
