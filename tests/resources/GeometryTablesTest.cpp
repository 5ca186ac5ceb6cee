#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "GeometryTestSupport.h"
#include "resources/nGeometry.h"

namespace {

// A closed fan of n triangles around vertex 0, which is corner hubCorner of
// each; the rim vertices are 1 to n.
void BuildFan(nGeometry& g, uint32_t n, uint32_t hubCorner)
{
    std::vector<nVector> positions{{0, 0, 0}};
    std::vector<std::vector<uint32_t>> polygons;
    for (uint32_t i = 0; i < n; ++i)
    {
        positions.push_back(nVector(float(i), 1, 0));
        std::vector<uint32_t> corners{1 + i, 1 + (i + 1) % n};
        corners.insert(corners.begin() + hubCorner, 0);
        polygons.push_back(corners);
    }
    BuildMesh(g, positions, polygons);
}

// The homogeneous vertex table of g with the given material key, built from
// the geometry's own offsets and vertex-to-polygon table.
nArray<uint8_t> HomogeneousTable(const nGeometry& g, int32_t key)
{
    nArray<uint32_t> offsets;
    nArray<nVertexPolygonList> table;
    nArray<uint8_t> homogeneous;
    g.ComputePolygonBindingOffsets(offsets);
    g.ComputeVertexPolygonTable(table);
    g.ComputeHomogeneousVertexTable(homogeneous, offsets, table, key);
    return homogeneous;
}

TEST(GeometryTables, BindingsOffsetsAndBoundsOfACube)
{
    CapturedLog log;
    nGeometry g;
    BuildCube(g);
    EXPECT_EQ(g.GetTotalBindingCount(), 24u);
    nArray<uint32_t> offsets;
    g.ComputePolygonBindingOffsets(offsets);
    ASSERT_EQ(offsets.GetCount(), 6u);
    for (uint32_t p = 0; p < 6; ++p)
    {
        EXPECT_EQ(offsets[p], 4 * p);
        EXPECT_EQ(g.polygons[p].bindings, g.bindings.GetData() + 4 * p);
    }
    nMinMax box = g.ComputeMinMax(nullptr);
    EXPECT_EQ(box.min, nVector(0, 0, 0, 1));
    EXPECT_EQ(box.max, nVector(1, 1, 1, 1));
    const nMatrix4 shift = nMatrix4::FromPosition(nVector(10, -2, 3));
    box = g.ComputeMinMax(&shift);
    EXPECT_EQ(box.min, nVector(10, -2, 3, 1));
    EXPECT_EQ(box.max, nVector(11, -1, 4, 1));
    nArray<nVector> none;
    nMinMax untouched(nVector(7, 7, 7), nVector(8, 8, 8));
    EXPECT_FALSE(ComputeVertexMinMax(nullptr, none, untouched));
    EXPECT_EQ(untouched.min, nVector(7, 7, 7));
}

TEST(GeometryTables, VertexPolygonAndNeighbourTablesOfAFan)
{
    CapturedLog log;
    nGeometry g;
    // A fan of four triangles around vertex 0.
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
              {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}});
    nArray<nVertexPolygonList> table;
    g.ComputeVertexPolygonTable(table);
    ASSERT_EQ(table.GetCount(), 5u);
    EXPECT_EQ(table[0].count, 4);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(table[0].polygons[i], i);
    EXPECT_EQ(table[1].count, 2);
    EXPECT_EQ(table[1].polygons[0], 0u);
    EXPECT_EQ(table[1].polygons[1], 3u);

    nArray<nArray<nVertexPair>> pairs;
    g.ComputeVertexToVertexTable(pairs, nullptr);
    ASSERT_EQ(pairs.GetCount(), 5u);
    // The hub meets corners 2 and 1 of each triangle: eight distinct pairs.
    ASSERT_EQ(pairs[0].GetCount(), 8u);
    EXPECT_EQ(pairs[0][0].polygon, 0u);
    EXPECT_EQ(pairs[0][0].corner, 2u);
    EXPECT_EQ(pairs[0][1].corner, 1u);
    EXPECT_EQ(pairs[1].GetCount(), 4u);
}

TEST(GeometryTables, NeighbourTableKeepsEveryPairOfAHugeFan)
{
    CapturedLog log;
    nGeometry g;
    BuildFan(g, 600, 0);
    nArray<nArray<nVertexPair>> pairs;
    g.ComputeVertexToVertexTable(pairs, nullptr);
    ASSERT_EQ(pairs.GetCount(), 601u);
    EXPECT_EQ(pairs[0].GetCount(), 1200u);
    EXPECT_EQ(pairs[0][1199].polygon, 599u);
    EXPECT_EQ(pairs[0][1199].corner, 1u);
    EXPECT_FALSE(log.Has("[!]"));
}

// One polygon of 65 535 corners: every vertex meets its two neighbouring
// corners, found wherever in the polygon the vertex first appears.
TEST(GeometryTables, NeighbourPairsOfAHugePolygon)
{
    for (bool hub : {false, true})
    {
        SCOPED_TRACE(hub ? "vertex 2 at every third corner" : "a vertex per corner");
        CapturedLog log;
        nGeometry g;
        BuildHugePolygon(g, hub);
        const uint32_t n = g.polygons[0].count;
        ASSERT_EQ(n, 65535u);
        nArray<nArray<nVertexPair>> pairs;
        g.ComputeVertexToVertexTable(pairs, nullptr);
        ASSERT_EQ(pairs.GetCount(), n);
        uint32_t wrong = 0, firstWrong = 0;
        for (uint32_t v = 0; v < n; ++v)
        {
            const bool used = !hub || v == 2 || v % 3 != 2;
            const uint32_t c = v; // the vertex's first corner, the hub's too
            const nArray<nVertexPair>& p = pairs[v];
            const bool ok = used ? p.GetCount() == 2 && p[0].polygon == 0 && p[1].polygon == 0 &&
                                       p[0].corner == (c + n - 1) % n && p[1].corner == (c + 1) % n
                                 : p.GetCount() == 0;
            if (!ok && !wrong++)
                firstWrong = v;
        }
        EXPECT_EQ(wrong, 0u) << "first at vertex " << firstWrong;

        // Uses within one polygon never split a vertex, whatever they carry.
        ASSERT_TRUE(g.uvs[0].Resize(n));
        for (uint32_t b = 0; b < n; ++b)
            g.uvs[0][b] = tVector2<float>(float(b), 0.0f);
        nArray<uint32_t> offsets;
        nArray<nVertexPolygonList> table;
        nArray<uint8_t> homogeneous;
        g.ComputePolygonBindingOffsets(offsets);
        g.ComputeVertexPolygonTable(table);
        ASSERT_EQ(table[2].polygons.GetCount(), hub ? 21845u : 1u);
        g.ComputeHomogeneousVertexTable(homogeneous, offsets, table, -1);
        ASSERT_EQ(homogeneous.GetCount(), n);
        uint32_t split = 0;
        for (uint8_t h : homogeneous)
            split += h != 1;
        EXPECT_EQ(split, 0u);
    }
}

// A table handed in by the caller whose entries do not follow the
// geometry's own order still finds each polygon's first corner, whether the
// polygons are all small or one of them is large.
TEST(GeometryTables, NeighbourPairsFromAReorderedTable)
{
    for (bool large : {false, true})
    {
        SCOPED_TRACE(large ? "with a polygon of 40 corners" : "small polygons");
        CapturedLog log;
        nGeometry g;
        std::vector<std::vector<uint32_t>> polygons{{1, 2, 0}, {3, 0, 1}, {7, 1, 2}};
        if (large)
            polygons.push_back(std::vector<uint32_t>(40, 3));
        BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, polygons);
        nArray<nVertexPolygonList> table;
        g.ComputeVertexPolygonTable(table);
        ASSERT_EQ(table.GetCount(), 4u);
        // Vertex 0 listed as polygons 1, 0, then a polygon that does not name
        // it and one that does not exist.
        ASSERT_TRUE(table[0].polygons.Resize(4));
        const uint32_t listed[4] = {1, 0, 2, 9};
        for (uint32_t i = 0; i < 4; ++i)
            table[0].polygons[i] = listed[i];
        nArray<nArray<nVertexPair>> pairs;
        g.ComputeVertexToVertexTable(pairs, &table);
        ASSERT_EQ(pairs.GetCount(), 4u);
        ASSERT_EQ(pairs[0].GetCount(), 4u);
        const uint32_t expected[4][2] = {{1, 0}, {1, 2}, {0, 1}, {0, 0}};
        for (uint32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(pairs[0][i].polygon, expected[i][0]) << i;
            EXPECT_EQ(pairs[0][i].corner, expected[i][1]) << i;
        }
    }
}

struct HomogeneityCase
{
    const char* what;
    uint16_t secondMaterial;
    float secondU;
    int32_t key;
    uint8_t shared; // expected entry of the shared vertices
};

TEST(GeometryTables, HomogeneityOfTwoTrianglesSharingAnEdge)
{
    const HomogeneityCase cases[] = {
        {"same material, same UVs", 0, 0.0f, -1, 1},
        {"same material, other UVs, all compared", 0, 0.5f, -1, 0},
        {"same material, other UVs, key names it", 0, 0.5f, 0, 0},
        {"same material, other UVs, key names another", 0, 0.5f, 1, 1},
        {"other materials, any key", 1, 0.0f, 1, 0},
        {"other materials, all compared", 1, 0.0f, -1, 0},
    };
    for (const HomogeneityCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CapturedLog log;
        nGeometry g;
        BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, {0, c.secondMaterial}, 2);
        ASSERT_TRUE(g.uvs[0].Resize(6));
        for (uint32_t b = 3; b < 6; ++b)
            g.uvs[0][b] = tVector2<float>(c.secondU, 0.0f);
        const nArray<uint8_t> homogeneous = HomogeneousTable(g, c.key);
        ASSERT_EQ(homogeneous.GetCount(), 4u);
        EXPECT_EQ(homogeneous[0], c.shared);
        EXPECT_EQ(homogeneous[2], c.shared);
        EXPECT_EQ(homogeneous[1], 1);
        EXPECT_EQ(homogeneous[3], 1);
    }
}

struct FanUVCase
{
    const char* what;
    float u[3]; // UV u of the hub in the first three triangles (the rest use 0)
    uint8_t hub;
    float v[3] = {0.0f, 0.0f, 0.0f}; // and its UV v
};

// Every pair of uses is compared, not just each against the first: uses
// close to the first but far from each other still split the vertex.
TEST(GeometryTables, HomogeneityOfAFanHubComparesEveryPair)
{
    const FanUVCase cases[] = {
        {"all identical", {0.0f, 0.0f, 0.0f}, 1},
        {"one far off", {0.0f, 0.0f, 0.5f}, 0},
        {"all within the tolerance of each other", {0.0f, 0.002f, 0.001f}, 1},
        {"each near the first, two apart", {0.0f, 0.003f, -0.003f}, 0},
        {"NaN beside a far pair", {NAN, 0.5f, -0.5f}, 0},
        {"NaN beside identical uses", {NAN, 0.0f, 0.0f}, 1},
        {"infinite beside finite", {INFINITY, 0.0f, 0.0f}, 0},
        {"one just beyond the tolerance", {0.0f, 0.0032f, 0.0f}, 0},
        {"one just within the tolerance", {0.0f, 0.0031f, 0.0f}, 1},
        {"beyond only along the diagonal", {0.0f, 0.0025f, 0.0f}, 0, {0.0f, 0.0025f, 0.0f}},
        {"within along the diagonal", {0.0f, 0.002f, 0.0f}, 1, {0.0f, 0.002f, 0.0f}},
    };
    for (const FanUVCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CapturedLog log;
        nGeometry g;
        BuildFan(g, 8, 1);
        ASSERT_TRUE(g.uvs[0].Resize(24));
        for (uint32_t i = 0; i < 3; ++i)
            g.uvs[0][3 * i + 1] = tVector2<float>(c.u[i], c.v[i]);
        const nArray<uint8_t> homogeneous = HomogeneousTable(g, -1);
        ASSERT_EQ(homogeneous.GetCount(), 9u);
        EXPECT_EQ(homogeneous[0], c.hub);
    }
}

// Offsets handed in that point past the bindings are passed over rather
// than read: the far use is left out of the comparison.
TEST(GeometryTables, HomogeneityPassesOverOffsetsBeyondTheBindings)
{
    CapturedLog log;
    nGeometry g;
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(g.uvs[0].Resize(6));
    g.uvs[0][3] = tVector2<float>(0.5f, 0.0f); // vertex 0 in the second triangle
    nArray<uint32_t> offsets;
    nArray<nVertexPolygonList> table;
    nArray<uint8_t> homogeneous;
    g.ComputePolygonBindingOffsets(offsets);
    g.ComputeVertexPolygonTable(table);
    g.ComputeHomogeneousVertexTable(homogeneous, offsets, table, -1);
    ASSERT_EQ(homogeneous.GetCount(), 4u);
    EXPECT_EQ(homogeneous[0], 0);
    offsets[1] = 0xFFFFFF00u;
    g.ComputeHomogeneousVertexTable(homogeneous, offsets, table, -1);
    ASSERT_EQ(homogeneous.GetCount(), 4u);
    EXPECT_EQ(homogeneous[0], 1);
}

// Hub UVs round a circle just narrower than the tolerance: no pair is apart,
// but the bounds cannot tell, so every pair is compared; past a thousand uses
// the hub is kept apart instead, with a warning.
TEST(GeometryTables, HomogeneityOfACrowdedHubWithCloseUVs)
{
    const struct
    {
        uint32_t triangles;
        uint8_t hub;
    } cases[] = {{1000, 1}, {1100, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.triangles);
        CapturedLog log;
        nGeometry g;
        g.name = "crowd";
        BuildFan(g, c.triangles, 0);
        ASSERT_TRUE(g.uvs[0].Resize(3 * c.triangles));
        for (uint32_t i = 0; i < c.triangles; ++i)
        {
            const float a = 6.2831853f * float(i) / float(c.triangles);
            g.uvs[0][3 * i] = tVector2<float>(0.5f + 0.00145f * std::cos(a), 0.5f + 0.00145f * std::sin(a));
        }
        const nArray<uint8_t> homogeneous = HomogeneousTable(g, -1);
        ASSERT_EQ(homogeneous.GetCount(), c.triangles + 1);
        EXPECT_EQ(homogeneous[0], c.hub);
        EXPECT_EQ(log.Count("[*] 1 vertice of geometry 'crowd' have too many close but differing uses to compare; "
                            "their uses are kept apart."),
                  c.hub ? 0 : 1);
    }
}

TEST(GeometryTables, NeighbourPairsOfAVertexRepeatedInAPolygonAreListedOnce)
{
    CapturedLog log;
    nGeometry g;
    // Vertex 0 is corners 0 and 2 of the quad, and corner 0 of the triangle.
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 0, 2}, {0, 3, 1}});
    nArray<nArray<nVertexPair>> pairs;
    g.ComputeVertexToVertexTable(pairs, nullptr);
    ASSERT_EQ(pairs.GetCount(), 4u);
    // Both uses in the quad resolve to its first corner: neighbours 3 and 1
    // once, then the triangle's 2 and 1.
    ASSERT_EQ(pairs[0].GetCount(), 4u);
    const uint32_t expected[4][2] = {{0, 3}, {0, 1}, {1, 2}, {1, 1}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(pairs[0][i].polygon, expected[i][0]) << i;
        EXPECT_EQ(pairs[0][i].corner, expected[i][1]) << i;
    }
}

TEST(GeometryTables, BoneBoundsCoverTheWeightedVertices)
{
    CapturedLog log;
    nGeometry g;
    BuildMesh(g, {{0, 0, 0}, {2, 1, 0}, {-1, 3, 5}}, {{0, 1, 2}});
    nArray<nMinMax> boxes;
    EXPECT_FALSE(g.ComputeBoneMinMax(boxes));
    ASSERT_TRUE(g.SetBoneCount(3));
    ASSERT_TRUE(g.skinWeights.Resize(3));
    g.skinWeights[0] = nSkinWeight{{1, 0, 0, 0}, {0, 1, 0, 0}};
    g.skinWeights[1] = nSkinWeight{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};
    g.skinWeights[2] = nSkinWeight{{1, 0, 0, 0}, {1, 0, 0, 0}};
    ASSERT_TRUE(g.ComputeBoneMinMax(boxes));
    ASSERT_EQ(boxes.GetCount(), 3u);
    EXPECT_EQ(boxes[0].min, nVector(0, 0, 0));
    EXPECT_EQ(boxes[0].max, nVector(2, 1, 0));
    EXPECT_EQ(boxes[1].min, nVector(-1, 1, 0));
    EXPECT_EQ(boxes[1].max, nVector(2, 3, 5));
    EXPECT_EQ(boxes[2], nMinMax()); // weighed by no vertex
}

TEST(GeometryTables, MergeMaterialsRemapsPolygons)
{
    CapturedLog log;
    nGeometry g;
    g.name = "merge";
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, {0, 1, 2}, 3);
    g.materialSlots[0].path = "a.nmm";
    g.materialSlots[1].path = "b.nmm";
    g.materialSlots[2].path = "a.nmm";
    g.materialSlots[2].useCache = false;
    EXPECT_EQ(g.MergeMaterials(), 1u);
    ASSERT_EQ(g.materialSlots.GetCount(), 2u);
    EXPECT_TRUE(g.materialSlots[0].path == "a.nmm");
    EXPECT_TRUE(g.materialSlots[0].useCache);
    EXPECT_TRUE(g.materialSlots[1].path == "b.nmm");
    EXPECT_EQ(g.polygons[0].material, 0);
    EXPECT_EQ(g.polygons[1].material, 1);
    EXPECT_EQ(g.polygons[2].material, 0);
    EXPECT_TRUE(log.Has("[H] Merging materials in geometry 'merge'..."));
    EXPECT_TRUE(log.Has("Done, merged 1 material slot(s)."));
}

// Thousands of slots over a few paths (empty ones among them): each slot
// joins the first slot with its path, in first-seen order.
TEST(GeometryTables, MergeMaterialsOfManySlots)
{
    CapturedLog log;
    nGeometry g;
    constexpr uint32_t kSlots = 3000;
    const auto PathOf = [](uint32_t k) {
        return k % 6 == 5 ? std::string() : "m" + std::to_string(k % 4) + ".nmm";
    };
    const std::vector<std::string> kept{"m0.nmm", "m1.nmm", "m2.nmm", "m3.nmm", ""};
    std::vector<std::vector<uint32_t>> polygons(kSlots, std::vector<uint32_t>{0, 1, 2});
    std::vector<uint16_t> materials(kSlots);
    for (uint32_t k = 0; k < kSlots; ++k)
        materials[k] = uint16_t(k);
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, polygons, materials, kSlots);
    for (uint32_t k = 0; k < kSlots; ++k)
        g.materialSlots[k].path = PathOf(k).c_str();
    EXPECT_EQ(g.MergeMaterials(), kSlots - 5);
    ASSERT_EQ(g.materialSlots.GetCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(std::string(g.materialSlots[i].path.GetText() ? g.materialSlots[i].path.GetText() : ""), kept[i]);
    uint32_t wrong = 0;
    for (uint32_t k = 0; k < kSlots; ++k)
        wrong += g.polygons[k].material != std::find(kept.begin(), kept.end(), PathOf(k)) - kept.begin();
    EXPECT_EQ(wrong, 0u);
}

} // namespace
