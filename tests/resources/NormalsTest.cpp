#include <gtest/gtest.h>

#include "GeometryTestSupport.h"
#include "resources/ProceduralGeometry.h"
#include "resources/nGeometry.h"

namespace {

void BuildUnitQuad(nGeometry& g)
{
	BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 2, 3}});
	ASSERT_TRUE(g.uvs[0].Resize(4));
	g.uvs[0][0] = {0, 0};
	g.uvs[0][1] = {1, 0};
	g.uvs[0][2] = {1, 1};
	g.uvs[0][3] = {0, 1};
}

TEST(Normals, UnitQuadNormalAndTangentFrame)
{
	GeometryCaptureLog log;
	nGeometry g;
	BuildUnitQuad(g);
	ASSERT_TRUE(g.ComputeVertexTangentFrame());
	ASSERT_EQ(g.polygonNormals.GetCount(), 1u);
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
	const float s = 0.70710678f;
	const Case cases[] = {{0.7853982f, nVector(0, 0, 1)}, {-1.0f, nVector(0, s, s)}};
	for (const Case& c : cases)
	{
		GeometryCaptureLog log;
		nGeometry g;
		// Triangle in z = 0 facing +z and one in y = 0 facing +y, sharing the edge 0-1.
		BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 2}, {0, 1, 3}});
		ASSERT_TRUE(g.ComputeVertexNormal(c.threshold));
		ExpectNear(g.polygonNormals[0], nVector(0, 0, 1));
		ExpectNear(g.polygonNormals[1], nVector(0, 1, 0));
		ExpectNear(g.vertexNormals[0], c.shared);
		ExpectNear(g.vertexNormals[2], nVector(0, 0, 1)); // used by one polygon only
	}
}

TEST(Normals, PolygonNormalsAreKeptUntilFreed)
{
	GeometryCaptureLog log;
	nGeometry g;
	BuildUnitQuad(g);
	ASSERT_TRUE(g.ComputePolygonNormal());
	g.vertices[1] = nVector(-1, 0, 0);
	ASSERT_TRUE(g.ComputePolygonNormal());
	EXPECT_EQ(g.polygonNormals[0], nVector(0, -1, 0));
	g.polygonNormals.Free();
	ASSERT_TRUE(g.ComputePolygonNormal());
	EXPECT_EQ(g.polygonNormals[0], nVector(0, 1, 0));
}

TEST(Normals, SmallPolygonsAddNothingToTangentFrames)
{
	GeometryCaptureLog log;
	nGeometry g;
	// A two-corner polygon shares vertices 0 and 1 with the quad.
	BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 2, 3}, {1, 0}});
	ASSERT_TRUE(g.uvs[0].Resize(6));
	g.uvs[0][0] = {0, 0};
	g.uvs[0][1] = {1, 0};
	g.uvs[0][2] = {1, 1};
	g.uvs[0][3] = {0, 1};
	ASSERT_TRUE(g.ComputeVertexTangentFrame());
	EXPECT_EQ(g.polygonTangentFrames[1].tangent, nVector(0, 0, 0, 1));
	ExpectNear(g.vertexTangentFrames[0].tangent, nVector(1, 0, 0));
	ExpectNear(g.vertexTangentFrames[1].tangent, nVector(1, 0, 0));
}

TEST(Normals, WithoutUVsNoTangentFrames)
{
	GeometryCaptureLog log;
	nGeometry g;
	BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
	EXPECT_FALSE(g.ComputeVertexTangentFrame());
	EXPECT_EQ(g.vertexTangentFrames.GetCount(), 0u);
	EXPECT_EQ(g.vertexNormals.GetCount(), 3u); // made on the way
}

TEST(Normals, SphereNormalsFollowPositionDirections)
{
	GeometryCaptureLog log;
	nGeometry g;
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
