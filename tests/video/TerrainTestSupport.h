/*
 * Test doubles for the renderer's terrain interfaces. TestGrid holds one height per vertex and
 * three signed normal bytes per vertex, all zero. TestNode hands out a fixed page key and a raw
 * pointer to its grid, so the grid must outlive the node. Every grid draws its identity from one
 * shared counter, so each new grid and each Reload gets a value no earlier grid has held.
 */
#pragma once
// A synthetic terrain grid and its nodes for the terrain cache suites: heights
// z * 1000 + x unless a test sets its own, an identity renewed on reload.

#include <cstdint>
#include <vector>

#include "video/nRenderable.h"

namespace terraintest {

// The first call returns 1, so a grid never gets identity 0 from this counter.
inline uint64_t NextIdentity()
{
    static uint64_t next = 0;
    return ++next;
}

class TestGrid : public nIRenderTerrainGrid
{
public:
    // Storage is sized per vertex, not per cell. A 2 x 3 cell grid holds 3 * 4 = 12 heights, and
    // vertex (x=1, z=2) sits at index 2 * 3 + 1 = 7 with height 2001.
    TestGrid(int32_t cellsX, int32_t cellsZ, float cellSize = 2.0f)
        : cellsX(cellsX), cellsZ(cellsZ), cellSize(cellSize),
          heights(size_t(cellsX + 1) * size_t(cellsZ + 1)), normals(heights.size() * 3, 0)
    {
        for (int32_t z = 0; z <= cellsZ; ++z)
            for (int32_t x = 0; x <= cellsX; ++x)
                heights[size_t(z) * size_t(cellsX + 1) + size_t(x)] = float(z * 1000 + x);
    }
    int32_t GetCellsX() const override { return cellsX; }
    int32_t GetCellsZ() const override { return cellsZ; }
    float GetCellSize() const override { return cellSize; }
    float GetExtentX() const override { return float(cellsX) * cellSize; }
    float GetExtentZ() const override { return float(cellsZ) * cellSize; }
    // A test that empties the heights gets null here rather than a pointer to no data.
    const float* GetHeights() const override { return heights.empty() ? nullptr : heights.data(); }
    const int8_t* GetNormals() const override { return normals.data(); }
    uint64_t GetGridIdentity() const override { return identity; }
    // New heights: a new identity.
    void Reload() { identity = NextIdentity(); }

    int32_t cellsX;
    int32_t cellsZ;
    float cellSize;
    std::vector<float> heights;
    std::vector<int8_t> normals;
    uint64_t identity = NextIdentity();
};

class TestNode : public nRenderTerrainData
{
public:
    // The page spans size * step vertices on each side, so the default 64 at step 4 gives a width
    // and height of 256.
    TestNode(const nIRenderTerrainGrid* grid, int32_t column, int32_t row, int32_t step, int32_t size = 64)
        : grid(grid)
    {
        key.column = column;
        key.row = row;
        key.width = size * step;
        key.height = size * step;
        key.step = step;
    }
    const nIRenderTerrainGrid* GetGrid() const override { return grid; }
    // Always succeeds, handing back the key built in the constructor.
    bool GetPageKey(nTerrainPageKey& out) const override
    {
        out = key;
        return true;
    }
    const nIRenderTerrainGrid* grid;
    nTerrainPageKey key;
};

} // namespace terraintest
