/*
 * Checks the shapes generated from "@sys/gen/" paths. Each known path yields fixed vertex, polygon
 * and binding counts, one vertex normal per binding, one default material slot and no UV channels,
 * with polygon normals pointing outwards. Further tests check that cube and plane corners carry
 * their face normal and that sphere polygons grouped in the vertex-polygon table have close
 * normals. The last test checks that unrecognised paths return false without touching the geometry
 * passed in.
 */
#include <gtest/gtest.h>

#include "GeometryTestSupport.h"
#include "resources/ProceduralGeometry.h"

namespace {

struct ShapeCase
{
    const char* path;
    // bindings is the sum of the polygon sizes. The sphere's 32 triangles and 96 quads give 32 * 3
    // + 96 * 4 = 480.
    uint32_t vertices, polygons, bindings, triangles, quads;
};

TEST(ProceduralGeometry, ShapesHaveTheirCountsAndOutwardNormals)
{
    const ShapeCase cases[] = {
        {"@sys/gen/plane", 4, 1, 4, 0, 1},
        {"@sys/gen/cube", 8, 6, 24, 0, 6},
        {"@sys/gen/sphere", 114, 128, 480, 32, 96},
        {"@sys/gen/cube_big", 8, 6, 24, 0, 6}, // a longer path names the same shape
    };
    for (const ShapeCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        CapturedLog log;
        nGeometry g;
        g.name = c.path;
        ASSERT_TRUE(IsGeneratedGeometryPath(c.path));
        ASSERT_TRUE(GenerateSystemGeometry(g, c.path));
        EXPECT_EQ(g.GetVertexCount(), c.vertices);
        EXPECT_EQ(g.GetPolygonCount(), c.polygons);
        EXPECT_EQ(g.GetTotalBindingCount(), c.bindings);
        // There is one normal per binding, not per vertex, so a corner shared by several polygons
        // can carry a different normal in each.
        EXPECT_EQ(g.vertexNormals.GetCount(), c.bindings);
        uint32_t triangles = 0, quads = 0;
        for (const nPolygon& p : g.polygons)
        {
            triangles += p.count == 3;
            quads += p.count == 4;
        }
        EXPECT_EQ(triangles, c.triangles);
        EXPECT_EQ(quads, c.quads);
        ASSERT_EQ(g.materialSlots.GetCount(), 1u);
        EXPECT_TRUE(g.materialSlots[0].path == "@core/builtin/material/default.nmm");
        EXPECT_TRUE(g.materialSlots[0].useCache);
        EXPECT_EQ(g.GetUVChannelCount(), 0u);
        // Outward: the polygon normal points away from the centre (the
        // plane's centre lies on it, so "up" is its outside).
        for (uint32_t i = 0; i < g.GetPolygonCount(); ++i)
        {
            const nPolygon& p = g.polygons[i];
            nVector centre(0, 0, 0);
            for (uint32_t j = 0; j < p.count; ++j)
                centre += g.vertices[p.bindings[j]];
            centre = centre * (1.0f / p.count);
            const nVector out = c.polygons == 1 ? nVector(0, 1, 0) : centre;
            EXPECT_GT(nVector::Dot(g.polygonNormals[i], out), 0.0f) << i;
            // A w of 1 marks each corner as a position rather than a direction.
            EXPECT_EQ(g.vertices[p.bindings[0]].w, 1.0f);
        }
    }
}

TEST(ProceduralGeometry, CubeCornersKeepTheirFaceNormals)
{
    CapturedLog log;
    nGeometry g;
    ASSERT_TRUE(GenerateSystemGeometry(g, "@sys/gen/cube"));
    // The cube's 24 bindings are 4 per face in polygon order, so vertex normal 4 * i + j belongs
    // to face i. Each must equal that face's normal, which keeps the edges sharp.
    for (uint32_t i = 0; i < 6; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            ExpectNear(g.vertexNormals[4 * i + j], g.polygonNormals[i]);
    nGeometry plane;
    ASSERT_TRUE(GenerateSystemGeometry(plane, "@sys/gen/plane"));
    for (const nVector& n : plane.vertexNormals)
        EXPECT_EQ(n, nVector(0, 1, 0));
}

TEST(ProceduralGeometry, SphereNeighboursAreSmoothedTogether)
{
    CapturedLog log;
    nGeometry g;
    ASSERT_TRUE(GenerateSystemGeometry(g, "@sys/gen/sphere"));
    // The first and last of the 114 vertices are the poles, at half a unit above and below the
    // origin.
    EXPECT_EQ(g.vertices[0], nVector(0, 0.5f, 0));
    EXPECT_EQ(g.vertices[113], nVector(0, -0.5f, 0));
    // For every list in the table, every pair of its polygons must have normals whose dot product
    // is at least 0.85.
    nArray<nVertexPolygonList> table;
    g.ComputeVertexPolygonTable(table);
    for (const nVertexPolygonList& list : table)
        for (uint32_t a : list.polygons)
            for (uint32_t b : list.polygons)
                EXPECT_GE(nVector::Dot(g.polygonNormals[a], g.polygonNormals[b]), 0.85f);
}

TEST(ProceduralGeometry, UnknownShapesFailAndLeaveTheGeometry)
{
    // "@sys/gen/Cube" shows that letter case matters. "@sys/gen/" shows that an empty shape name
    // is refused.
    const char* paths[] = {"@sys/gen/torus", "@sys/gen/", "@sys/gen/Cube", "@sys/plane"};
    for (const char* path : paths)
    {
        CapturedLog log;
        nGeometry g;
        // A one-triangle mesh is built first, so a count of 3 afterwards shows the failed
        // generation left it as it was.
        BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        EXPECT_FALSE(GenerateSystemGeometry(g, path)) << path;
        EXPECT_EQ(g.GetVertexCount(), 3u) << path;
    }
    EXPECT_FALSE(IsGeneratedGeometryPath("@sys/plane"));
    EXPECT_FALSE(IsGeneratedGeometryPath(nullptr));
}

} // namespace
