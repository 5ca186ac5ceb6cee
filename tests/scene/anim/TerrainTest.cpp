/*
 * Exercises the height grid end to end: allocation limits, the quadtree built over it, normals,
 * raw height files, the nodes a submit pushes, world bounds and resource loading. Each test
 * allocates a grid of cells plus one extra column and row of samples, fills it with SetHeight,
 * then calls ComputeNormals and BuildQuadtree before reading nodes, normals or bounds; RenderSetup
 * does that building itself. Submits go through the fake views of ViewItemFake.h and are read back
 * by draining the primitive stack.
 */
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/CapturedLog.h"
#include "../../support/InstalledFileAccess.h"
#include "ViewItemFake.h"
#include "scene/nTerrain.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderData.h"
#include "video/nResourceFactories.h"

namespace {

// Joins a fixture name onto the terrain folder under ZZ_TEST_DATA_DIR.
std::string Fixture(const char* name)
{
    return std::string(ZZ_TEST_DATA_DIR) + "/terrain/" + name;
}

TEST(Terrain, HeightmapSizeLimits)
{
    // Accepted sizes run from 1 to 8192 cells on each axis; zero, negative and larger sizes fail
    // with one log line.
    const struct
    {
        int32_t w, h;
        bool ok;
    } rows[] = {
        {1, 1, true}, {8192, 1, true}, {1, 8192, true}, {0, 5, false}, {5, 0, false},
        {-1, 4, false}, {8193, 1, false}, {1, 8193, false}, {0x7FFFFFFF, 0x7FFFFFFF, false},
    };
    for (const auto& row : rows)
    {
        CapturedLog log;
        nTerrain terrain;
        // Each row starts from a valid 4 x 4 grid, so a failed call is seen to drop the earlier
        // grid rather than keep it.
        ASSERT_TRUE(terrain.AllocateHeightmap(4, 4, 1.0f));
        EXPECT_EQ(terrain.AllocateHeightmap(row.w, row.h, 2.0f), row.ok) << row.w << " x " << row.h;
        if (row.ok)
        {
            EXPECT_TRUE(log.lines.empty());
            // width and height are world sizes: cells times the cell size of 2, so 8192 cells give
            // 16384.
            EXPECT_EQ(terrain.width, float(row.w) * 2.0f);
            EXPECT_EQ(terrain.height, float(row.h) * 2.0f);
            // The grid has one more sample than cells on each axis, so (w, h) is the far corner
            // and reads 0 on a fresh grid.
            EXPECT_EQ(terrain.GetHeight(row.w, row.h), 0.0f);
            continue;
        }
        EXPECT_EQ(log.All(), "[!] Terrain heightmap size " + std::to_string(row.w) + " x " + std::to_string(row.h) +
                                 " out of range.\n");
        // Nothing left of the old grid, and nothing for a build to read.
        EXPECT_EQ(terrain.GetCellsX(), 0);
        EXPECT_EQ(terrain.GetCellsZ(), 0);
        EXPECT_EQ(terrain.width, 0.0f);
        terrain.ComputeNormals();
        terrain.BuildQuadtree();
        EXPECT_EQ(terrain.GetRoot(), nullptr);
        EXPECT_EQ(terrain.GetNodeCount(), 0);
    }
}

TEST(Terrain, NodeCounts)
{
    // In these rows the root step is the cell width divided by 64, rounded down, whatever the
    // height; each level halves the step and splits in four down to step 1, so step 2 gives 1 + 4
    // = 5 nodes.
    const struct
    {
        int32_t w, h;
        int32_t nodes;
        int32_t rootStep;
    } rows[] = {
        {256, 256, 21, 4}, // steps 4, 2, 1: 1 + 4 + 16
        {256, 64, 21, 4},  // the step follows the width on both axes
        {64, 64, 1, 1},    // step 1, children step 0
        {128, 64, 5, 2},
        {63, 63, 0, 0},    // step 0: no tree, nothing drawn
    };
    for (const auto& row : rows)
    {
        nTerrain terrain;
        ASSERT_TRUE(terrain.AllocateHeightmap(row.w, row.h, 1.0f));
        terrain.BuildQuadtree();
        if (row.nodes == 0)
        {
            EXPECT_EQ(terrain.GetRoot(), nullptr);
            EXPECT_EQ(terrain.GetNodeCount(), 0);
            continue;
        }
        ASSERT_TRUE(terrain.GetRoot()) << row.w << " x " << row.h;
        EXPECT_EQ(terrain.GetRoot()->step, row.rootStep);
        EXPECT_EQ(terrain.GetNodeCount(), row.nodes) << row.w << " x " << row.h;
    }
}

TEST(Terrain, BoxesAndChildren)
{
    // 128 x 64 cells of 2: width 256, height 128. Root step 2.
    nTerrain terrain;
    ASSERT_TRUE(terrain.AllocateHeightmap(128, 64, 2.0f));
    // (0, 0) lies on every step's grid, so -3 reaches the root's minimum.
    terrain.SetHeight(0, 0, -3.0f);
    terrain.SetHeight(127, 63, 5.0f);  // sampled by a step-1 child
    terrain.SetHeight(128, 64, 99.0f); // the far corner is never sampled
    terrain.BuildQuadtree();
    // x runs from -width / 2 in steps of 2 per column; z falls as the row grows, so row 0 lies at
    // z = +64 and row 64 at z = -64.
    const nTerrain::Node* root = terrain.GetRoot();
    ASSERT_TRUE(root);
    // x from 0 * 2 - 128 to 128 * 2 - 128; z from -(64 * 2 - 64) to -(0 - 64).
    EXPECT_EQ(root->boxMin, nVector(-128, -3, -64));
    EXPECT_EQ(root->boxMax, nVector(128, 0, 64)); // (127, 63) is odd: not on the step-2 grid
    // children[3] is the quarter at the far column and row, at half the root's step: columns 64 to
    // 128 and rows 32 to 64, so x from 0 to 128 and z from 0 down to -64.
    const nTerrain::Node* last = root->children[3];
    ASSERT_TRUE(last);
    EXPECT_EQ(last->column, 64);
    EXPECT_EQ(last->row, 32);
    EXPECT_EQ(last->width, 64);
    EXPECT_EQ(last->height, 32);
    EXPECT_EQ(last->step, 1);
    // At step 1 the child samples (127, 63), which the step-2 root skipped, so its top is 5 while
    // the root's stays 0.
    EXPECT_EQ(last->boxMax.y, 5.0f);
    EXPECT_EQ(last->boxMin, nVector(0, 0, -64));
    EXPECT_EQ(last->boxMax.z, 0.0f);
    EXPECT_EQ(last->children[0], nullptr);
}

TEST(Terrain, Normals)
{
    // Normals are three signed bytes, the unit vector times 127, truncated.
    nTerrain flat;
    ASSERT_TRUE(flat.AllocateHeightmap(4, 3, 2.0f));
    flat.ComputeNormals();
    for (int32_t r = 0; r <= 3; ++r)
    {
        for (int32_t c = 0; c <= 4; ++c)
        {
            const int8_t* n = flat.GetNormal(c, r);
            // On a flat grid each sample but the last column and row points straight up; those
            // last ones stay zero, matching a normal built from the next column and row as in the
            // slope case below.
            const bool edge = r == 3 || c == 4;
            EXPECT_EQ(n[0], 0);
            EXPECT_EQ(n[1], edge ? 0 : 127) << c << ", " << r;
            EXPECT_EQ(n[2], 0);
        }
    }
    // A slope of 1 along x with cells of 1: A = (1, 1, 0) / sqrt 2,
    // B = (0, 0, -1); A x B = (-0.7071, 0.7071, 0), times 127 truncated.
    nTerrain slope;
    ASSERT_TRUE(slope.AllocateHeightmap(2, 2, 1.0f));
    for (int32_t r = 0; r <= 2; ++r)
        for (int32_t c = 0; c <= 2; ++c)
            slope.SetHeight(c, r, float(c));
    slope.ComputeNormals();
    // -0.7071 x 127 = -89.8, truncated to -89; 0.7071 x 127 gives 89.
    EXPECT_EQ(slope.GetNormal(0, 0)[0], -89);
    EXPECT_EQ(slope.GetNormal(0, 0)[1], 89);
    EXPECT_EQ(slope.GetNormal(0, 0)[2], 0);
    // Broken heights from a file give zero normals, never an undefined
    // conversion (the sanitizer build checks).
    nTerrain broken;
    ASSERT_TRUE(broken.AllocateHeightmap(2, 1, 1.0f));
    broken.SetHeight(1, 0, std::numeric_limits<float>::quiet_NaN());
    broken.SetHeight(0, 1, std::numeric_limits<float>::infinity());
    broken.ComputeNormals();
    // Samples next to the NaN at (1, 0) and the infinity at (0, 1) are checked for zero
    // components.
    EXPECT_EQ(broken.GetNormal(0, 0)[0], 0);
    EXPECT_EQ(broken.GetNormal(0, 0)[1], 0);
    EXPECT_EQ(broken.GetNormal(1, 0)[2], 0);
    // Rising by 1 per row towards -z: B = (0, 1, -1) / sqrt 2, A = (1, 0, 0):
    // A x B = (0, 0.7071, 0.7071).
    nTerrain rows;
    ASSERT_TRUE(rows.AllocateHeightmap(2, 2, 1.0f));
    for (int32_t r = 0; r <= 2; ++r)
        for (int32_t c = 0; c <= 2; ++c)
            rows.SetHeight(c, r, float(r));
    rows.ComputeNormals();
    EXPECT_EQ(rows.GetNormal(1, 1)[1], 89);
    EXPECT_EQ(rows.GetNormal(1, 1)[2], 89);
}

TEST(Terrain, HeightFiles)
{
    zztest::InstalledFileAccess hostFiles{nullptr}; // fixtures by host path, past any mounts
    const struct
    {
        const char* file;
        bool ok;
    } rows[] = {{"ramp8x8.raw", true}, {"short8x8.raw", false}, {"long8x8.raw", false}, {"empty.raw", false}};
    for (const auto& row : rows)
    {
        CapturedLog log;
        nTerrain terrain;
        ASSERT_TRUE(terrain.AllocateHeightmap(8, 8, 1.0f));
        const std::string path = Fixture(row.file);
        EXPECT_EQ(terrain.LoadHeightmap(path.c_str()), row.ok) << row.file;
        if (!row.ok)
        {
            EXPECT_EQ(log.All(), "[*] Corrupt heightmap data in " + path + ", incorrect data size.\n");
            // A rejected file leaves the grid as allocated, so the sample stays 0.
            EXPECT_EQ(terrain.GetHeight(3, 2), 0.0f);
            continue;
        }
        EXPECT_TRUE(log.lines.empty());
        // Sample (c, r) = 8r + c; the extra column and row repeat the last.
        EXPECT_EQ(terrain.GetHeight(3, 2), 19.0f);
        EXPECT_EQ(terrain.GetHeight(7, 7), 63.0f);
        // (8, 2) copies (7, 2) = 8 x 2 + 7 = 23, and (4, 8) copies (4, 7) = 60.
        EXPECT_EQ(terrain.GetHeight(8, 2), 23.0f);
        EXPECT_EQ(terrain.GetHeight(4, 8), 60.0f);
        EXPECT_EQ(terrain.GetHeight(8, 8), 63.0f);
    }
    // A grid of another size refuses the 256 bytes.
    CapturedLog log;
    nTerrain other;
    ASSERT_TRUE(other.AllocateHeightmap(4, 16, 1.0f));
    // Only the byte count is checked, not the shape, so 4 x 16 accepts the 8 x 8 file; 9 x 8 needs
    // 288 bytes and fails.
    EXPECT_TRUE(other.LoadHeightmap(Fixture("ramp8x8.raw").c_str())); // 4 x 16 x 4 bytes is 256 too
    ASSERT_TRUE(other.AllocateHeightmap(9, 8, 1.0f));
    EXPECT_FALSE(other.LoadHeightmap(Fixture("ramp8x8.raw").c_str()));
    EXPECT_FALSE(other.LoadHeightmap(Fixture("missing.raw").c_str()));
    EXPECT_TRUE(log.Has("missing.raw"));
}

TEST(Terrain, SaveThenLoad)
{
    zztest::InstalledFileAccess hostFiles{nullptr}; // fixtures by host path, past any mounts
    nTerrain terrain;
    ASSERT_TRUE(terrain.AllocateHeightmap(3, 2, 1.0f));
    for (int32_t r = 0; r <= 2; ++r)
        for (int32_t c = 0; c <= 3; ++c)
            terrain.SetHeight(c, r, float(c) * 0.5f - float(r));
    const std::string path = ::testing::TempDir() + "/terrain_heights.raw";
    ASSERT_TRUE(terrain.SaveHeightmap(path.c_str()));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(file);
    std::fseek(file, 0, SEEK_END);
    EXPECT_EQ(std::ftell(file), 3 * 2 * 4); // without the repeated column and row
    std::fclose(file);
    nTerrain back;
    ASSERT_TRUE(back.AllocateHeightmap(3, 2, 1.0f));
    ASSERT_TRUE(back.LoadHeightmap(path.c_str()));
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(back.GetHeight(c, r), terrain.GetHeight(c, r));
    // The reload rebuilds the extra column and row from the last saved ones, so (3, 2) equals (2,
    // 1).
    EXPECT_EQ(back.GetHeight(3, 2), terrain.GetHeight(2, 1));
    std::remove(path.c_str());
}

// Collects the nodes a submit pushed.
std::vector<const nTerrain::Node*> Pushed(nPrimitiveStack& stack)
{
    // Draining in stack order returns the nodes top first and leaves the stack empty, so the next
    // Submit in a test can reuse it.
    std::vector<const nTerrain::Node*> nodes;
    while (!stack.IsEmpty())
    {
        const nRenderablePrimitive* primitive = stack.Top();
        EXPECT_EQ(primitive->kind, PrimitiveTerrain);
        nodes.push_back(dynamic_cast<const nTerrain::Node*>(primitive->terrain));
        stack.Pop();
    }
    return nodes;
}

TEST(Terrain, RefinesNearTheViewer)
{
    nTerrain terrain;
    ASSERT_TRUE(terrain.AllocateHeightmap(256, 256, 1.0f));
    terrain.BuildQuadtree();
    ViewItemFake camera;
    // Culling is off on the first view while a second fake is the eye, so only the eye's distance
    // decides refinement.
    camera.culling = false;
    ViewItemFake eye(nMatrix4::FromPosition(nVector(-140, 5, 140)));
    nPrimitiveStack stack;
    // Root: centre (0, 0, 0) at 198 < 1.5 x 362: refined. Quarters (diagonal
    // 181, threshold 271.5) at 107.6, 217.8, 217.8 and 288.5: three refined
    // to their step-1 children, the far one drawn at step 2.
    EXPECT_EQ(terrain.Submit(&camera, &eye, stack, false, true), 21);
    const std::vector<const nTerrain::Node*> nodes = Pushed(stack);
    // Three refined quarters give four step-1 nodes each, plus the one coarse quarter: 12 + 1 =
    // 13.
    ASSERT_EQ(nodes.size(), 13u);
    int coarse = 0;
    for (const nTerrain::Node* node : nodes)
    {
        ASSERT_TRUE(node);
        if (node->step == 2)
        {
            ++coarse;
            // The eye at x = -140, z = 140 lies near column 0 and row 0, so the far quarter starts
            // at column 128, row 128.
            EXPECT_EQ(node->column, 128);
            EXPECT_EQ(node->row, 128);
        }
        else
        {
            EXPECT_EQ(node->step, 1);
        }
    }
    EXPECT_EQ(coarse, 1);

    // Far away: the root alone.
    ViewItemFake far(nMatrix4::FromPosition(nVector(0, 2000, 0)));
    EXPECT_EQ(terrain.Submit(&camera, &far, stack, false, true), 21);
    const std::vector<const nTerrain::Node*> one = Pushed(stack);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], terrain.GetRoot());
}

TEST(Terrain, FrustumCullsNodes)
{
    nTerrain terrain;
    ASSERT_TRUE(terrain.AllocateHeightmap(256, 256, 1.0f));
    terrain.BuildQuadtree();
    nPrimitiveStack stack;
    // Looking along +z from far beyond the +z edge: all of it behind.
    ViewItemFake away(nMatrix4::FromPosition(nVector(0, 10, 500)));
    // The terrain spans z from -128 to 128, all behind a view at z = 500 looking along +z.
    EXPECT_EQ(terrain.Submit(&away, &away, stack, false, false), 21);
    EXPECT_TRUE(stack.IsEmpty());
    // From the -z edge looking along +z: in view.
    ViewItemFake toward(nMatrix4::FromPosition(nVector(0, 10, -500)));
    terrain.Submit(&toward, &toward, stack, false, false);
    EXPECT_FALSE(stack.IsEmpty());
    Pushed(stack);
}

TEST(Terrain, WideShortGridStaysInside)
{
    // 256 x 64: root step 4 on both axes; every node's samples stay in the
    // grid (the asan build reads every one of them).
    nTerrain terrain;
    ASSERT_TRUE(terrain.AllocateHeightmap(256, 64, 1.0f));
    for (int32_t r = 0; r <= 64; ++r)
        for (int32_t c = 0; c <= 256; ++c)
            terrain.SetHeight(c, r, float((c * 7 + r * 3) % 11));
    terrain.ComputeNormals();
    terrain.BuildQuadtree();
    ViewItemFake camera;
    camera.culling = false;
    // On this 256 x 64 grid centred on the origin, x = -120 is near column 8 and z = 30 near row
    // 2.
    ViewItemFake eye(nMatrix4::FromPosition(nVector(-120, 3, 30)));
    nPrimitiveStack stack;
    EXPECT_EQ(terrain.Submit(&camera, &eye, stack, false, true), 21);
    const std::vector<const nTerrain::Node*> nodes = Pushed(stack);
    ASSERT_FALSE(nodes.empty());
    for (const nTerrain::Node* node : nodes)
    {
        EXPECT_LE(node->column + node->width, 256);
        EXPECT_LE(node->row + node->height, 64);
        EXPECT_EQ(node->terrain, &terrain);
    }
}

TEST(Terrain, BoundsFollowTheItem)
{
    nTerrain terrain;
    nMinMax untouched(nVector(1, 2, 3), nVector(4, 5, 6));
    nMinMax out = untouched;
    terrain.GetBounds(out);
    EXPECT_EQ(out, untouched);
    ASSERT_TRUE(terrain.AllocateHeightmap(64, 64, 1.0f));
    terrain.SetHeight(0, 0, 2.0f);
    terrain.BuildQuadtree();
    terrain.SetPosition(nVector(10, 0, -5));
    terrain.GetBounds(out);
    // A 64-cell grid centred on the origin spans -32 to 32 in x and z, y 0 to 2 from the one
    // raised sample; shifted, x gives -32 + 10 = -22 and z gives -32 - 5 = -37.
    EXPECT_EQ(out.min, nVector(-22, 0, -37));
    EXPECT_EQ(out.max, nVector(42, 2, 27));
}

// A renderer factory that records what it is asked for and makes each
// object through the recording renderer.
class RecordingFactory : public nRendererResourceFactory
{
public:
    explicit RecordingFactory(nRenderer* renderer) : nRendererResourceFactory(renderer) {}
    // Every request is logged, a null path as "(null)", and only a named path gets a renderer
    // object.
    nRenderMaterial* LoadMaterial(const char* path, bool, nRenderMaterial*) override
    {
        requests.push_back(std::string("material ") + (path ? path : "(null)"));
        return path ? m_renderer->NewMaterial(path) : nullptr;
    }
    nRenderTexture* LoadTexture(const char* path, bool, nRenderTexture*) override
    {
        requests.push_back(std::string("texture ") + (path ? path : "(null)"));
        return path ? m_renderer->NewTexture(path) : nullptr;
    }
    std::vector<std::string> requests;
};

TEST(Terrain, RenderSetupLoadsThroughTheRenderer)
{
    nRecordingRenderer renderer;
    auto* factories = new nResourceFactories;
    factories->AddRef();
    auto* factory = new RecordingFactory(&renderer);
    factories->SetRendererFactory(factory);
    {
        nTerrain terrain;
        ASSERT_TRUE(terrain.AllocateHeightmap(64, 64, 1.0f));
        terrain.heightmapPath = "";
        terrain.blendMap = Fixture("blend2x2.tga").c_str();
        terrain.materialName = "terrain.nml";
        terrain.layers[0].diffuse = "grass.tga";
        terrain.layers[2].normal = "rock_n.tga";
        terrain.RenderSetup(factories);
        // Heights, normals and tree are built even without a height file.
        EXPECT_EQ(terrain.GetNodeCount(), 1);
        EXPECT_EQ(terrain.GetNormal(0, 0)[1], 127);
        // The blend map is requested first, then the material, then sixteen layer textures in slot
        // order; unset slots are still requested with a null path.
        const std::vector<std::string> expected = {
            "texture " + Fixture("blend2x2.tga"), "material terrain.nml",
            "texture grass.tga", "texture (null)", "texture (null)", "texture (null)",
            "texture (null)", "texture (null)", "texture (null)", "texture (null)",
            "texture (null)", "texture (null)", "texture rock_n.tga", "texture (null)",
            "texture (null)", "texture (null)", "texture (null)", "texture (null)",
        };
        EXPECT_EQ(factory->requests, expected);
        const nTerrain::RenderData* data = terrain.GetRenderData();
        ASSERT_TRUE(data);
        // Slots 0 and 10 come from layers[0].diffuse and layers[2].normal, the only layer paths
        // set; slot 1 was requested null and stays empty.
        EXPECT_TRUE(data->textures[0]);
        EXPECT_FALSE(data->textures[1]);
        EXPECT_TRUE(data->textures[10]);
        EXPECT_TRUE(data->textures[nTerrain::RenderData::kBlendMap]);
        EXPECT_TRUE(data->material);

        // A submitted node carries the terrain's material to the renderer.
        ViewItemFake camera;
        camera.culling = false;
        nPrimitiveStack stack;
        terrain.Submit(&camera, &camera, stack, false, true);
        ASSERT_FALSE(stack.IsEmpty());
        EXPECT_EQ(stack.Top()->terrain->material, data->material.Get());
        EXPECT_EQ(stack.Top()->item, static_cast<nIRenderItem*>(&terrain));
    }
    // Once the terrain is gone the recording renderer reports no live objects, so whatever it
    // loaded was released with it.
    EXPECT_EQ(nRecordingRenderer::GetLiveDataCount(), 0);
    factories->Release();
}

} // namespace
