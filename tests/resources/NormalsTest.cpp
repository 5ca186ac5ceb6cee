/*
 * Checks nGeometry's polygon normals, smoothed per-binding vertex normals and tangent frames on a
 * hand-built quad, two perpendicular triangles, one huge polygon, a wavy fan and a generated
 * sphere. Each test builds geometry with BuildMesh or a generator and, where tangents are needed,
 * fills uv set 0 with one entry per binding. It then calls ComputePolygonNormal,
 * ComputeVertexNormal or ComputeVertexTangentFrame and reads the polygon arrays by polygon index
 * and the vertex arrays by binding index. Every test holds a CapturedLog while it runs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GeometryTestSupport.h"
#include "resources/ProceduralGeometry.h"
#include "resources/nGeometry.h"

namespace {

// The corners run from x to z with uvs following x and z, so u grows along +x and v along +z; the
// tests expect a normal of -y, tangent +x and bitangent +z.
void BuildUnitQuad(nGeometry& g)
{
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 2, 3}});
    // One uv per binding, and the single quad has four bindings.
    ASSERT_TRUE(g.uvs[0].Resize(4));
    g.uvs[0][0] = {0, 0};
    g.uvs[0][1] = {1, 0};
    g.uvs[0][2] = {1, 1};
    g.uvs[0][3] = {0, 1};
}

TEST(Normals, UnitQuadNormalAndTangentFrame)
{
    CapturedLog log;
    nGeometry g;
    BuildUnitQuad(g);
    ASSERT_TRUE(g.ComputeVertexTangentFrame());
    ASSERT_EQ(g.polygonNormals.GetCount(), 1u);
    // This is an exact comparison, so the normal of this axis-aligned quad comes out with no
    // rounding and a fourth component of 1.
    EXPECT_EQ(g.polygonNormals[0], nVector(0, -1, 0, 1));
    ASSERT_EQ(g.polygonTangentFrames.GetCount(), 1u);
    ExpectNear(g.polygonTangentFrames[0].tangent, nVector(1, 0, 0));
    ExpectNear(g.polygonTangentFrames[0].bitangent, nVector(0, 0, 1));
    ASSERT_EQ(g.vertexTangentFrames.GetCount(), 4u);
    for (const nTangentFrame& f : g.vertexTangentFrames)
    {
        ExpectNear(f.tangent, nVector(1, 0, 0));
        // bitangent = N x T with N = (0, -1, 0).
        ExpectNear(f.bitangent, nVector(0, 0, 1));
        EXPECT_EQ(f.tangent.w, 1.0f);
    }
}

TEST(Normals, ThresholdDecidesSmoothingAcrossARightAngle)
{
    struct Case
    {
        float threshold;
        nVector shared;
    };
    // The normalised sum of (0, 0, 1) and (0, 1, 0).
    const float s = 0.70710678f;
    // The polygon normals are perpendicular, so their dot is 0. A threshold of 0.7853982 leaves
    // the other polygon out and vertex 0 keeps (0, 0, 1), while -1 lets both in.
    const Case cases[] = {{0.7853982f, nVector(0, 0, 1)}, {-1.0f, nVector(0, s, s)}};
    for (const Case& c : cases)
    {
        CapturedLog log;
        nGeometry g;
        // Triangle in z = 0 facing +z and one in y = 0 facing +y, sharing the edge 0-1.
        BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 2}, {0, 1, 3}});
        ASSERT_TRUE(g.ComputeVertexNormal(c.threshold));
        ExpectNear(g.polygonNormals[0], nVector(0, 0, 1));
        ExpectNear(g.polygonNormals[1], nVector(0, 1, 0));
        // Binding 0 is polygon 0's first corner, vertex 0, which is on the shared edge.
        ExpectNear(g.vertexNormals[0], c.shared);
        ExpectNear(g.vertexNormals[2], nVector(0, 0, 1)); // used by one polygon only
    }
}

TEST(Normals, PolygonNormalsAreKeptUntilFreed)
{
    CapturedLog log;
    nGeometry g;
    BuildUnitQuad(g);
    ASSERT_TRUE(g.ComputePolygonNormal());
    // This reverses the quad's winding. The next call still reports the old -y normal, because
    // existing polygon normals are kept.
    g.vertices[1] = nVector(-1, 0, 0);
    ASSERT_TRUE(g.ComputePolygonNormal());
    EXPECT_EQ(g.polygonNormals[0], nVector(0, -1, 0));
    g.polygonNormals.Free();
    // Only after Free does the new winding show up, as +y.
    ASSERT_TRUE(g.ComputePolygonNormal());
    EXPECT_EQ(g.polygonNormals[0], nVector(0, 1, 0));
}

TEST(Normals, SmallPolygonsAddNothingToTangentFrames)
{
    CapturedLog log;
    nGeometry g;
    // A two-corner polygon shares vertices 0 and 1 with the quad.
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 2, 3}, {1, 0}});
    // Six uvs for the 4 + 2 bindings; the two-corner polygon's uvs stay as Resize leaves them.
    ASSERT_TRUE(g.uvs[0].Resize(6));
    g.uvs[0][0] = {0, 0};
    g.uvs[0][1] = {1, 0};
    g.uvs[0][2] = {1, 1};
    g.uvs[0][3] = {0, 1};
    ASSERT_TRUE(g.ComputeVertexTangentFrame());
    // The degenerate polygon gets a zero tangent, so vertices 0 and 1 end up with the quad's +x
    // alone.
    EXPECT_EQ(g.polygonTangentFrames[1].tangent, nVector(0, 0, 0, 1));
    ExpectNear(g.vertexTangentFrames[0].tangent, nVector(1, 0, 0));
    ExpectNear(g.vertexTangentFrames[1].tangent, nVector(1, 0, 0));
}

TEST(Normals, WithoutUVsNoTangentFrames)
{
    CapturedLog log;
    nGeometry g;
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // Uv set 0 was never sized, so the tangent frames fail and stay empty. The vertex normals
    // computed before that failure remain.
    EXPECT_FALSE(g.ComputeVertexTangentFrame());
    EXPECT_EQ(g.vertexTangentFrames.GetCount(), 0u);
    EXPECT_EQ(g.vertexNormals.GetCount(), 3u); // made on the way
}

// One polygon of 65 535 corners: every binding gets the polygon's normal
// (or nothing when the threshold leaves the polygon out), and every binding
// the polygon's tangent, the hub's many uses included.
TEST(Normals, HugePolygonNormalsAndTangentFrames)
{
    struct Case
    {
        bool hub;
        float threshold;
        float z; // of every vertex normal
    };
    // With threshold -1 or 0.5, the polygon's own normal (dot 1) passes. With 1.0 it does not,
    // since 1 > 1 is false, so every binding's normal stays zero.
    const Case cases[] = {{false, -1.0f, 1.0f}, {true, -1.0f, 1.0f}, {true, 0.5f, 1.0f}, {true, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hub " << c.hub << ", threshold " << c.threshold);
        CapturedLog log;
        nGeometry g;
        BuildHugePolygon(g, c.hub);
        const uint32_t n = g.GetTotalBindingCount();
        ASSERT_TRUE(g.uvs[0].Resize(n));
        for (uint32_t b = 0; b < n; ++b)
        {
            const nVector& p = g.vertices[g.bindings[b]];
            // u follows x, so the polygon tangent lies along ±x.
            g.uvs[0][b] = tVector2<float>(p.x, p.y);
        }
        ASSERT_TRUE(g.ComputeVertexNormal(c.threshold));
        // A zero tolerance demands the exact normal.
        ExpectNear(g.polygonNormals[0], nVector(0, 0, 1), 0.0f);
        ASSERT_EQ(g.vertexNormals.GetCount(), n);
        uint32_t wrong = 0;
        for (const nVector& v : g.vertexNormals)
            wrong += v.x != 0.0f || v.y != 0.0f || v.z != c.z;
        EXPECT_EQ(wrong, 0u);
        // Zero normals give no tangent frames to check.
        if (c.z == 0.0f)
            continue;
        ASSERT_TRUE(g.ComputeVertexTangentFrame());
        const nTangentFrame& frame = g.polygonTangentFrames[0];
        // Only the magnitude is checked; the sign of the tangent is not fixed by this test.
        EXPECT_NEAR(std::fabs(frame.tangent.x), 1.0f, 1e-6f);
        ASSERT_EQ(g.vertexTangentFrames.GetCount(), n);
        wrong = 0;
        for (const nTangentFrame& f : g.vertexTangentFrames)
            wrong += std::fabs(f.tangent.x - frame.tangent.x) > 1e-6f || std::fabs(f.tangent.y) > 1e-6f ||
                     std::fabs(f.tangent.z) > 1e-6f || std::fabs(std::fabs(f.bitangent.y) - 1.0f) > 1e-6f;
        EXPECT_EQ(wrong, 0u);
    }
}

// A fan of wavy triangles round one hub, against the sums written out
// directly: each binding's normal adds the normals of its vertex's polygons
// that pass the threshold, its tangent adds their tangents, flipped when they
// point away from its own polygon's.
TEST(Normals, FanSumsMatchTheirNeighbourPolygons)
{
    struct Case
    {
        float wave;      // height of the rim's ripple
        float threshold; // smoothing threshold
    };
    const Case cases[] = {{0.0f, -1.0f},  {0.0f, 1.0f},  {0.3f, -1.0f}, {0.3f, 0.0f}, {0.3f, 0.9f},
                          {0.3f, 0.999f}, {3.0f, -1.0f}, {3.0f, 0.0f},  {3.0f, 0.5f}};
    // The hub, vertex 0 at z = 0.5, is shared by all 240 triangles, and each rim vertex by two.
    constexpr uint32_t kTriangles = 240;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "wave " << c.wave << ", threshold " << c.threshold);
        CapturedLog log;
        nGeometry g;
        std::vector<nVector> positions{{0, 0, 0.5f}};
        std::vector<std::vector<uint32_t>> polygons;
        for (uint32_t i = 0; i < kTriangles; ++i)
        {
            const float a = 6.2831853f * float(i) / float(kTriangles);
            positions.push_back(nVector(std::cos(a), std::sin(a), c.wave * std::sin(7.0f * a)));
            // Triangle i joins the hub to rim vertices i and i + 1, with the last triangle
            // wrapping back to rim vertex 0.
            polygons.push_back({0, 1 + i, 1 + (i + 1) % kTriangles});
        }
        BuildMesh(g, positions, polygons);
        const uint32_t n = g.GetTotalBindingCount();
        ASSERT_TRUE(g.uvs[0].Resize(n));
        for (uint32_t b = 0; b < n; ++b)
        {
            const nVector& p = g.vertices[g.bindings[b]];
            // Adding z to v makes the tangents depend on the ripple, so neighbouring tangents
            // differ.
            g.uvs[0][b] = tVector2<float>(p.x, p.y + p.z);
        }
        ASSERT_TRUE(g.ComputeVertexNormal(c.threshold));
        ASSERT_TRUE(g.ComputeVertexTangentFrame());
        ASSERT_EQ(g.vertexNormals.GetCount(), n);
        ASSERT_EQ(g.vertexTangentFrames.GetCount(), n);
        nArray<nVertexPolygonList> table;
        // Indexed by vertex, giving the polygons that use it. Bindings are counted in polygon
        // order, three per triangle, to match b.
        g.ComputeVertexPolygonTable(table);
        uint32_t b = 0;
        for (uint32_t i = 0; i < g.polygons.GetCount(); ++i)
            for (uint32_t j = 0; j < 3; ++j, ++b)
            {
                const nArray<uint32_t>& list = table[g.polygons[i].bindings[j]].polygons;
                nVector normal(0, 0, 0), tangent(0, 0, 0);
                for (uint32_t e = 0; e < list.GetCount(); ++e)
                {
                    const nVector& np = g.polygonNormals[list[e]];
                    if (nVector::Dot(np, g.polygonNormals[i]) > c.threshold)
                        normal += np;
                    const nVector& tp = g.polygonTangentFrames[list[e]].tangent;
                    if (nVector::Dot(tp, g.polygonTangentFrames[i].tangent) < 0.0f)
                        tangent -= tp;
                    else
                        tangent += tp;
                }
                normal.NormalizeInPlace();
                ExpectNear(g.vertexNormals[b], normal, 1e-6f);
                const nVector& vn = g.vertexNormals[b];
                // The reference tangent removes its component along the binding's vertex normal
                // before normalising.
                nVector t = tangent - vn * nVector::Dot(vn, tangent);
                t.NormalizeInPlace();
                ExpectNear(g.vertexTangentFrames[b].tangent, t, 1e-5f);
            }
    }
}

TEST(Normals, SphereNormalsFollowPositionDirections)
{
    CapturedLog log;
    nGeometry g;
    // The generator supplies the vertex normals itself; the test assumes its sphere is centred on
    // the origin, so a position's direction is its outward direction.
    ASSERT_TRUE(GenerateSystemGeometry(g, "@sys/gen/sphere"));
    ASSERT_EQ(g.vertexNormals.GetCount(), g.GetTotalBindingCount());
    uint32_t b = 0;
    for (const nPolygon& p : g.polygons)
        for (uint32_t j = 0; j < p.count; ++j, ++b)
        {
            const nVector dir = g.vertices[p.bindings[j]].Normalize();
            EXPECT_GT(nVector::Dot(g.vertexNormals[b], dir), 0.97f) << b;
        }
}

} // namespace
