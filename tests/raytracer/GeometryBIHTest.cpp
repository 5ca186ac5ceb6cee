/*
 * Checks nGeometryBIH, the ray tracer built over a geometry's polygons, against a double-precision
 * loop over every fan triangle (corners 0, k, k+1) of every polygon. MemoryFactory serves material
 * "m", whose render flags choose single- or double-sided tracing, so it must exist before Build.
 * Random meshes check hit distance, polygon, back-face flag and barycentrics against BruteForce,
 * and a miss test bounds disagreements to rays grazing an edge. Hand-made quads and broken meshes
 * check both sides, maximum distance, skipped polygons, material slot fallback, empty trees and a
 * failed material load.
 */
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "RaytracerFixtures.h"
#include "raytracer/nGeometryBIH.h"
#include "raytracer/nRayHit.h"

namespace {

using raytests::MakeMesh;
using raytests::MemoryFactory;

// polygon -1 means no hit; back is true when the ray meets the triangle from behind its winding.
struct Reference
{
    int32_t polygon = -1;
    double t = -1.0;
    bool back = false;
};

// Every fan triangle of every polygon, in double precision.
Reference BruteForce(const nGeometry& g, const nVector& o, const nVector& d, bool doubleSided)
{
    // Möller–Trumbore in double for each fan triangle, keeping the smallest t; polygons with fewer
    // than three corners are skipped.
    Reference best;
    for (uint32_t i = 0; i < g.polygons.GetCount(); ++i)
    {
        const nPolygon& p = g.polygons[i];
        if (p.count < 3)
            continue;
        for (uint32_t k = 1; k + 1 < p.count; ++k)
        {
            const nVector& a = g.vertices[p.bindings[0]];
            const nVector& b = g.vertices[p.bindings[k]];
            const nVector& c = g.vertices[p.bindings[k + 1]];
            const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
            const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
            const double dd[3] = {d.x, d.y, d.z};
            const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
            // n = e1 × e2 follows the corner order, so a ray meeting the front has h < 0; h > 0 is
            // the back, dropped unless double-sided, and h == 0 is a ray parallel to the plane.
            const double h = n[0] * dd[0] + n[1] * dd[1] + n[2] * dd[2];
            if (h == 0.0 || (h > 0.0 && !doubleSided))
                continue;
            const double s[3] = {double(o.x) - a.x, double(o.y) - a.y, double(o.z) - a.z};
            const double pv[3] = {dd[1] * e2[2] - dd[2] * e2[1], dd[2] * e2[0] - dd[0] * e2[2],
                                  dd[0] * e2[1] - dd[1] * e2[0]};
            const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
            const double u = (s[0] * pv[0] + s[1] * pv[1] + s[2] * pv[2]) / det;
            const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
            const double v = (dd[0] * q[0] + dd[1] * q[1] + dd[2] * q[2]) / det;
            const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
            // u and v weight corners b and c; the triangle is u >= 0, v >= 0, u + v <= 1 with no
            // tolerance, and t < 0 lies behind the origin.
            if (u < 0.0 || v < 0.0 || u + v > 1.0 || t < 0.0)
                continue;
            if (best.polygon < 0 || t < best.t)
                best = {int32_t(i), t, h > 0.0};
        }
    }
    return best;
}

// Triangle i owns vertices 3i to 3i + 2, each within 1 of a centre in [-5, 5] per axis, so there
// are 3 × triangles vertices. The caller takes the returned geometry into an nSharedPtr.
nGeometry* RandomMesh(std::mt19937& rng, int triangles)
{
    std::uniform_real_distribution<float> u(-5.0f, 5.0f), s(-1.0f, 1.0f);
    std::vector<nVector> v;
    std::vector<std::vector<uint32_t>> polys;
    for (int i = 0; i < triangles; ++i)
    {
        const nVector c(u(rng), u(rng), u(rng));
        for (int k = 0; k < 3; ++k)
            v.push_back(c + nVector(s(rng), s(rng), s(rng)));
        polys.push_back({uint32_t(3 * i), uint32_t(3 * i + 1), uint32_t(3 * i + 2)});
    }
    return MakeMesh(v, polys);
}

class GeometryBIHTest : public ::testing::Test
{
protected:
    MemoryFactory factory;
    // Material "m" is the path MakeMesh writes into slot 0 by default.
    void SetUp() override { factory.AddMaterial("m"); }
};

TEST_F(GeometryBIHTest, AgreesWithLoopOverPolygons)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (bool doubleSided : {false, true})
    {
        // The shared material's flag is set before each Build; SidesFansAndDegenerates likewise
        // rebuilds after changing it.
        factory.materials["m"]->renderFlags = doubleSided ? uint32_t(nRenderFlagDoubleSided) : 0u;
        nSharedPtr<nGeometry> mesh(RandomMesh(rng, 200));
        nGeometryBIH tree;
        ASSERT_TRUE(tree.Build(&factory, mesh.Get()));
        int hits = 0;
        for (int r = 0; r < 2000; ++r)
        {
            const nVector o = nVector(u(rng), u(rng), u(rng)) * 12.0f;
            // r * 3 % 600 is the first vertex of triangle r % 200; pulling it 2% toward the origin
            // and jittering by 0.1 aims near, not exactly at, a corner.
            const nVector target = mesh->vertices[uint32_t(r * 3 % 600)] * 0.98f + nVector(u(rng), u(rng), u(rng)) * 0.1f;
            const nVector d = (target - o).Normalize();
            nRayHit hit;
            tree.Intersect(hit, o, d, 0.0f);
            const Reference want = BruteForce(*mesh, o, d, doubleSided);
            // Grazing hits within float noise of an edge may go either way;
            // the miss test below bounds how often.
            if (!hit.found || want.polygon < 0)
                continue;
            ++hits;
            // Tolerance grows with distance: at t = 10 it allows 0.011.
            EXPECT_NEAR(hit.t, want.t, 1e-3 * (1.0 + want.t));
            if (hit.polygon != want.polygon)
                continue; // a tie at the same distance
            EXPECT_EQ(hit.backFace, want.back);
            EXPECT_NEAR(hit.u + hit.v + hit.w, 1.0f, 1e-5f);
            // The barycentrics rebuild the hit point.
            const nPolygon& p = mesh->polygons[uint32_t(hit.polygon)];
            // w weights corner 0, v corner fanTriangle + 1 and u corner fanTriangle + 2, so the
            // rebuilt point must lie within 1e-3 of o + d t.
            const nVector point = mesh->vertices[p.bindings[0]] * hit.w +
                                  mesh->vertices[p.bindings[hit.fanTriangle + 1]] * hit.v +
                                  mesh->vertices[p.bindings[hit.fanTriangle + 2]] * hit.u;
            EXPECT_NEAR((point - (o + d * hit.t)).Length(), 0.0f, 1e-3f);
        }
        // Requiring more than 200 hits of 2000 rays keeps the checks above from passing vacuously.
        EXPECT_GT(hits, 200);
    }
}

// Random directions over 100 single-sided triangles mostly miss; at most 3 of 3000 rays may
// disagree with the loop.
TEST_F(GeometryBIHTest, MissesAgreeWithLoopOverPolygons)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    nSharedPtr<nGeometry> mesh(RandomMesh(rng, 100));
    nGeometryBIH tree;
    ASSERT_TRUE(tree.Build(&factory, mesh.Get()));
    int disagreements = 0;
    for (int r = 0; r < 3000; ++r)
    {
        const nVector o = nVector(u(rng), u(rng), u(rng)) * 12.0f;
        const nVector d = nVector(u(rng), u(rng), u(rng)).Normalize();
        nRayHit hit;
        tree.Intersect(hit, o, d, 0.0f);
        disagreements += hit.found != (BruteForce(*mesh, o, d, false).polygon >= 0);
    }
    // Only rays grazing an edge within the tolerance may differ.
    EXPECT_LE(disagreements, 3);
}

TEST_F(GeometryBIHTest, SidesFansAndDegenerates)
{
    // A quad facing +Z split into two fan triangles along the diagonal 0-2.
    nSharedPtr<nGeometry> quad(raytests::MakeQuad(1.0f, 0.0f));
    nGeometryBIH tree;
    ASSERT_TRUE(tree.Build(&factory, quad.Get()));
    nRayHit hit;
    // The quad spans -1 to 1 at z = 0, so a ray from z = 5 straight down meets its front at t = 5.
    tree.Intersect(hit, nVector(0.3f, 0.2f, 5.0f), nVector(0, 0, -1), 0.0f);
    ASSERT_TRUE(hit.found);
    EXPECT_FLOAT_EQ(hit.t, 5.0f);
    EXPECT_FALSE(hit.backFace);
    // Exactly on the shared diagonal: inside by the tolerance.
    tree.Intersect(hit, nVector(0.25f, 0.25f, 5.0f), nVector(0, 0, -1), 0.0f);
    EXPECT_TRUE(hit.found);
    // From behind a single-sided quad: no hit; double-sided: a back face.
    tree.Intersect(hit, nVector(0.3f, 0.2f, -5.0f), nVector(0, 0, 1), 0.0f);
    EXPECT_FALSE(hit.found);
    factory.materials["m"]->renderFlags = nRenderFlagDoubleSided;
    ASSERT_TRUE(tree.Build(&factory, quad.Get()));
    tree.Intersect(hit, nVector(0.3f, 0.2f, -5.0f), nVector(0, 0, 1), 0.0f);
    ASSERT_TRUE(hit.found);
    EXPECT_TRUE(hit.backFace);
    // A maximum distance short of the quad.
    tree.Intersect(hit, nVector(0.3f, 0.2f, -5.0f), nVector(0, 0, 1), 4.0f);
    EXPECT_FALSE(hit.found);

    // Degenerate polygons are left out; the good one still traces.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Polygons 0 to 3 must be dropped, leaving one traced polygon and finite bounds despite the
    // NaN vertex. Polygon 4's first fan triangle is collinear, but its corners 5 and 3 give area.
    nSharedPtr<nGeometry> mixed(MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {nan, 0, 0}, {1, 1, 0}},
                                         {
                                             {0, 1, 2},       // collinear: zero area
                                             {0, 1},          // too short
                                             {0, 1, 99},      // index out of range
                                             {0, 4, 3},       // non-finite vertex
                                             {0, 1, 2, 5, 3}, // collinear first corners, sound polygon
                                         }));
    mixed->polygons[4].material = 7; // a bad slot takes slot 0
    nGeometryBIH mixedTree;
    ASSERT_TRUE(mixedTree.Build(&factory, mixed.Get()));
    EXPECT_EQ(mixedTree.GetTracedPolygonCount(), 1u);
    EXPECT_TRUE(std::isfinite(mixedTree.GetBounds().min.x));
    // The point (0.5, 0.5) lies on edge 0-5, shared by polygon 4's second and third fan triangles.
    mixedTree.Intersect(hit, nVector(0.5f, 0.5f, 3.0f), nVector(0, 0, -1), 0.0f);
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.polygon, 4);
    EXPECT_EQ(hit.material, factory.materials["m"].Get());
    // A ray lying in the plane never hits.
    mixedTree.Intersect(hit, nVector(-1.0f, 0.5f, 0.0f), nVector(1, 0, 0), 0.0f);
    EXPECT_FALSE(hit.found);

    // Only degenerate polygons: an empty tree that builds.
    nSharedPtr<nGeometry> flat(MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}}));
    nGeometryBIH flatTree;
    EXPECT_TRUE(flatTree.Build(&factory, flat.Get()));
    EXPECT_TRUE(flatTree.IsEmpty());
    flatTree.Intersect(hit, nVector(0.5f, 0.0f, 3.0f), nVector(0, 0, -1), 0.0f);
    EXPECT_FALSE(hit.found);

    // A material that cannot be loaded fails the build.
    nSharedPtr<nGeometry> missing(raytests::MakeQuad(1.0f, 0.0f, "no-such-material"));
    nGeometryBIH missingTree;
    EXPECT_FALSE(missingTree.Build(&factory, missing.Get()));
}

} // namespace
