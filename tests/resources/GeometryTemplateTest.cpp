/*
 * Tests how nGeometryTemplate builds an nGeometry from polygons pushed corner by corner. Each
 * polygon is opened with BeginPolygon, given positions and optional attributes, and closed by
 * EndPolygon with a material index; Instantiate then builds a named geometry and leaves the
 * template as it was. The cases check that close positions weld, that the first polygon decides
 * which attribute channels exist, that later polygons with wrong counts get defaults and a
 * warning, and that misuse is logged. Each case captures the log so its messages can be checked.
 */
#include <gtest/gtest.h>

#include <memory>

#include "GeometryTestSupport.h"
#include "resources/nGeometryTemplate.h"

namespace {

// Pushes one triangle with positions only and closes it with the given material index, 0 unless
// stated.
void Triangle(nGeometryTemplate& t, const nVector& a, const nVector& b, const nVector& c, int32_t material = 0)
{
    t.BeginPolygon();
    t.PushVertex(a);
    t.PushVertex(b);
    t.PushVertex(c);
    t.EndPolygon(material);
}

// One welding case: the template's merge threshold, how far the second copy of the (0, 2, 0)
// corner is moved, and the vertex count expected after instantiation.
struct WeldCase
{
    const char* what;
    float threshold;
    float gap; // distance between the two copies of the shared corner
    uint32_t vertices;
};

TEST(GeometryTemplate, WeldsPositionsWithinTheThreshold)
{
    // Six corners over five distinct positions, with (1, 0, 0) given twice exactly: welding that
    // pair gives 5 vertices, and welding the (0, 2, 0) pair as well gives 4. At the same threshold
    // a gap of 0.005 still welds while 0.02 does not.
    const WeldCase cases[] = {
        {"exact copies, default threshold", 0.0001f, 0.0f, 4},
        {"exact copies, threshold 0", 0.0f, 0.0f, 4},
        {"0.005 apart weld", 0.0001f, 0.005f, 4},
        {"0.02 apart stay", 0.0001f, 0.02f, 5},
    };
    for (const WeldCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CapturedLog log;
        nGeometryTemplate t;
        t.SetVertexMergeThreshold(c.threshold);
        t.PushMaterial("a.nmm");
        Triangle(t, {0, 0, 0}, {1, 0, 0}, {0, 2, 0});
        Triangle(t, {1, 0, 0}, {3, 0, 0}, {0, 2 + c.gap, 0});
        std::unique_ptr<nGeometry> g(t.Instantiate("welded"));
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->name == "welded");
        EXPECT_EQ(g->GetVertexCount(), c.vertices);
        ASSERT_EQ(g->GetTotalBindingCount(), 6u);
        // Every corner keeps its own position through its binding.
        const nVector expected[6] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 0, 0}, {3, 0, 0}, {0, 2 + c.gap, 0}};
        // The 0.03 tolerance lets a welded corner land on either copy, or between them.
        for (uint32_t b = 0; b < 6; ++b)
            ExpectNear(g->vertices[g->bindings[b]], expected[b], 0.03f);
        // Corners 1 and 3 both name (1, 0, 0), so each case must share one vertex there.
        EXPECT_EQ(g->bindings[1], g->bindings[3]);
        ASSERT_EQ(g->materialSlots.GetCount(), 1u);
        EXPECT_TRUE(g->materialSlots[0].path == "a.nmm");
    }
}

TEST(GeometryTemplate, EqualPositionsWeldOnlyAsSortedNeighbours)
{
    CapturedLog log;
    nGeometryTemplate t;
    t.PushMaterial("a.nmm");
    // (2, 0, 0) and (0, 2, 0) lie at the same distance from the origin;
    // (0, 2, 0) appears twice with (2, 0, 0) pushed between them.
    Triangle(t, {0, 0, 0}, {0, 2, 0}, {2, 0, 0});
    Triangle(t, {0, 0, 0}, {0, 2, 0}, {5, 0, 0});
    std::unique_ptr<nGeometry> g(t.Instantiate("sorted"));
    ASSERT_TRUE(g);
    // Whatever the order of equal keys, each corner's position is kept.
    const nVector expected[6] = {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}, {0, 0, 0}, {0, 2, 0}, {5, 0, 0}};
    for (uint32_t b = 0; b < 6; ++b)
        EXPECT_EQ(g->vertices[g->bindings[b]], expected[b]) << b;
    // Four distinct positions; 5 is accepted as well, because the two (0, 2, 0) copies weld only
    // when the sort leaves them next to each other, and (2, 0, 0) may fall between them.
    EXPECT_GE(g->GetVertexCount(), 4u);
    EXPECT_LE(g->GetVertexCount(), 5u);
}

TEST(GeometryTemplate, FirstPolygonDecidesTheAttributes)
{
    CapturedLog log;
    nGeometryTemplate t;
    t.PushMaterial("a.nmm");
    t.BeginPolygon();
    t.PushVertex({0, 0, 0});
    t.PushVertex({1, 0, 0});
    t.PushVertex({0, 1, 0});
    t.PushUV(1, {0.5f, 0.25f});
    t.PushUV(1, {1, 0});
    t.PushUV(1, {0, 1});
    t.PushColor(nColor(1, 0, 0, 1));
    t.PushColor(nColor(0, 1, 0, 1));
    t.PushColor(nColor(0, 0, 1, 1));
    // The first polygon brings UV channel 1 and colours but no normals, so these become the
    // geometry's channels.
    t.EndPolygon(0);
    t.BeginPolygon();
    t.PushVertex({1, 0, 0});
    t.PushVertex({2, 0, 0});
    t.PushVertex({1, 1, 0});
    t.PushNormal({0, 0, 1});
    t.PushNormal({0, 0, 1});
    t.PushNormal({0, 0, 1});
    t.PushColor(nColor(0.5f, 0.5f, 0.5f, 1)); // one colour for three corners
    t.EndPolygon(0);
    std::unique_ptr<nGeometry> g(t.Instantiate("attrs"));
    ASSERT_TRUE(g);
    // Normals pushed only in the second polygon are dropped, since the first had none.
    EXPECT_EQ(g->vertexNormals.GetCount(), 0u);
    EXPECT_EQ(g->uvs[0].GetCount(), 0u);
    ASSERT_EQ(g->uvs[1].GetCount(), 6u);
    EXPECT_EQ(g->uvs[1][0], tVector2<float>(0.5f, 0.25f));
    // The second polygon pushed no UVs in channel 1, so its corners get (0, 0) and a warning.
    EXPECT_EQ(g->uvs[1][4], tVector2<float>(0, 0));
    EXPECT_TRUE(log.Has("[*] Incoherent UV count in UV channel 1 in polygon 1."));
    ASSERT_EQ(g->colors.GetCount(), 6u);
    EXPECT_EQ(g->colors[2], nColor(0, 0, 1, 1));
    EXPECT_TRUE(log.Has("[*] Incoherent color count in polygon 1."));
    // One colour for three corners is a mismatch: the second polygon's colours all fall back to
    // opaque white.
    for (uint32_t b = 3; b < 6; ++b)
        EXPECT_EQ(g->colors[b], nColor(1, 1, 1, 1));
}

TEST(GeometryTemplate, MismatchedNormalsBecomeZero)
{
    CapturedLog log;
    nGeometryTemplate t;
    t.PushMaterial("a.nmm");
    t.BeginPolygon();
    for (float x : {0.0f, 1.0f, 0.0f})
    {
        t.PushVertex({x, x == 0.0f && t.GetPolygonCount() == 0 ? 0.0f : 1.0f, 0});
        t.PushNormal({0, 0, 1});
    }
    t.EndPolygon(0);
    t.BeginPolygon();
    t.PushVertex({5, 0, 0});
    t.PushVertex({6, 0, 0});
    t.PushVertex({5, 1, 0});
    // A single normal for three corners, where the first polygon gave one per corner.
    t.PushNormal({1, 0, 0});
    t.EndPolygon(0);
    std::unique_ptr<nGeometry> g(t.Instantiate("n"));
    ASSERT_TRUE(g);
    ASSERT_EQ(g->vertexNormals.GetCount(), 6u);
    EXPECT_EQ(g->vertexNormals[0], nVector(0, 0, 1));
    // All three normals of the mismatched polygon become zero, with w kept at 1.
    for (uint32_t b = 3; b < 6; ++b)
        EXPECT_EQ(g->vertexNormals[b], nVector(0, 0, 0, 1));
    EXPECT_TRUE(log.Has("[*] Incoherent normal count in polygon 1."));
}

TEST(GeometryTemplate, MaterialsAndMisuse)
{
    CapturedLog log;
    nGeometryTemplate t;
    // With no material pushed, instantiation fails before anything else is checked.
    EXPECT_EQ(t.Instantiate("none"), nullptr);
    EXPECT_TRUE(log.Has("[!] Cannot instantiate a geometry with no material array."));
    // Pushing or ending outside a polygon is only logged; the template carries on.
    t.PushVertex({0, 0, 0});
    EXPECT_TRUE(log.Has("[!] You must begin a polygon before pushing attributes."));
    t.EndPolygon(0);
    EXPECT_TRUE(log.Has("[!] You must begin a polygon before ending it."));
    t.PushMaterial("a.nmm");
    t.PushMaterial("b.nmm");
    t.PushMaterial("c.nmm");
    // Materials alone are not enough: with no polygon, Instantiate still returns null.
    EXPECT_EQ(t.Instantiate("empty"), nullptr); // no polygon: nothing to weld against
    // A polygon begun twice loses its first pushes.
    t.BeginPolygon();
    t.PushVertex({9, 9, 9});
    // The second BeginPolygon discards (9, 9, 9), which the vertex count of 3 confirms.
    t.BeginPolygon();
    t.PushVertex({0, 0, 0});
    t.PushVertex({1, 0, 0});
    t.PushVertex({0, 2, 0});
    // With channel 3 refused, the polygon can still be closed and kept.
    t.PushUV(3, {1, 1});
    EXPECT_TRUE(log.Has("[!] UV channel 3 does not exist"));
    // Index 3 is past the three slots, so this polygon is stored with material 0 and a warning.
    t.EndPolygon(3);
    Triangle(t, {0, 0, 0}, {1, 0, 0}, {0, 2, 0}, 2);
    std::unique_ptr<nGeometry> g(t.Instantiate("mats"));
    ASSERT_TRUE(g);
    ASSERT_EQ(g->GetPolygonCount(), 2u);
    EXPECT_EQ(g->GetVertexCount(), 3u);
    EXPECT_EQ(g->polygons[0].material, 0);
    EXPECT_EQ(g->polygons[1].material, 2);
    EXPECT_TRUE(log.Has("[*] Polygon 0 is referencing a material outside of the material table."));
    EXPECT_EQ(g->materialSlots.GetCount(), 3u);
    EXPECT_EQ(t.GetPolygonCount(), 2u); // instantiation leaves the template alone
    // Clear drops the polygons but keeps the pushed materials.
    t.Clear();
    EXPECT_EQ(t.GetPolygonCount(), 0u);
    EXPECT_EQ(t.GetMaterialCount(), 3u);
}

} // namespace
