#pragma once
// Shared helpers of the geometry, triangle-list and material tests.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "resources/nGeometry.h"
#include "../support/CapturedLog.h"

// Parses an NML text; the first root is the document's tag.
inline std::unique_ptr<nMetaFile> ParseNml(const std::string& text)
{
    auto file = std::make_unique<nMetaFile>();
    if (!nMetaFile::Parse(text.data(), int(text.size()), *file))
        return nullptr;
    return file;
}

inline const nMetaTag* FirstRoot(const nMetaFile& file)
{
    return file.GetRoots().GetHead() ? file.GetRoots().GetHead()->value : nullptr;
}

inline std::string ReadGeometryFixture(const char* name)
{
    std::ifstream in(std::string(ZZ_SOURCE_DIR) + "/tests/data/geometry/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A tag tree written to NML text and parsed back, as a file would be.
inline std::unique_ptr<nMetaFile> ThroughText(const nMetaTag& tag)
{
    std::string text = "<Version=1.0>\n";
    if (!nMetaTag::Write(text, tag, nMetaFile::EncodingEscaped, 0))
        return nullptr;
    return ParseNml(text);
}

// A geometry from positions and polygons (corner lists); every polygon
// takes the material given in materials (0 when the list is shorter).
inline void BuildMesh(nGeometry& g, const std::vector<nVector>& positions,
                      const std::vector<std::vector<uint32_t>>& polygons, const std::vector<uint16_t>& materials = {},
                      uint32_t slots = 1)
{
    g.Clear();
    ASSERT_TRUE(g.SetVertexCount(uint32_t(positions.size())));
    for (uint32_t i = 0; i < positions.size(); ++i)
        g.vertices[i] = positions[i];
    ASSERT_TRUE(g.SetPolygonCount(uint32_t(polygons.size())));
    for (uint32_t p = 0; p < polygons.size(); ++p)
    {
        g.polygons[p].count = uint16_t(polygons[p].size());
        g.polygons[p].material = p < materials.size() ? materials[p] : 0;
    }
    ASSERT_TRUE(g.SetupPolygonBindings());
    for (uint32_t p = 0; p < polygons.size(); ++p)
        for (uint32_t j = 0; j < polygons[p].size(); ++j)
            g.polygons[p].bindings[j] = polygons[p][j];
    ASSERT_TRUE(g.materialSlots.Resize(slots));
    for (uint32_t s = 0; s < slots; ++s)
        g.materialSlots[s].path = ("m" + std::to_string(s) + ".nmm").c_str();
}

// The unit cube as six outward quads over eight corners.
inline void BuildCube(nGeometry& g)
{
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
              {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}});
}

inline void ExpectNear(const nVector& a, const nVector& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// One polygon of 65 535 corners in the z = 0 plane; vertex i sits at corner
// i. The first three corners make a right angle, so the polygon's normal is
// exactly +z; the others lie round a circle. With hub set, every corner i
// with i % 3 == 2 names vertex 2 instead (their own vertices stay unused).
inline void BuildHugePolygon(nGeometry& g, bool hub)
{
    constexpr uint32_t kCorners = 65535;
    std::vector<nVector> positions(kCorners);
    std::vector<uint32_t> corners(kCorners);
    for (uint32_t i = 0; i < kCorners; ++i)
    {
        const float a = 6.2831853f * float(i) / float(kCorners);
        positions[i] = nVector(2.0f * std::cos(a), 2.0f * std::sin(a), 0.0f);
        corners[i] = hub && i % 3 == 2 ? 2 : i;
    }
    positions[0] = nVector(0, 0, 0);
    positions[1] = nVector(1, 0, 0);
    positions[2] = nVector(0, 1, 0);
    BuildMesh(g, positions, {corners});
}
