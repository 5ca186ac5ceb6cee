/*
 * Checks BuildTrilists, which turns an nGeometry into a list of nTrilist objects, each with its
 * own vertices, triangle indices, optional per-vertex normals and UV channels, and a bone palette
 * that its per-vertex skin slots index into. Each test builds a mesh with the BuildMesh or
 * BuildCube helpers, sometimes adds normals, colors or skin weights, calls BuildTrilists, then
 * checks counts and contents and runs ExpectWellFormed on the result. CapturedLog collects the log
 * lines that some tests check, such as the closing average and the bone safeguard warnings. The
 * cases cover vertex sharing, material grouping and order, the triangle and bone limits,
 * degenerate input and the remap limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "GeometryTestSupport.h"
#include "resources/nTrilist.h"

namespace {

// A list whose index count is not a multiple of three is truncated here; ExpectWellFormed reports
// that case separately.
uint32_t TriangleCount(const nAutoList<nTrilist*>& lists)
{
    uint32_t n = 0;
    for (const nTrilist* t : lists)
        n += t->indices.GetCount() / 3;
    return n;
}

// Every index addresses a vertex of its own list, and every attribute array
// that exists has one entry per vertex.
void ExpectWellFormed(const nAutoList<nTrilist*>& lists)
{
    for (const nTrilist* t : lists)
    {
        EXPECT_EQ(t->indices.GetCount() % 3, 0u);
        // These two checks hold the per-list limits that BuildTrilists must respect when it closes
        // one list and opens the next.
        EXPECT_LE(t->indices.GetCount() / 3, nTrilist::kMaxTriangles);
        EXPECT_LE(t->bones.GetCount(), nTrilist::kMaxBones);
        for (uint32_t i : t->indices)
            EXPECT_LT(i, t->vertices.GetCount());
        // A UV channel or the normals may be empty, but any that is filled must match the vertex
        // count one to one.
        for (uint32_t c = 0; c < nUVMapCount; ++c)
        {
            if (t->uvs[c].GetCount())
            {
                EXPECT_EQ(t->uvs[c].GetCount(), t->vertices.GetCount());
            }
        }
        if (t->normals.GetCount())
        {
            EXPECT_EQ(t->normals.GetCount(), t->vertices.GetCount());
        }
        // Each skin slot indexes the list's own bone palette. The max with 1 lets slot 0 pass when
        // the palette is empty, since a weight that did not fit is written with slot 0.
        for (const nTrilistSkin& s : t->skin)
            for (uint8_t slot : s.bones)
                EXPECT_LT(slot, std::max<uint32_t>(1, t->bones.GetCount()));
    }
}

// Without normals, the cube's corners are shared across faces, giving 8 vertices for 12 triangles
// in one list.
TEST(Trilist, CubeSharesCornersUnlessTheirNormalsDiffer)
{
    CapturedLog log;
    nGeometry g;
    BuildCube(g);
    nAutoList<nTrilist*> lists;
    ASSERT_TRUE(BuildTrilists(g, lists));
    ASSERT_EQ(lists.GetCount(), 1u);
    EXPECT_EQ(lists.GetHead()->value->vertices.GetCount(), 8u);
    EXPECT_EQ(TriangleCount(lists), 12u);
    ExpectWellFormed(lists);
    // One list of 12 triangles gives the 12.000 average; an unskinned mesh places no bones.
    EXPECT_TRUE(log.Has("Done, average: 12.000 tri/list, 0.000 bone/list."));

    // Once per-corner normals exist, corners whose normals differ can no longer be shared: 6 faces
    // × 4 corners gives the 24 vertices expected below.
    ASSERT_TRUE(g.ComputeVertexNormal(0.7853982f));
    nAutoList<nTrilist*> split;
    ASSERT_TRUE(BuildTrilists(g, split));
    ASSERT_EQ(split.GetCount(), 1u);
    const nTrilist& t = *split.GetHead()->value;
    EXPECT_EQ(t.vertices.GetCount(), 24u);
    ASSERT_EQ(t.normals.GetCount(), 24u);
    ExpectWellFormed(split);
    // Each triangle's corners carry its face normal.
    for (uint32_t i = 0; i < t.indices.GetCount(); i += 3)
    {
        const nVector& a = t.vertices[t.indices[i]];
        const nVector face =
            nVector::Cross(t.vertices[t.indices[i + 1]] - a, t.vertices[t.indices[i + 2]] - a).Normalize();
        ExpectNear(t.normals[t.indices[i]], face);
    }
}

// Polygons are a triangle, a triangle, a quad and a two-corner line, with materials {1, 1, 0, 0}
// over 2 slots. Slot 0 gets the quad as two triangles (6 indices) and drops the line; slot 1 gets
// both triangles. Slot 0's list comes first even though slot 1's polygons come first in the mesh.
TEST(Trilist, MaterialsComeInSlotOrder)
{
    CapturedLog log;
    nGeometry g;
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}, {0, 1, 2, 3}, {0, 1}},
              {1, 1, 0, 0}, 2);
    nAutoList<nTrilist*> lists;
    ASSERT_TRUE(BuildTrilists(g, lists));
    ASSERT_EQ(lists.GetCount(), 2u);
    EXPECT_EQ(lists.GetHead()->value->material, 0u);
    EXPECT_EQ(lists.GetHead()->value->indices.GetCount(), 6u);
    EXPECT_EQ(lists.GetTail()->value->material, 1u);
    EXPECT_EQ(lists.GetTail()->value->indices.GetCount(), 6u);
    ExpectWellFormed(lists);
}

// Many slots, with the polygons of each material scattered through the
// polygon order, unused slots between them and polygons naming no slot.
TEST(Trilist, ManyMaterialsEachGatherTheirOwnPolygons)
{
    CapturedLog log;
    nGeometry g;
    // With 300 slots, the slots where m % 3 == 1 are skipped, leaving 200 used. Each used slot
    // gets one unshared triangle per round, at x = slot, y = round, z = corner.
    constexpr uint32_t kSlots = 300, kRounds = 3;
    std::vector<nVector> positions;
    std::vector<std::vector<uint32_t>> polygons;
    std::vector<uint16_t> materials;
    for (uint32_t r = 0; r < kRounds; ++r)
        for (uint32_t k = 0; k < kSlots; ++k)
        {
            // Every third slot is left unused; slot numbers run downwards.
            const uint32_t m = kSlots - 1 - k;
            if (m % 3 == 1)
                continue;
            const uint32_t first = uint32_t(positions.size());
            for (uint32_t c = 0; c < 3; ++c)
                positions.push_back(nVector(float(m), float(r), float(c)));
            polygons.push_back({first, first + 1, first + 2});
            materials.push_back(uint16_t(m));
        }
    // This triangle names slot 305, past the 300 slots, and reuses vertices 0 and 1, which are
    // slot 299's first corners. Slot 299's list must still hold exactly 9 vertices, so this
    // polygon must add nothing to any list.
    positions.push_back(nVector(-1, 0, 0));
    polygons.push_back({0, 1, uint32_t(positions.size() - 1)});
    materials.push_back(uint16_t(kSlots + 5));
    BuildMesh(g, positions, polygons, materials, kSlots);
    nAutoList<nTrilist*> lists;
    ASSERT_TRUE(BuildTrilists(g, lists));
    ExpectWellFormed(lists);
    // 300 − 100 unused slots gives 200 lists, one per used slot.
    ASSERT_EQ(lists.GetCount(), kSlots - kSlots / 3);
    uint32_t expected = 0;
    for (const nTrilist* t : lists)
    {
        // This skips the unused slots, so the expected materials run 0, 2, 3, 5, 6, 8 and so on,
        // in ascending order.
        while (expected % 3 == 1)
            ++expected;
        EXPECT_EQ(t->material, expected);
        ASSERT_EQ(t->indices.GetCount(), 3 * kRounds);
        // 3 rounds × 3 corners gives 9 vertices, none merged because no two positions coincide.
        // For example, vertex 5 is round 5 / 3 = 1, corner 5 % 3 = 2.
        ASSERT_EQ(t->vertices.GetCount(), 3 * kRounds);
        // Its own triangles only, in polygon order.
        for (uint32_t v = 0; v < t->vertices.GetCount(); ++v)
            EXPECT_EQ(t->vertices[v], nVector(float(expected), float(v / 3), float(v % 3))) << expected;
        ++expected;
    }
}

// 20000 triangles that share no vertices must be split by triangle count alone.
TEST(Trilist, TwentyThousandTrianglesSplitAtTheLimit)
{
    CapturedLog log;
    nGeometry g;
    std::vector<nVector> positions;
    std::vector<std::vector<uint32_t>> polygons;
    for (uint32_t i = 0; i < 20000; ++i)
    {
        positions.push_back(nVector(float(i), 0, 0));
        positions.push_back(nVector(float(i), 1, 0));
        positions.push_back(nVector(float(i), 0, 1));
        polygons.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }
    BuildMesh(g, positions, polygons);
    nAutoList<nTrilist*> lists;
    ASSERT_TRUE(BuildTrilists(g, lists));
    ASSERT_EQ(lists.GetCount(), 2u);
    // The second list holds the remainder, 20000 − 16383 = 3617.
    EXPECT_EQ(lists.GetHead()->value->indices.GetCount() / 3, 16383u);
    EXPECT_EQ(lists.GetTail()->value->indices.GetCount() / 3, 3617u);
    // The second list's vertex 0 is the first corner of triangle 16383, at x = 16383. So the split
    // falls on a triangle boundary, and the new list numbers its vertices from 0.
    EXPECT_EQ(lists.GetTail()->value->vertices[0], nVector(16383, 0, 0));
    ExpectWellFormed(lists);
}

// Triangles whose vertices each name four bones; a triangle brings ten new
// bones (its third vertex repeats two). Positions are unique, x = vertex.
void BuildSkinnedStrip(nGeometry& g, uint32_t triangles)
{
    std::vector<nVector> positions;
    std::vector<std::vector<uint32_t>> polygons;
    for (uint32_t i = 0; i < 3 * triangles; ++i)
        positions.push_back(nVector(float(i), float(i % 3), 0));
    for (uint32_t t = 0; t < triangles; ++t)
        polygons.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    BuildMesh(g, positions, polygons);
    ASSERT_TRUE(g.SetBoneCount(10 * triangles));
    ASSERT_TRUE(g.skinWeights.Resize(3 * triangles));
    for (uint32_t t = 0; t < triangles; ++t)
    {
        const uint16_t b = uint16_t(10 * t);
        g.skinWeights[3 * t] =
            nSkinWeight{{0.25f, 0.25f, 0.25f, 0.25f}, {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)}};
        g.skinWeights[3 * t + 1] = nSkinWeight{{0.25f, 0.25f, 0.25f, 0.25f},
                                               {uint16_t(b + 4), uint16_t(b + 5), uint16_t(b + 6), uint16_t(b + 7)}};
        g.skinWeights[3 * t + 2] =
            nSkinWeight{{0.25f, 0.25f, 0.25f, 0.25f}, {uint16_t(b + 8), uint16_t(b + 9), b, uint16_t(b + 1)}};
    }
}

// 12 triangles at 10 new bones each need 120 bones, more than one palette can hold, so lists must
// close between polygons.
TEST(Trilist, ListsCloseBeforeAPolygonWhoseBonesDoNotFit)
{
    CapturedLog log;
    nGeometry g;
    BuildSkinnedStrip(g, 12);
    nAutoList<nTrilist*> lists;
    ASSERT_TRUE(BuildTrilists(g, lists));
    // A list that closes before an overflowing polygon never reaches the safeguard, so the log
    // must not mention it.
    EXPECT_FALSE(log.Has("safeguard")) << log.All();
    EXPECT_EQ(TriangleCount(lists), 12u);
    ExpectWellFormed(lists);
    // Four triangles (40 bones) fit a palette; the fifth would need 50.
    ASSERT_EQ(lists.GetCount(), 3u);
    for (const nTrilist* t : lists)
    {
        EXPECT_EQ(t->bones.GetCount(), 40u);
        // No weight was lost, and each slot names the vertex's own bone.
        for (uint32_t v = 0; v < t->vertices.GetCount(); ++v)
        {
            // Uses the x coordinate to recover the geometry vertex this list vertex came from.
            const nSkinWeight& source = g.skinWeights[uint32_t(t->vertices[v].x)];
            float sum = 0;
            for (int k = 0; k < 4; ++k)
            {
                sum += t->skin[v].weights[k];
                // Mapping the list slot back through the palette must give the source bone in the
                // same position k.
                EXPECT_EQ(t->bones[t->skin[v].bones[k]], source.bones[k]);
            }
            EXPECT_FLOAT_EQ(sum, 1.0f);
        }
    }
}

// A single 13-corner polygon cannot be split between lists, so its bones overflow within one list.
// Vertex v names bones 4v to 4v+3, 52 in all.
TEST(Trilist, APolygonAloneBeyondThePaletteKeepsTheSafeguard)
{
    CapturedLog log;
    nGeometry g;
    std::vector<nVector> positions;
    std::vector<uint32_t> corners;
    for (uint32_t i = 0; i < 13; ++i)
    {
        positions.push_back(nVector(std::cos(i * 0.48f), std::sin(i * 0.48f), 0));
        corners.push_back(i);
    }
    BuildMesh(g, positions, {corners});
    ASSERT_TRUE(g.SetBoneCount(52));
    ASSERT_TRUE(g.skinWeights.Resize(13));
    for (uint16_t v = 0; v < 13; ++v)
        g.skinWeights[v] =
            nSkinWeight{{0.25f, 0.25f, 0.25f, 0.25f},
                        {uint16_t(4 * v), uint16_t(4 * v + 1), uint16_t(4 * v + 2), uint16_t(4 * v + 3)}};
    nAutoList<nTrilist*> lists;
    ASSERT_TRUE(BuildTrilists(g, lists));
    ASSERT_EQ(lists.GetCount(), 1u);
    const nTrilist& t = *lists.GetHead()->value;
    // 48 bones means the first 12 vertices' 4 bones each fit. The 13th vertex's four bones each
    // log the safeguard, giving the count of 4 checked next.
    EXPECT_EQ(t.bones.GetCount(), 48u);
    EXPECT_EQ(log.Count("[!] Bone array safeguard exceeded!"), 4);
    // The last vertex's bones did not fit: weight 0 in slot 0.
    for (int k = 0; k < 4; ++k)
    {
        // A bone that did not fit keeps no weight and points at slot 0 rather than past the
        // palette.
        EXPECT_EQ(t.skin[12].weights[k], 0.0f);
        EXPECT_EQ(t.skin[12].bones[k], 0);
    }
    ExpectWellFormed(lists);
}

// One polygon whose corners name a hundred distinct bones, each several
// times: every bone is counted once, in first-seen order, and those past the
// palette's end log the safeguard once each and lose their weight.
TEST(Trilist, APolygonNamingManyBonesCountsEachOnce)
{
    // 400 corners cycle through 100 bones, so each bone is named up to 16 times (4 per vertex, 4
    // rounds). With weights 0.4 to 0.1, a lost slot shows up as a specific missing share.
    CapturedLog log;
    nGeometry g;
    constexpr uint32_t kCorners = 400, kBones = 100;
    std::vector<nVector> positions;
    std::vector<uint32_t> corners;
    for (uint32_t i = 0; i < kCorners; ++i)
    {
        positions.push_back(nVector(std::cos(i * 0.0157f), std::sin(i * 0.0157f), 0));
        corners.push_back(i);
    }
    BuildMesh(g, positions, {corners});
    ASSERT_TRUE(g.SetBoneCount(kBones));
    ASSERT_TRUE(g.skinWeights.Resize(kCorners));
    for (uint32_t i = 0; i < kCorners; ++i)
        g.skinWeights[i] = nSkinWeight{
            {0.4f, 0.3f, 0.2f, 0.1f},
            {uint16_t(i % kBones), uint16_t((i + 1) % kBones), uint16_t((i + 2) % kBones), uint16_t((i + 3) % kBones)}};
    nAutoList<nTrilist*> lists;
    ASSERT_TRUE(BuildTrilists(g, lists));
    ASSERT_EQ(lists.GetCount(), 1u);
    const nTrilist& t = *lists.GetHead()->value;
    // Each bone past the palette logs once, however many times it is named, so the count is kBones
    // − kMaxBones.
    EXPECT_EQ(log.Count("[!] Bone array safeguard exceeded!"), int(kBones - nTrilist::kMaxBones));
    ASSERT_EQ(t.bones.GetCount(), nTrilist::kMaxBones);
    // Vertex 0 brings bones 0 to 3, and each later vertex i brings only i + 3. First-seen order
    // therefore puts bone k in slot k.
    for (uint32_t k = 0; k < nTrilist::kMaxBones; ++k)
        EXPECT_EQ(t.bones[k], k);
    // Vertex 50 is the highest vertex the cases read.
    ASSERT_GE(t.vertices.GetCount(), 60u);
    // Vertex 10 names bones 10 to 13, all in the palette; vertex 46 names
    // 46 and 47 (kept) and 48 and 49 (lost); vertex 50 keeps nothing.
    const struct
    {
        uint32_t vertex;
        float weights[4];
    } cases[] = {{10, {0.4f, 0.3f, 0.2f, 0.1f}}, {46, {0.4f, 0.3f, 0.0f, 0.0f}}, {50, {0, 0, 0, 0}}};
    for (const auto& c : cases)
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(t.skin[c.vertex].weights[k], c.weights[k]) << c.vertex << " " << k;
            // Only kept weights are mapped back; lost ones point at slot 0 by the rule above.
            if (c.weights[k] > 0.0f)
            {
                EXPECT_EQ(t.bones[t.skin[c.vertex].bones[k]], c.vertex + k);
            }
        }
    ExpectWellFormed(lists);
}

// Each list starts its palette afresh: a bone already placed in an earlier
// list is placed again in the later one, at its own slot.
TEST(Trilist, EachListHasItsOwnPalette)
{
    // Two triangles with materials 0 and 1 land in separate lists.
    CapturedLog log;
    nGeometry g;
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, {{0, 1, 2}, {3, 4, 5}}, {0, 1}, 2);
    ASSERT_TRUE(g.SetBoneCount(12));
    ASSERT_TRUE(g.skinWeights.Resize(6));
    for (uint16_t v = 0; v < 6; ++v)
    {
        // Material 0 names bones 0 to 3; material 1 names 11 and 0, then 3 to 5.
        const uint16_t first = v < 3 ? v : (v == 3 ? 11 : uint16_t(v - 1));
        g.skinWeights[v] = nSkinWeight{{1.0f, 0.0f, 0.0f, 0.0f}, {first, uint16_t((first + 1) % 12), 0, 0}};
    }
    nAutoList<nTrilist*> lists;
    ASSERT_TRUE(BuildTrilists(g, lists));
    ASSERT_EQ(lists.GetCount(), 2u);
    const nTrilist& later = *lists.GetTail()->value;
    // The palette {11, 0, 3, 4, 5} shows two things. Bone 0 is placed again although the first
    // list already holds it, and bones carrying zero weight still take a slot.
    ASSERT_EQ(later.bones.GetCount(), 5u);
    const uint16_t palette[5] = {11, 0, 3, 4, 5};
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(later.bones[k], palette[k]) << k;
    for (uint32_t v = 0; v < 3; ++v)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(later.bones[later.skin[v].bones[k]], g.skinWeights[3 + v].bones[k]) << v << " " << k;
    ExpectWellFormed(lists);
}

TEST(Trilist, SmallPolygonsMakeNoListAndEmptyGeometryFails)
{
    CapturedLog log;
    nGeometry g;
    // Two-corner polygons yield no triangle, so the build succeeds with no list. The 0.000 average
    // shows that an empty result does not break the closing summary.
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}}, {{0, 1}, {1, 0}});
    nAutoList<nTrilist*> lists;
    ASSERT_TRUE(BuildTrilists(g, lists));
    EXPECT_EQ(lists.GetCount(), 0u);
    EXPECT_TRUE(log.Has("Done, average: 0.000 tri/list, 0.000 bone/list."));

    nGeometry empty;
    empty.name = "nothing";
    // Geometry with nothing set is refused, and the log names the geometry.
    EXPECT_FALSE(BuildTrilists(empty, lists));
    EXPECT_TRUE(log.Has("[!] Invalid geometry (nothing)."));
}

TEST(Trilist, PolygonsPastTheRemapLimitStayConsistent)
{
    CapturedLog log;
    nGeometry g;
    g.name = "disc";
    std::vector<nVector> positions;
    std::vector<uint32_t> corners;
    // A 200-corner polygon is more than the remapping can handle, which the log reports as 128 in
    // the geometry named disc.
    for (uint32_t i = 0; i < 200; ++i)
    {
        positions.push_back(nVector(std::cos(i * 0.0314f), std::sin(i * 0.0314f), 0));
        corners.push_back(i);
    }
    BuildMesh(g, positions, {corners});
    ASSERT_TRUE(g.colors.Resize(200));
    for (uint32_t i = 0; i < 200; ++i)
        g.colors[i] = nColor(float(i), 0, 0, 1);
    nAutoList<nTrilist*> lists;
    ASSERT_TRUE(BuildTrilists(g, lists));
    ASSERT_EQ(lists.GetCount(), 1u);
    // 126 is what a fan over 128 corners gives (128 − 2). The corners past that point produce no
    // triangle.
    EXPECT_EQ(TriangleCount(lists), 126u);
    // All 200 vertices are still emitted, so some vertices are referenced by no index, yet
    // ExpectWellFormed still holds.
    EXPECT_EQ(lists.GetHead()->value->vertices.GetCount(), 200u); // unshared vertices are still emitted
    ExpectWellFormed(lists);
    EXPECT_TRUE(log.Has("exceeded remapping capability (128) in geometry 'disc'."));
}

} // namespace
