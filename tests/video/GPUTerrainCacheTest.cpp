// The terrain page cache on the recording back end: hits, misses, which
// page a miss takes, one upload per node across passes, more nodes than
// pages, grids replaced at the same address or reloaded, non-square grids,
// and the page's matrix and texture coordinates.

#include <cstring>
#include <new>

#include "GPUTestSupport.h"
#include "TerrainTestSupport.h"

namespace {

using namespace gputest;
using namespace terraintest;

// Drives DrawTerrainPage on the recording renderer with test grids and nodes, then inspects the
// page cache. The checks read which page holds a key, the batch counters for uploads and requests,
// and the raw bytes of a page's vertex buffer. Each page holds 65 x 65 vertices of 24 bytes.
// Height sits at byte 4, the local x and z at bytes 0 and 8, and texture coordinates at bytes 16
// and 20. AgeTerrainPages between draws stands in for a new pass, and cache hits are judged by the
// upload counter not moving.
class TerrainCache : public GPUFixture
{
protected:
    TerrainCache() { pass.variant = PassConstant; }
    uint32_t Uploads() const { return renderer.GetBatchStatistics().terrainPageUploads; }
    void Draw(TestNode& node) { renderer.DrawTerrainPage(pass, &node, &item); }
    // The page vertex (row, column) as the vertex buffer holds it.
    const uint8_t* Vertex(uint32_t page, uint32_t row, uint32_t column) const
    {
        const auto* buffer =
            static_cast<const nRecordingGPUVBO*>(renderer.GetTerrainPages()[page].displayList->GetVertexBuffer());
        // A page row has 64 cells + 1 = 65 vertices of 24 bytes each, so vertex (32, 64) starts at
        // (32 * 65 + 64) * 24 = 51456.
        return &buffer->bytes[(row * 65 + column) * 24];
    }
    static float FloatAt(const uint8_t* at)
    {
        float value;
        std::memcpy(&value, at, sizeof(value));
        return value;
    }
    int FindPage(const nTerrainPageKey& key) const
    {
        const auto& pages = renderer.GetTerrainPages();
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i].key == key)
                return int(i);
        // Returns -1 when no page holds the key.
        return -1;
    }

    nGPURenderPass pass;
    TestItem item;
};

TEST_F(TerrainCache, SetUpAsThirtyTwoPagesOfOneIndexPattern)
{
    const auto& pages = renderer.GetTerrainPages();
    ASSERT_EQ(pages.size(), 32u);
    // 3244800 bytes is 32 pages of 65 * 65 * 24 = 101400 bytes each.
    EXPECT_TRUE(log.Has("Setup terrain cache: 32 pages (3244800 bytes)."));
    const auto* indices = static_cast<const nRecordingGPUVBO*>(pages[0].displayList->GetIndexBuffer());
    // The index buffer holds 24576 16-bit indices, which is 64 * 64 cells * 2 triangles * 3.
    ASSERT_EQ(indices->bytes.size(), 49152u);
    uint16_t first[12];
    std::memcpy(first, indices->bytes.data(), sizeof(first));
    // The first cell is two triangles, (0, 1, 66) and (0, 66, 65), because the row stride is 65
    // vertices.
    EXPECT_EQ(std::vector<uint16_t>(first, first + 12), (std::vector<uint16_t>{0, 1, 66, 0, 66, 65, 1, 2, 67, 1, 67, 66}));
    EXPECT_EQ(pages[0].displayList->GetIndexCount(), 24576u);
    EXPECT_EQ(pages[31].displayList->GetStride(), 24u);
}

TEST_F(TerrainCache, HitsMissesAndTheLaterOfTheLeastUsedPages)
{
    TestGrid grid(256, 256);
    TestNode a(&grid, 0, 0, 1);
    TestNode b(&grid, 64, 0, 1);
    Draw(a);
    EXPECT_EQ(Uploads(), 1u);
    // All pages unused: the last one takes the node.
    nTerrainPageKey keyA = a.key;
    // The cache keys pages by the grid's identity, so the node's key is searched for with that
    // identity in its grid field.
    keyA.grid = grid.identity;
    EXPECT_EQ(FindPage(keyA), 31);
    Draw(a);
    EXPECT_EQ(Uploads(), 1u);
    Draw(b);
    EXPECT_EQ(Uploads(), 2u);
    nTerrainPageKey keyB = b.key;
    keyB.grid = grid.identity;
    // The next miss takes the next page down, 30.
    EXPECT_EQ(FindPage(keyB), 30);
    // Every draw counts as a request, hit or miss: 3 draws here and 2 uploads.
    EXPECT_EQ(renderer.GetBatchStatistics().terrainPageRequests, 3u);
}

TEST_F(TerrainCache, ANodeInTwoPassesUploadsOnce)
{
    TestGrid grid(128, 128);
    TestNode node(&grid, 0, 64, 1);
    // Aging before each draw stands in for two passes; the node's page survives the aging, so the
    // second draw is a hit.
    renderer.AgeTerrainPages();
    Draw(node);
    renderer.AgeTerrainPages();
    Draw(node);
    EXPECT_EQ(Uploads(), 1u);
}

TEST_F(TerrainCache, MoreNodesThanPagesAreAllDrawn)
{
    nGPUMaterial* ground = Material("ground");
    // A 512 x 512 grid holds 8 x 8 nodes of 64 cells; 40 of them are more than the 32 pages.
    TestGrid grid(64 * 8, 64 * 8, 1.0f);
    std::vector<TestNode> nodes;
    for (int32_t i = 0; i < 40; ++i)
        nodes.emplace_back(&grid, (i % 8) * 64, (i / 8) * 64, 1);
    for (TestNode& node : nodes)
        node.material = ground;
    renderer.ClearCalls();
    renderer.AgeTerrainPages();
    for (TestNode& node : nodes)
        Draw(node);
    EXPECT_EQ(Uploads(), 40u);
    int draws = 0;
    for (const std::string& line : renderer.GetCalls())
        draws += line.rfind("Draw list", 0) == 0 ? 1 : 0;
    EXPECT_EQ(draws, 40);
    // Each page draws 64 * 64 * 2 = 8192 triangles, and all 40 nodes are drawn even after pages
    // are reused.
    EXPECT_EQ(renderer.GetStatistics().trianglesDrawn, 40u * 8192u);
}

TEST_F(TerrainCache, AGridAtAFreedAddressOrWithNewHeightsMisses)
{
    // Two grids made one after the other in the same storage.
    alignas(TestGrid) unsigned char storage[sizeof(TestGrid)];
    TestGrid* grid = new (storage) TestGrid(128, 128);
    TestNode node(grid, 0, 0, 1);
    Draw(node);
    grid->~TestGrid();
    grid = new (storage) TestGrid(128, 128);
    // The second grid is at the same address but has a new identity, so the node's draw misses.
    ASSERT_EQ(static_cast<void*>(grid), static_cast<void*>(storage));
    Draw(node);
    EXPECT_EQ(Uploads(), 2u);
    grid->heights[0] = -7.0f;
    // Reloading after a height change also makes the next draw miss, so the page is filled again.
    grid->Reload();
    Draw(node);
    EXPECT_EQ(Uploads(), 3u);
    const int page = FindPage(nTerrainPageKey{grid->identity, 0, 0, 64, 64, 1});
    EXPECT_GE(page, 0);
    if (page >= 0)
    {
        // Byte 4 is the height, so the refilled page carries the new -7.
        EXPECT_EQ(FloatAt(Vertex(uint32_t(page), 0, 0) + 4), -7.0f);
    }
    grid->~TestGrid();
}

TEST_F(TerrainCache, NonSquareGridsSampleInsideTheGrid)
{
    // The root of a 128 x 32 grid steps 2 cells: its rows past 16 would
    // read beyond the heights.
    TestGrid grid(128, 32);
    TestNode root(&grid, 0, 0, 2);
    Draw(root);
    const int page = FindPage(nTerrainPageKey{grid.identity, 0, 0, 128, 128, 2});
    ASSERT_GE(page, 0);
    for (uint32_t row : {0u, 16u, 17u, 64u})
        for (uint32_t column : {0u, 1u, 64u})
        {
            // The expected value takes the test grid's height at (row, column) to be row * 1000 +
            // column. Page rows step 2 grid rows and clamp at grid row 32; for example page row 17
            // gives 34, clamped to 32, so 32000 + column * 2.
            const float expected = float(std::min<uint32_t>(row * 2, 32) * 1000 + column * 2);
            EXPECT_EQ(FloatAt(Vertex(uint32_t(page), row, column) + 4), expected) << row << " " << column;
        }
}

TEST_F(TerrainCache, WithoutHeightsNothingIsFilledOrDrawn)
{
    TestGrid grid(64, 64);
    grid.heights.clear();
    TestNode node(&grid, 0, 0, 1);
    node.material = Material("ground");
    renderer.ClearCalls();
    Draw(node);
    // With no heights, nothing is uploaded and no draw is issued, but the request is still
    // counted.
    EXPECT_EQ(Uploads(), 0u);
    EXPECT_TRUE(renderer.Filter({"Draw "}).empty());
    EXPECT_EQ(renderer.GetBatchStatistics().terrainPageRequests, 1u);
}

TEST_F(TerrainCache, PageMatrixAndTextureCoordinates)
{
    // 128 x 64 cells of 2 units: extents 256 x 128. The node at column 64,
    // row 32, step 1.
    TestGrid grid(128, 64);
    TestNode node(&grid, 64, 32, 1);
    item.world = nMatrix4::FromPosition(nVector(10.0f, 0.0f, 0.0f));
    Draw(node);
    const nMatrix4& world = renderer.GetWorldMatrix();
    // The page matrix scales x and z by the cell size of 2 and leaves y alone.
    EXPECT_FLOAT_EQ(world(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(world(2, 2), 2.0f);
    EXPECT_FLOAT_EQ(world(1, 1), 1.0f);
    // The x offset is the item's 10, plus column 64 at 2 units, minus half the 256 extent.
    EXPECT_FLOAT_EQ(world(0, 3), 10.0f + 64.0f * 2.0f - 128.0f);
    // The z offset is the negated row offset: -(32 * 2 - 64) = 0.
    EXPECT_FLOAT_EQ(world(2, 3), -(32.0f * 2.0f - 64.0f));
    const int page = FindPage(nTerrainPageKey{grid.identity, 64, 32, 64, 64, 1});
    ASSERT_GE(page, 0);
    const uint8_t* corner = Vertex(uint32_t(page), 0, 0);
    // u is the node's x start of 128 units over the 256 extent, and v is the negated z start of 64
    // over 128.
    EXPECT_FLOAT_EQ(FloatAt(corner + 16), 128.0f / 256.0f);
    EXPECT_FLOAT_EQ(FloatAt(corner + 20), -64.0f / 128.0f);
    const uint8_t* far = Vertex(uint32_t(page), 32, 64);
    // The far vertex, row 32 and column 64, reaches u = 1 and v = -1.
    EXPECT_FLOAT_EQ(FloatAt(far + 16), 256.0f / 256.0f);
    EXPECT_FLOAT_EQ(FloatAt(far + 20), -128.0f / 128.0f);
    // x and z stay the page's own grid; y is the height.
    EXPECT_FLOAT_EQ(FloatAt(far), 64.0f);
    EXPECT_FLOAT_EQ(FloatAt(far + 8), -32.0f);
    // That vertex sits at grid row 32 + 32 = 64 and column 64 + 64 = 128, so its height is 64 *
    // 1000 + 128.
    EXPECT_FLOAT_EQ(FloatAt(far + 4), float(64 * 1000 + 128));
}

} // namespace
