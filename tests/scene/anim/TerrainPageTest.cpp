// A scene terrain drawn through the GPU renderer's page cache on the
// recording back end: every submitted node fills a page from the terrain's
// own heights (clamped to a wide, short grid), pages are hit on the next
// frame, and changed heights refill them.

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

#include "../../video/GPUTestSupport.h"
#include "scene/nTerrain.h"
#include "video/nResourceFactories.h"

namespace {

using namespace gputest;

// Hands the terrain one material and no textures.
class OneMaterialFactory : public nRendererResourceFactory
{
public:
    OneMaterialFactory(nRenderer* renderer, nRenderMaterial* material)
        : nRendererResourceFactory(renderer), material(material)
    {
    }
    nRenderMaterial* LoadMaterial(const char*, bool, nRenderMaterial*) override { return material; }
    nRenderTexture* LoadTexture(const char*, bool, nRenderTexture*) override { return nullptr; }
    nRenderMaterial* material;
};

class TerrainPages : public GPUFixture
{
protected:
    TerrainPages()
    {
        factories = new nResourceFactories;
        factories->AddRef();
        factories->SetRendererFactory(new OneMaterialFactory(&renderer, Material("ground")));
        // 256 x 64 cells: the root steps 4 cells on both axes, so its page
        // rows reach far past the 64 rows of the grid.
        EXPECT_TRUE(terrain.AllocateHeightmap(256, 64, 1.0f));
        for (int32_t r = 0; r <= 64; ++r)
            for (int32_t c = 0; c <= 256; ++c)
                terrain.SetHeight(c, r, float(r * 1000 + c));
        terrain.RenderSetup(factories);
        // Near one corner: nodes of every step.
        view.world = nMatrix4::FromPosition(nVector(-120.0f, 2.0f, 28.0f));
        view.inverse = nMatrix4::InverseTransform(view.world);
    }
    ~TerrainPages() override { factories->Release(); }

    void Frame() { Frame(terrain); }
    void Frame(nTerrain& drawn)
    {
        renderer.SetViewItem(&view);
        renderer.AddToQueue(&drawn);
        renderer.BeginDrawList();
        renderer.RenderList();
        renderer.EndDrawList();
        renderer.ResetQueue();
    }
    uint32_t Uploads() const { return renderer.GetBatchStatistics().terrainPageUploads; }
    // The nodes the terrain submits for the view, as page keys.
    std::set<std::tuple<int32_t, int32_t, int32_t>> SubmittedNodes()
    {
        std::set<std::tuple<int32_t, int32_t, int32_t>> nodes;
        nPrimitiveStack stack;
        terrain.Submit(&view, &view, stack, false, true);
        while (!stack.IsEmpty())
        {
            nTerrainPageKey key;
            EXPECT_TRUE(stack.Top()->terrain->GetPageKey(key));
            nodes.insert({key.column, key.row, key.step});
            stack.Pop();
        }
        return nodes;
    }
    // The pages holding this terrain's current heights.
    std::vector<const nGPURenderer::TerrainPage*> OwnPages() const
    {
        std::vector<const nGPURenderer::TerrainPage*> pages;
        for (const auto& page : renderer.GetTerrainPages())
            if (page.key.grid == terrain.GetGridIdentity())
                pages.push_back(&page);
        return pages;
    }
    static float HeightAt(const nGPURenderer::TerrainPage& page, uint32_t row, uint32_t column)
    {
        const auto* buffer = static_cast<const nRecordingGPUVBO*>(page.displayList->GetVertexBuffer());
        float value;
        std::memcpy(&value, &buffer->bytes[(row * 65 + column) * 24 + 4], sizeof(value));
        return value;
    }
    // Every vertex of every page against the terrain's own samples.
    void ExpectPagesHoldTheHeights(float offset)
    {
        for (const nGPURenderer::TerrainPage* page : OwnPages())
            for (uint32_t r = 0; r < 65; ++r)
                for (uint32_t c = 0; c < 65; ++c)
                {
                    const int32_t x = std::min(page->key.column + int32_t(c) * page->key.step, 256);
                    const int32_t z = std::min(page->key.row + int32_t(r) * page->key.step, 64);
                    ASSERT_EQ(HeightAt(*page, r, c), float(z * 1000 + x) + offset)
                        << page->key.column << "," << page->key.row << " step " << page->key.step << " at " << r
                        << "," << c;
                }
    }

    nResourceFactories* factories = nullptr;
    nTerrain terrain;
    TestView view;
};

TEST_F(TerrainPages, EverySubmittedNodeFillsAPageFromTheTerrain)
{
    const auto nodes = SubmittedNodes();
    ASSERT_GT(nodes.size(), 1u);
    renderer.ResetStatistics();
    Frame();
    EXPECT_EQ(Uploads(), nodes.size());
    EXPECT_EQ(renderer.GetStatistics().trianglesDrawn, uint32_t(nodes.size()) * 8192u);
    const auto pages = OwnPages();
    ASSERT_EQ(pages.size(), nodes.size());
    for (const nGPURenderer::TerrainPage* page : pages)
    {
        EXPECT_EQ(nodes.count({page->key.column, page->key.row, page->key.step}), 1u);
        EXPECT_EQ(page->displayList->GetMaterial(), terrain.GetRenderData()->material.Get());
    }
    ExpectPagesHoldTheHeights(0.0f);
}

TEST_F(TerrainPages, TheNextFrameHitsAndNewHeightsRefill)
{
    Frame();
    const uint32_t first = Uploads();
    renderer.ResetStatistics();
    Frame();
    EXPECT_EQ(Uploads(), 0u);
    EXPECT_EQ(renderer.GetBatchStatistics().terrainPageRequests, first);

    const uint64_t before = terrain.GetGridIdentity();
    for (int32_t r = 0; r <= 64; ++r)
        for (int32_t c = 0; c <= 256; ++c)
            terrain.SetHeight(c, r, float(r * 1000 + c) + 0.5f);
    EXPECT_NE(terrain.GetGridIdentity(), before);
    renderer.ResetStatistics();
    Frame();
    EXPECT_EQ(Uploads(), first);
    ExpectPagesHoldTheHeights(0.5f);
}

TEST_F(TerrainPages, ANewTerrainNeverMatchesAnotherOnesPages)
{
    Frame();
    const uint32_t first = Uploads();
    // A second terrain built the same way, with its own identity.
    nTerrain other;
    ASSERT_TRUE(other.AllocateHeightmap(256, 64, 1.0f));
    for (int32_t r = 0; r <= 64; ++r)
        for (int32_t c = 0; c <= 256; ++c)
            other.SetHeight(c, r, terrain.GetHeight(c, r));
    EXPECT_NE(other.GetGridIdentity(), terrain.GetGridIdentity());
    other.RenderSetup(factories);
    renderer.ResetStatistics();
    Frame(other);
    EXPECT_EQ(Uploads(), first);
}

} // namespace
