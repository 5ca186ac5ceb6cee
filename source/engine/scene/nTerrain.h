#pragma once
// The heightmap terrain item: a grid of height samples centred on the item's
// origin, with per-sample normals, four texture layers, a blend map and a
// material. For each camera it submits the nodes of a quadtree whose
// sampling step fits their distance; the renderer draws each node as one
// 64 x 64-quad page, reading the grid through the renderer's terrain-grid
// view.

#include <cstdint>

#include "core/nArray.h"
#include "core/nAutoPtr.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "scene/nRenderableItem.h"

class nFrustum;
class nMetaTag;
class nRenderMaterial;
class nRenderTexture;

class nTerrain : public nRenderableItem, public nIRenderTerrainGrid
{
public:
    // Grids beyond this many cells a side are refused: the sample count is
    // then far past anything a page cache or memory can hold.
    static constexpr int32_t kMaxCells = 8192;
    static constexpr int32_t kPageQuads = 64;
    static constexpr int32_t kMaxDepth = 8;

    enum class UVAxis : int32_t
    {
        XZ = 0,
        XY = 1,
        ZY = 2,
    };

    struct Layer
    {
        nString diffuse;
        nString specular;
        nString normal;
        nString self;
        UVAxis uvAxis = UVAxis::XZ;
        float uvAngle = 0.0f;
        float uvTiling = 1.0f;
    };

    // One quadtree node; the renderer's page cache keys on its first six
    // fields and reads the page's material through the base.
    class Node : public nRenderTerrainData
    {
    public:
        nTerrain* terrain = nullptr; // not owned: the terrain owns its nodes
        int32_t column = 0;
        int32_t row = 0;
        int32_t width = 0;  // cells
        int32_t height = 0; // cells
        int32_t step = 0;
        nVector boxMin;
        nVector boxMax;
        nAutoPtr<Node> children[4]; // each may be null

        // nRenderTerrainData: the page cache's view of the node.
        const nIRenderTerrainGrid* GetGrid() const override;
        bool GetPageKey(nTerrainPageKey& out) const override;
        bool GetNodeBounds(nMinMax& out) const override;
    };

    // Textures: layer i at 4i (diffuse, specular, normal, self-illumination),
    // then the blend map; and the material.
    struct RenderData
    {
        static constexpr int kTextureCount = 17;
        static constexpr int kBlendMap = 16;
        nSharedPtr<nRenderTexture> textures[kTextureCount];
        nSharedPtr<nRenderMaterial> material;
    };

    nTerrain();
    ~nTerrain() override;

    // Replaces the grid by W x H cells of size s, every height and normal 0;
    // the terrain's extent follows. False (logged, the grid left at 0 x 0)
    // for a size out of range or when out of memory.
    bool AllocateHeightmap(int32_t cellsX, int32_t cellsZ, float cellSize);
    // The raw height file: exactly W x H little-endian floats, row by row.
    // Any other size is refused (logged) and the heights stay as they were.
    bool LoadHeightmap(const char* path);
    bool SaveHeightmap(const char* path) const;
    void ComputeNormals();
    void BuildQuadtree();
    // Heights, normals and quadtree, then the textures and material.
    void RenderSetup(nResourceFactories* factories) override;

    // The "Terrain" form. Its "Heightmap" allocates the grid and keeps the
    // height file's path only when the grid could be allocated.
    bool FromMetaTag(const nMetaTag* tag);
    nMetaTag* ToMetaTag();

    // nRenderable
    void GetBounds(nMinMax& out) override;
    // Returns the node count, not the number of nodes pushed.
    int Submit(nIViewItem* camera, nIViewItem* viewItem, nPrimitiveStack& stack, bool shadowPass, bool cull) override;

    // nIRenderTerrainGrid
    int32_t GetCellsX() const override { return m_cellsX; }
    int32_t GetCellsZ() const override { return m_cellsZ; }
    float GetCellSize() const override { return m_cellSize; }
    float GetExtentX() const override { return width; }
    float GetExtentZ() const override { return height; }
    const float* GetHeights() const override { return m_heights.GetCount() ? m_heights.GetData() : nullptr; }
    const int8_t* GetNormals() const override { return m_normals.GetCount() ? m_normals.GetData() : nullptr; }
    uint64_t GetGridIdentity() const override { return m_gridIdentity; }

    // Sample (column, row), both within 0..W and 0..H.
    float GetHeight(int32_t column, int32_t row) const { return m_heights[Index(column, row)]; }
    // Renews the grid identity: pages filled from the old heights are stale.
    void SetHeight(int32_t column, int32_t row, float h);
    const int8_t* GetNormal(int32_t column, int32_t row) const { return &m_normals[3 * Index(column, row)]; }
    const Node* GetRoot() const { return m_root; }
    int32_t GetNodeCount() const { return m_nodeCount; }
    const RenderData* GetRenderData() const { return m_renderData.Get(); }

    float width = 0.0f;  // extent along x
    float height = 0.0f; // extent along z
    Layer layers[4];
    nString materialName;
    nString heightmapPath;
    nString blendMap;

private:
    uint32_t Index(int32_t column, int32_t row) const { return uint32_t(row) * uint32_t(m_cellsX + 1) + uint32_t(column); }
    Node* BuildNode(int32_t column, int32_t row, int32_t w, int32_t h, int32_t step, int32_t depth);
    void FreeGrid();
    bool ReadHeightmapTag(const nMetaTag& tag);
    // A new identity from a process-wide counter, so no other grid, even
    // one made later at this address, ever shares it.
    void RenewGridIdentity();
    // Every node draws with the render data's material (or none).
    void AssignNodeMaterial(Node* node);
    void SubmitNode(Node* node, const nFrustum* frustum, const nVector& eye, nPrimitiveStack& stack);

    nArray<float> m_heights;
    nArray<int8_t> m_normals;
    int32_t m_cellsX = 0;
    int32_t m_cellsZ = 0;
    float m_cellSize = 0.0f;
    nAutoPtr<Node> m_root;
    int32_t m_nodeCount = 0;
    uint64_t m_gridIdentity = 0;
    nAutoPtr<RenderData> m_renderData;
};
